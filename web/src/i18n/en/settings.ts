import type { Dictionary } from "../types";

export const settings: Dictionary = {
  title: "Settings",
  subtitle: "How Nimbra Pro behaves, in your language and your way.",
  appearanceTitle: "General",
  appearanceLabel: "Appearance",
  appearanceHint: "Auto follows the light or dark mode of macOS.",
  appearanceLight: "Light",
  appearanceDark: "Dark",
  appearanceSystem: "Auto",
  languageLabel: "Language",
  safetyTitle: "Safety",
  dryRunDefault: "Always start in simulation",
  dryRunDefaultHint:
    "Cleanup screens open with simulation on: you see the report before anything is moved.",
  confirmBeforeDelete: "Confirm before moving to the Trash",
  confirmBeforeDeleteHint:
    "Shows a summary of what will go and asks you to confirm before every real cleanup.",
  showMediumRisk: "Show medium-risk items",
  showMediumRiskHint:
    "Also lists caches that may need to be downloaded again. They are never checked for you.",
  statusTitle: "Status",
  refreshInterval: "Refresh every",
  refreshIntervalHint:
    "How often the Status screen updates processor, memory and network figures.",
  reminderLabel: "Cleanup reminder",
  reminderOff: "Off",
  reminderEvery: "Every {days} days",
  reminderNotify: "Remind me with a notification",
  reminderNotifyHint:
    "A macOS notification when the period since your last cleanup is up, at most one per period.",
  menuBarTitle: "Menu bar and login",
  keepInMenuBar: "Keep in the menu bar when the window is closed",
  keepInMenuBarHint:
    "Closing the window only hides it; Nimbra stays in the menu bar icon (free disk and memory). To quit for real, use Quit in that menu.",
  launchAtLogin: "Open at login",
  launchAtLoginHint:
    "Opens Nimbra when you log in to your Mac. Turn it off here or in System Settings › General › Login Items.",
  launchAtLoginUnread: "Couldn't read whether Nimbra opens at login: {error}. The switch waits until it can be read.",
  launchAtLoginError: "Couldn't change it: {error}",
  whitelistTitle: "Never clean",
  whitelistHint:
    "Whatever is listed here never shows up in scans and is never cleaned. Paths are relative to your user folder and include everything inside them.",
  excludedTargets: "Cleanup list items",
  excludedTargetsPlaceholder: "e.g. npm_cache",
  excludedPaths: "Paths",
  excludedPathsPlaceholder: "e.g. Library/Caches/com.example.app",
  add: "Add",
  remove: "Remove",
  assistant: {
    title: "AI assistant",
    keyHint:
      "The assistant uses your own API key. It is kept in the macOS Keychain and only read when you ask something.",
    apiKey: "API key ({provider})",
    apiKeyUnknown: "API key",
    keyConfigured: "Key saved",
    keyMissing: "No key saved",
    keyChecking: "Checking the key…",
    keyUnread: "Couldn't check the key",
    prefsUnread:
      "Couldn't read the assistant's saved choices: {error}. Nothing here is saved until they can be read.",
    removeKey: "Remove",
    pasteKey: "Paste your key here",
    saveKey: "Save",
    getKeyLink: "Get a key from {provider}",
    provider: "Provider",
    providerHint: "Questions go straight from your Mac to the chosen provider.",
    keyPerProvider: "Each provider has its own key.",
    providerSoon: "coming soon",
    model: "Model",
    effort: "Effort",
    effortLow: "Low (faster)",
    effortMedium: "Medium",
    effortHigh: "High (more thorough)",
    persistTranscripts: "Keep conversations on this Mac",
  },
  helpTitle: "Help",
  helpBody:
    "Something odd? Diagnostics checks permissions, space and tools and tells you what to do.",
  openDoctor: "Open Diagnostics",
  aboutTitle: "About",
  aboutBody: "Nimbra Pro {version} — cleanup and maintenance for your Mac.",
  checkUpdates: "Check for updates on launch",
  checkUpdatesHint:
    "Tells you when a new Nimbra Pro version is out. Nothing is installed without your confirmation.",
  restoreDefaults: "Restore defaults",
};

export const appUpdate: Dictionary = {
  title: "Update available",
  body: "Nimbra Pro {version} is available. You have version {current}.",
  notes: "What's new",
  hint: "The app downloads the new version, verifies its signature and restarts on its own. Your settings stay.",
  later: "Not now",
  install: "Update and restart",
  installing: "Updating…",
  error: "Couldn't update right now: {error}. Try again later.",
  checkNow: "Check now",
  checking: "Checking…",
  upToDate: "You have the latest version.",
  available: "A new version is available.",
  failed: "Couldn't check right now. Check your connection and try again.",
};

export const reminder: Dictionary = {
  notifyTitle: "Time for a Mac clean-up?",
  notifyBody:
    "It's been {days} days since your last cleanup. Open Nimbra Pro and simulate first — nothing is deleted without you seeing it.",
};
