// The startup screen's rules, kept apart from the component: where login items are
// managed, and the list after a switch.
import type { StartupItem } from "../../api/types";

export const LOGIN_ITEMS_SETTINGS_URL = "x-apple.systempreferences:com.apple.LoginItems-Settings.extension";

/** The list with one item set to the state that was asked for (never a flip). */
export function withEnabled(items: StartupItem[] | null, id: string, enabled: boolean): StartupItem[] | null {
  return items && items.map((item) => (item.id === id ? { ...item, enabled } : item));
}
