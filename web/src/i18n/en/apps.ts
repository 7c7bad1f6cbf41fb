import type { Dictionary } from "../types";

export const uninstall: Dictionary = {
  listFailed: "Could not read the installed apps",
  title: "Uninstall",
  subtitleTrash:
    "Remove apps along with their caches, settings and leftovers. Everything goes to the Trash and can be undone from History.",
  tabApps: "Apps",
  tabOrphans: "Leftovers of removed apps",
  tabUpdates: "Updates",
  apps: "Apps",
  appsN: "Apps ({count})",
  searchPlaceholder: "Search by name or identifier",
  readingApps: "Reading installed apps…",
  loading: "Loading…",
  noBundleId: "no identifier",
  leftoverNotRead: "not read",
  leftoverNotReadHint: "Part of this could not be read: what it holds and its size are not known. It is not ticked.",
  sizeUnread: "Part of this app could not be read: its size counts only what was.",
  bundleUnread: "its information (Info.plist) could not be read",
  noApps: "No apps were found in the Applications folders.",
  appsNotListed:
    "The apps in {path} could not be read, so none are listed. If it is on a disk, connect the disk; otherwise check that your account may open the folder.",
  folderNotListed:
    "The apps in {path} could not be read, so they are not listed. If it is on a disk, connect the disk; otherwise check that your account may open the folder.",
  noAppsRead: "No apps were found in the Applications folders that could be read.",
  noMatch: "No app matches “{query}”.",
  details: "Details",
  pickApp: "Pick an app from the list to see what would be removed.",
  protectedNote:
    "This is a system app and is protected: Nimbra never removes macOS apps.",
  computing: "Working out what would be removed…",
  running: "The app is open. Quit it to uninstall or reset it.",
  simulationBadge: "Simulation",
  selectedTotal: "Selected: {size}",
  uncheckHint:
    "Uncheck what you want to keep. Only what is safe to remove comes checked.",
  planLabel: "Items that would be removed",
  dockOption: "Remove from the Dock",
  loginOption: "Remove from login items",
  moveN: "Move {count} item(s) to the Trash",
  reset: "Reset app",
  resetHint:
    "Reset keeps the app and only removes the checked data and settings, as if it were opened for the first time.",
  resultN: "{count} item(s) went to the Trash ({size}).",
  leftForApp: "The other {count} ticked item(s) were left where they were, because the app could not move:",
  dockRemoved: "Removed from the Dock.",
  dockNotRestarted:
    "The Dock wasn't restarted: {reason}. The app's icon goes away the next time the Dock starts, for example when you log in again.",
  dockUnreadable:
    "Couldn't read the Dock: {reason}. We can't tell whether the app has a tile there, nor take it out: check the Dock yourself after uninstalling.",
  loginRemoved: "Removed from login items.",
  leftOutNotRead:
    "{count} item(s) named after this app's helpers were left out: {apps} app(s) could not be read (such as {first}), and the items might belong to one of them.",
  failures: "Couldn't move: {list}",
  confirmUninstallTitle: "Uninstall {app}?",
  confirmResetTitle: "Reset {app}?",
  confirmBodyN: "{count} item(s), {size}, will go to the Trash.",
  moveToTrash: "Move to Trash",
  securityTitle: "Security or VPN app",
  securityHint:
    "Security and VPN apps usually install parts into the system. Use the vendor's uninstaller to remove everything.",
  vendorTitle: "The app has its own uninstaller",
  vendorHint:
    "The vendor ships an uninstaller. It can remove parts that live outside your user folder.",
  openVendor: "Show uninstaller",
  personalTitle: "Your data that stays",
  personal: {
    icloud: "The app's documents in iCloud Drive ({size})",
    documents: "Documents inside the app ({size})",
    large_support: "Large data in Application Support ({size})",
  },
  personalUnread: {
    icloud: "Your iCloud Drive documents folder could not be read: {reason}. It may hold this app's documents",
    documents: "Documents inside the app could not be read: {reason}. They may hold your data",
    large_support: "Data in Application Support could not be read: {reason}",
  },
  personalUnreadHint:
    "To see what is there, connect the disk it lives on or mend its permissions in Finder, then open the app again here.",
  reveal: "Show",
  personalHint:
    "This data is not removed. Delete it yourself only if you no longer need it.",
  systemItemsTitle: "System items",
  systemItemsHint:
    "These files live in system folders and need an administrator password to remove. Nimbra leaves them alone.",
  processesNotReadHint:
    "Nothing was planned, so nothing moves. Quit the app if it is open, then click Try again; if it happens again, give Nimbra Full Disk Access in System Settings › Privacy & Security.",
};

export const orphans: Dictionary = {
  title: "Leftovers of removed apps",
  intro:
    "Files of apps that are no longer installed. “Check old ones” only checks groups without recent use and without your data.",
  rescan: "Scan again",
  scanning: "Looking for leftovers…",
  empty: "No leftovers of removed apps found.",
  items: "{count} item(s)",
  lastUsed: "last used on {date}",
  recentHint: "Used recently — the app may just have moved.",
  userDataHint: "May hold your data.",
  selectAllOld: "Check old ones",
  clear: "Uncheck all",
  selected: "Selected",
  moveToTrash: "Move to Trash",
  confirmTitle: "Move the leftovers to the Trash?",
  confirmBody:
    "{count} item(s), {size}, will go to the Trash. You can undo it from History.",
  confirmLabel: "Move to Trash",
  done: "{size} went to the Trash.",
  errors: "{count} item(s) couldn't be moved and stayed in place:",
  appsNotRead:
    "No leftover is offered while the information of these {count} app(s) can't be read: any of them may own what looks left behind.",
  appsNotReadHint:
    "Give Nimbra Full Disk Access in System Settings › Privacy & Security, or check that you may open these apps, then press “Scan again”.",
  folderNotRead:
    "No leftover is offered while this applications folder can't be read: any app in it may own what looks left behind.",
};

export const updates: Dictionary = {
  title: "App updates",
  intro:
    "We ask each app's update server (Sparkle) and Homebrew. Nothing is downloaded or installed.",
  check: "Check for updates",
  checkAgain: "Check again",
  checking: "Checking…",
  summary: "{checked} app(s) checked · {count} update(s)",
  failed: "No answer from {count}.",
  allCurrent: "Everything is up to date.",
  answeredCurrent: "The apps that answered are up to date.",
  checkFailed: "The check failed: no update server answered, and neither did Homebrew.",
  checkFailedNoBrew: "The check failed: no update server answered, and Homebrew is not installed.",
  nothingAsked: "None of your apps names an update server to ask, and Homebrew did not answer: nothing was checked.",
  nothingAskedNoBrew: "None of your apps names an update server to ask, and Homebrew is not installed: nothing was checked.",
  open: "Open app",
  openHint: "Opens the app. Use its own Check for Updates menu command.",
  copy: "Copy command",
  copied: "Copied",
  homebrewFailed: "Homebrew could not be asked: {reason}.",
  appsNotChecked: "The information (Info.plist) of {count} app(s) could not be read, so their updates were not checked:",
  folderNotChecked:
    "The apps in {path} could not be read, so their updates were not checked. If it is on a disk, connect the disk and check again.",
};
