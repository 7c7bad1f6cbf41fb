import type { Dictionary } from "../types";

export const privacy: Dictionary = {
  notRead: "{count} place(s) could not be read: what is there is not counted, so it is not ticked for you.",
  title: "Privacy",
  subtitle:
    "Clear browser caches and recent-items lists. History, cookies, tabs and passwords are optional — never checked for you.",
  rescan: "Scan again",
  emptyTitle: "Nothing to clear",
  emptyBody:
    "We didn't find browser caches or recent-items lists in this account.",
  systemGroup: "macOS recent items",
  closeToClean: "Quit {app} to clear",
  simulate: "Simulate cleanup",
  wouldMove: "{size} would go to the Trash. Nothing was moved.",
  moved:
    "{size} went to the Trash. You can undo from the notice or from History.",
  nothingMoved: "Nothing went to the Trash.",
  files: "{count} file(s) or folder(s)",
  skippedRunning: "Skipped: {app} was open. Quit it and try again.",
  stayedReason: "could not go to the Trash; still in place",
  itemErrors: "{count} item(s) couldn't go to the Trash and stayed in place.",
  confirmTitle: "Move to the Trash?",
  confirmBody:
    "{size} will go to the Trash. Browsers must be closed; anything still open is skipped.",
  confirmRiskyTitle: "You checked optional items:",
  safariNote:
    "Safari passwords live in the macOS Keychain and are never touched. Safari history and cookies may need Full Disk Access.",
  firefoxNote:
    "Firefox keeps history in the same file as bookmarks, so we don't offer to delete it. Use History › Clear Recent History in Firefox itself.",
  recentNote:
    "The Recent lists in the Apple menu and in each app. macOS rebuilds them; the change may only show after you log out and back in.",
  scanning: "Looking for traces…",
  kind: {
    cache: "Cache",
    recent_items: "Recent items",
    history: "Browsing history",
    cookies: "Cookies",
    sessions: "Saved tabs and sessions",
    passwords: "Passwords saved in the browser",
  },
  kindHint: {
    cache: "Temporary page files. The browser downloads them again when needed.",
    recent_items: "Lists of recently used documents, apps and servers.",
    history: "List of visited sites.",
    cookies: "Data sites store, such as logins.",
    sessions: "Open tabs and windows to restore.",
    passwords: "Passwords the browser saved (not the Keychain ones).",
  },
  kindWarn: {
    history: "Your list of visited sites and address-bar suggestions go away.",
    cookies: "You'll be signed out of most sites and need to sign in again.",
    sessions: "Open tabs and windows to restore are lost.",
    passwords:
      "Passwords saved in this browser go away. With sync on they may come back from your account; otherwise only from the Trash.",
  },
};
