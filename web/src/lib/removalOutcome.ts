// How the report of a removal reads: done, partly done or nothing done, from what really
// moved and what stayed. Only a run where something moved and nothing stayed is success;
// a run where nothing moved is never success, whatever the reason.
import type { CleanReport } from "../api/types";

export type RemovalState = "simulated" | "done" | "partial" | "none";

/** One thing that stayed in place: its path when known, and the engine's reason. */
export interface RemovalFailure {
  path: string | null;
  reason: string;
}

export interface RemovalOutcome {
  state: RemovalState;
  failures: RemovalFailure[];
}

export function removalState(moved: number, failed: number, dryRun = false): RemovalState {
  if (dryRun) return "simulated";
  if (moved === 0) return "none";
  return failed > 0 ? "partial" : "done";
}

export function removalOutcome(moved: number, failures: readonly RemovalFailure[], dryRun = false): RemovalOutcome {
  return { state: removalState(moved, failures.length, dryRun), failures: [...failures] };
}

/**
 * The engine words a failure as the path, ": " and the reason; the reason may hold ": "
 * itself ("trashItemAtURL failed: …"), so the first one ends the path. A text that does
 * not start with a path is kept whole as the reason.
 */
export function failureOf(text: string): RemovalFailure {
  if (text.startsWith("/")) {
    const cut = text.indexOf(": ");
    if (cut > 0) return { path: text.slice(0, cut), reason: text.slice(cut + 2) };
  }
  return { path: null, reason: text };
}

export const failuresOf = (texts: readonly string[] | null | undefined): RemovalFailure[] => (texts ?? []).map(failureOf);

/** The badge tone and note style of each state. */
export const REMOVAL_TONE: Record<RemovalState, "info" | "ok" | "warn" | "danger"> = {
  simulated: "info",
  done: "ok",
  partial: "warn",
  none: "danger",
};

/** What a clean (or the permanent deletion after it) did, item by item. */
export function cleanRemovalOutcome(report: CleanReport, texts: { skipped: string; trashFailed: string }): RemovalOutcome {
  let moved = 0;
  const failures: RemovalFailure[] = [];
  for (const item of report.items) {
    if (item.skipped || item.skipped_reason) {
      // An item already covered by its parent went with it: nothing stayed.
      if (item.skipped?.code !== "already_included")
        failures.push({ path: item.path, reason: item.skipped_reason || texts.skipped });
      continue;
    }
    if (item.entries_removed > 0 || item.bytes > 0) moved += 1;
    for (const path of item.trash_failed) failures.push({ path, reason: texts.trashFailed });
    failures.push(...failuresOf(item.errors));
    for (const refused of item.rejected ?? []) failures.push({ path: refused.params?.path ?? null, reason: refused.message });
  }
  return removalOutcome(moved, failures, report.dry_run);
}

export type NoteTone = "info" | "ok" | "warn" | "error";

/** The note class of each state, for screens that report in a note rather than a card. */
export const NOTE_TONE: Record<RemovalState, NoteTone> = {
  simulated: "info",
  done: "ok",
  partial: "warn",
  none: "error",
};
