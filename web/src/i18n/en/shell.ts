import type { Dictionary } from "../types";

export const app: Dictionary = {
  title: "Nimbra Pro",
  subtitle: "Mac cleanup and maintenance",
  browserModeWarning:
    "Browser mode: the data are samples and nothing on your Mac is changed.",
  license: "© Nimbra Pro. All rights reserved.",
};

export const nav: Dictionary = {
  dashboard: "Home",
  sectionCleanup: "Cleanup",
  clean: "Clean",
  dev: "Projects",
  disk: "Disk map",
  large: "Large files",
  duplicates: "Duplicates",
  privacy: "Privacy",
  trash: "Trash",
  sectionApps: "Apps",
  uninstall: "Uninstall",
  startup: "Startup",
  sectionSystem: "System",
  history: "History",
  optimize: "Optimize",
  status: "Status",
  settings: "Settings",
  doctor: "Diagnostics",
};

export const tray: Dictionary = {
  diskFree: "Free disk: {free}",
  memory: "Memory: {pct}% · {pressure}",
  pressureNormal: "normal pressure",
  pressureWarn: "high pressure",
  pressureCritical: "critical pressure",
  open: "Open Nimbra Pro",
  smartScan: "Scan my Mac (Smart Scan)",
  quit: "Quit",
};

export const common: Dictionary = {
  loading: "Loading...",
  close: "Close",
  cancel: "Cancel",
  unknownError: "Unknown error",
  timeout: "{label} took more than {secs}s — try a smaller folder or less depth.",
  ok: "OK",
  retry: "Try again",
  refresh: "Refresh",
  save: "Save",
  remove: "Remove",
  open: "Open",
  yes: "Yes",
  no: "No",
  back: "Back",
  whitelistUnreadable:
    "Couldn't read your “Never clean” list: {error}. Nothing was cleaned, so what you protected stays untouched.",
  whitelistNotRead: "Couldn't read your “Never clean” list",
  atLeast: "at least {size}",
};

export const time: Dictionary = {
  justNow: "just now",
  minutesAgo: "{n} min ago",
  hoursAgo: "{n} h ago",
  daysAgo: "{n} d ago",
};

export const statusBadge: Dictionary = {
  error: "Failed to load",
  loading: "Loading…",
  refreshing: "Refreshing…",
  stale: "Out of date ({ago})",
  staleHint: "Data is out of date — rescan to refresh",
  fresh: "Updated {ago}",
};
