// What the Trash screen says about an empty run and which paths it may send.
import type { EmptyTrashReport, TrashBinItem } from "../../api/types";

export type EmptyOutcome = "blocked" | "simulated" | "partial" | "done";

export function emptyOutcome(report: EmptyTrashReport): EmptyOutcome {
  if (report.blocked) return "blocked";
  if (report.dry_run) return "simulated";
  return report.errors.length > 0 ? "partial" : "done";
}

/** The note style of each outcome: only a clean real run reads as success. */
export const OUTCOME_TONE: Record<EmptyOutcome, "warn" | "info" | "ok"> = {
  blocked: "warn",
  simulated: "info",
  partial: "warn",
  done: "ok",
};

/** The selected items that are still listed, in list order. */
export function selectedItems(items: readonly TrashBinItem[], selection: ReadonlySet<string>): TrashBinItem[] {
  return items.filter((item) => selection.has(item.path));
}

export type EmptyMode = "all" | "selected";

/**
 * The `paths` argument of an empty run: null only for everything. A selection that a
 * rescan has emptied gives no request at all, since the back end reads an empty list
 * as everything.
 */
export function emptyRequestPaths(mode: EmptyMode, chosen: readonly TrashBinItem[]): string[] | null | undefined {
  if (mode === "all") return null;
  return chosen.length > 0 ? chosen.map((item) => item.path) : undefined;
}
