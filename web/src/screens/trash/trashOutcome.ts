// What the Trash screen says about an empty run and which paths it may send.
import type { EmptyTrashReport, TrashBinItem } from "../../api/types";
import type { NoteTone, RemovalState } from "../../lib/removalOutcome";

export type EmptyOutcome = "blocked" | "simulated" | "partial" | "failed" | "done";

/**
 * How an empty run reads. The engine also sets `blocked` when a single deletion is refused
 * for lack of permission, so it means "could not read the Trash" only when no item failed
 * (the home Trash was never listed) or when the Trash cannot be listed now either; else
 * the failures are the items' own, each with its reason.
 */
export function emptyOutcome(report: EmptyTrashReport, unreadableNow = false): EmptyOutcome {
  if (report.blocked && (report.errors.length === 0 || unreadableNow)) return "blocked";
  if (report.dry_run) return "simulated";
  // A real run that deleted nothing is no success, whatever the reason.
  if (report.removed.length === 0) return "failed";
  return report.errors.length === 0 ? "done" : "partial";
}

/** The note style of each outcome: only a clean real run reads as success. */
export const OUTCOME_TONE: Record<EmptyOutcome, NoteTone> = {
  blocked: "warn",
  simulated: "info",
  partial: "warn",
  failed: "error",
  done: "ok",
};

/** The shared report state of an outcome that is not a refusal to read. */
export const OUTCOME_STATE: Record<Exclude<EmptyOutcome, "blocked">, RemovalState> = {
  simulated: "simulated",
  partial: "partial",
  failed: "none",
  done: "done",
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
