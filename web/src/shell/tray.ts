// The menu-bar item's eight texts in the interface's language; the host fills the
// placeholders ({free}, {pct}, {pressure}).
import { api } from "../api";
import type { TrayLabels } from "../api";
import { translate } from "../i18n";

const FIELDS: readonly (keyof TrayLabels)[] = [
  "diskFree",
  "memory",
  "pressureNormal",
  "pressureWarn",
  "pressureCritical",
  "open",
  "smartScan",
  "quit",
];

export function buildTrayLabels(): TrayLabels {
  const labels = {} as TrayLabels;
  for (const field of FIELDS) labels[field] = translate(`tray.${field}`);
  return labels;
}

/** Sends the texts; the menu keeps its previous ones when this fails. */
export async function pushTrayLabels(): Promise<void> {
  try {
    await api.setTrayLabels(buildTrayLabels());
  } catch {
    // Background call the user didn't start: nothing to show.
  }
}
