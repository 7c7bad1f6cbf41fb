import type { Dictionary } from "../types";

export const startup: Dictionary = {
  title: "Startup",
  subtitle:
    "What your account starts when you log in. Turning an item off deletes nothing — you can turn it back on here.",
  loading: "Reading startup items…",
  launchAgents: "Launch agents ({count})",
  launchAgentsHelp:
    "Background programs that start when you log in. Only turn off what you don't recognise or no longer use.",
  loginItems: "Login items ({count})",
  loginItemsHint:
    "These are managed by macOS. To change them, use System Settings › General › Login Items.",
  enableButton: "Turn on",
  disableButton: "Turn off",
  openSettingsButton: "Open Settings",
  enabled: "On",
  disabled: "Off",
  noItems: "No startup items in your account.",
  unreadable:
    "Your startup items could not be read, so none are shown. If the LaunchAgents folder in your Library is on another disk, connect that disk; if it is locked or a broken link, mend it in Finder, then try again.",
  notRead: "Not read — whether it starts at login is not known",
  notReadHint: "This file could not be read, so it cannot be turned on or off here. Check its permissions in Finder, then press Try again.",
  notReadButton: "Cannot switch",
  confirmDisableTitle: "Turn off at login?",
  confirmDisableBody:
    "{item} will no longer open when you log in. Nothing is deleted, and you can turn it back on on this screen.",
  selectedItem: "the selected item",
  confirmDisableLabel: "Turn off",
};
