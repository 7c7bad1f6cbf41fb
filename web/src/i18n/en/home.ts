import type { Dictionary } from "../types";

export const dashboard: Dictionary = {
  greeting: "Hi! Let's give your Mac some room to breathe",
  subtitleSafe:
    "We scan first, you decide. Nothing is deleted without you seeing it — everything goes to the Trash and can be undone.",
  smartScan: "Scan now",
  rescan: "Scan again",
  confirmSafeTitle: "Clean the safe items?",
  confirmSafeBody:
    "{size} of caches and logs that apps rebuild on their own will go to the Trash. You can undo it from History.",
  confirmSafeLabel: "Move to Trash",
  confirmRowCache: "{app} — cache",
  confirmRowLogs: "{app} — logs",
  someSkipped:
    "Some items are left out for now (app open or no permission) and are not part of this cleanup.",
  cleanedSafe: "Done! {size} went to the Trash.",
  trashFailed: "{count} item(s) could not go to the Trash and are still in place.",
  lastClean: "Last cleanup {days} day(s) ago",
  reminderNever: "You haven't cleaned up here yet. How about a quick scan?",
  reminderDays:
    "It's been {days} day(s) since your last cleanup. How about a quick scan?",
  reviewTitle: "For you to review · {size}",
  review: "Review",
  tileOrphans: "Leftovers of removed apps",
  tileOrphansHint: "{count} removed app(s) left files behind",
  tileOrphansNotRead: "Couldn't check: open it to see why",
  tileInstallers: "Forgotten installers",
  tileInstallersHint:
    "{count} installer(s) older than {days} days in Downloads and similar folders",
  tileBackups: "iPhone and iPad backups",
  tileBackupsHint: "{count} device backup(s) stored on this Mac",
  needsFda:
    "To see backups, give Nimbra Pro Full Disk Access in System Settings.",
  backupsOutsideHome:
    "Your backups folder leads outside your user folder; Nimbra Pro only moves what is inside it.",
  tileDev: "Developer items",
  tileDevHint: "Tool caches and build folders worth a look before cleaning",
  tileTrash: "Trash",
  tileTrashHint: "The space only really comes back when you empty the Trash",
  tileForgottenNotRead: "Couldn't check: {error}",
};

export const home: Dictionary = {
  volumeFailed: "Could not read the disk's figures",
  startupDisk: "Startup disk",
  liveHint: "Updated live every few seconds",
  available: "available",
  ofTotal: "of {total} · {pct}% used",
  purgeableShort: "{size} purgeable by macOS",
  purgeableTip:
    "macOS can free {size} on its own when it needs to (caches and local copies). Truly free right now: {free}.",
  canFree: "can be freed safely",
  nowLabel: "Now",
  afterLabel: "After cleanup",
  reviewMore: "+{size} for you to review",
  scanning: "Scanning…",
  scanHint:
    "We look at caches, app leftovers, installers, backups and projects. Nothing is deleted.",
  cleanNow: "Clean {size}",
  openTrash: "Open Trash",
  barAria: "{free} free of {total}",
  legendAria: "Disk usage legend",
  seg: {
    system: "System and other",
    apps: "Apps",
    reclaim: "Can be freed",
    purgeable: "Purgeable by macOS",
    free: "Free",
  },
  mapTitle: "Where you can free space",
  mapTotal: "{size} in total",
  mapNote:
    "Click a block to see its items. Sizes add up what can be cleaned and what needs a review.",
  blockOtherCaches: "Other app caches",
  blockLarge: "Large files",
  blockInstallers: "Forgotten installers",
  blockBackups: "iPhone and iPad backups",
  blockOrphans: "Leftovers of removed apps",
  blockDev: "Project build folders",
  quickJunk: "System junk",
  quickJunkHint: "Caches and logs that apps rebuild",
  quickLarge: "Large files",
  quickLargeHint: "Find what takes the most space",
  quickLargeCount: "{count} file(s) found",
  quickTrash: "Trash",
  quickTrashHint: "See and empty it safely",
  quickTrashCount: "{count} item(s) in the Trash",
  quickTrashBlocked: "Needs Full Disk Access",
  quickApps: "Apps",
  quickAppsHint: "Uninstall apps with their leftovers",
  quickAppsCount: "{count} app(s) installed",
  whitelistNotReadHint: "What it protects may be counted in this scan, so nothing is offered for a safe clean until the list can be read.",
};

export const forgotten: Dictionary = {
  installersTitle: "Forgotten installers",
  backupsTitle: "iPhone and iPad backups",
  source: {
    downloads: "Downloads",
    desktop: "Desktop",
    documents: "Documents",
    public: "Public",
    homebrew: "Homebrew",
    icloud: "iCloud Downloads",
    mail: "Mail attachments",
    telegram: "Telegram",
  },
  downloadedOn: "downloaded on {date}",
  unknownDevice: "Unnamed device",
  lastBackup: "last backup on {date}",
  none: "Nothing found.",
  backupWarning:
    "A backup may be the only copy of an old device's photos and messages. Only delete it if you have another copy (in iCloud or on another drive).",
  selectedTotal: "Selected: {size}",
  moveToTrash: "Move to Trash",
  confirmTitle: "Move to the Trash?",
  confirmBody:
    "{count} item(s), {size}. Everything goes to the Trash and can be undone from History.",
  movedAll: "{count} item(s), {size}, went to the Trash. You can undo it from History.",
  movedSome: "{moved} of {count} item(s) went to the Trash ({size}).",
  failedTitle: "{count} item(s) could not go to the Trash and are still in place:",
  failedRetry: "They stay selected: fix the cause and try again.",
};
