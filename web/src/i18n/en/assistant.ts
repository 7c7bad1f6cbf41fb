import type { Dictionary } from "../types";

export const assistant: Dictionary = {
  whatIsThis: "What is this?",
  risk: "Risk",
  chips: {
    whatCanClean: "What can I clean?",
    whatCanDisable: "What can I turn off?",
    whatCanRemove: "What can I remove?",
    selectSafe: "Select safe items",
    explainSelected: "Explain my selection",
    dockerSafe: "Safe Docker",
  },
  inline: {
    title: "Assistant",
    thinking: "Thinking…",
    retry: "Try again",
    reviewKey: "Review key",
    needKey: "Add an AI key in Settings to use this.",
    needSelection: "Check something first and I'll explain it.",
    risk: "Risk",
    suggestion: "Suggestion",
    select: "Select",
    explainMore: "Explain more",
    moveToTrash: "Move to Trash…",
    proposeDisable: "Turn off…",
    proposeUninstall: "Uninstall…",
    userFilesCachesOnly:
      "On this screen I only select caches that rebuild themselves: {count} selected. Your own files are your call.",
    userFilesNoAuto:
      "On this screen I never select your files on my own — only caches that rebuild themselves, and I found none. You choose what goes.",
    dockerSafeSummary:
      "I selected Docker's build cache and untagged images, which Docker rebuilds when needed.",
    dockerSafeRisk:
      "Low, but deleting through Docker is permanent: it skips the Trash.",
    dockerSafeLeftOut:
      "Volumes, containers and tagged images are left out — they may hold your data.",
    dockerSafeNotSelected:
      "I couldn't select Docker's build cache or untagged images: they aren't listed here, or this screen doesn't select them on its own. You choose what goes.",
    notSelected: "I couldn't select these here: this screen only selects what it would select on its own.",
    partlySelected: "{count} of {total} selected: this screen only selects what it would select on its own.",
    selectFirst: "Select something first.",
  },
  chat: {
    tooManyToolCalls:
      "The AI asked for {count} tool calls in one reply; only the first {max} were run and the rest were refused.",
    stopped: "Stopped. Nothing more was asked of the AI, and no tool was run after it.",
  },
  errors: {
    TIMEOUT:
      "The AI took too long to answer. This is usually temporary — tap Try again.",
    RATE_LIMIT:
      "Too many AI requests in a short time. Wait a few seconds and try again.",
    PROVIDER_BUSY: "The AI service is overloaded right now. Try again in a moment.",
    NETWORK: "Can't reach the AI service. Check your internet and try again.",
    UNAUTHORIZED: "The AI key was rejected. Review it in Settings.",
    NO_API_KEY: "Add an AI key in Settings to use this feature.",
    PROVIDER_ERROR: "The AI ran into a problem. Try again in a moment.",
    PREFS_NOT_READ:
      "Your assistant preferences could not be read, so nothing was sent to the AI. See “AI assistant” in Settings.",
  },
};
