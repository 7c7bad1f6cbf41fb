// The startup screen's rules, kept apart from the component: which item a disable
// proposal acts on, and the list after a switch.
import type { StartupItem } from "../../api/types";

export const LOGIN_ITEMS_SETTINGS_URL = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

/** The item a disable proposal names: the first selected one, else the first listed. */
export function pendingItemFor(items: StartupItem[], selectedIds: readonly string[]): StartupItem | null {
  for (const id of selectedIds) {
    const item = items.find((i) => i.id === id);
    if (item) return item;
  }
  return items[0] ?? null;
}

/** The list with one item set to the state that was asked for (never a flip). */
export function withEnabled(items: StartupItem[] | null, id: string, enabled: boolean): StartupItem[] | null {
  return items && items.map((item) => (item.id === id ? { ...item, enabled } : item));
}
