// How the report of a removal reads: done, partly done or nothing done, from what really
// moved and what stayed. Only a run where something moved and nothing stayed is success;
// a run where nothing moved is never success, whatever the reason.
import type { CleanReport, FailureReason, ReasonKind } from "../api/types";
import { reasonAt, reasonText } from "./failureReason";

export type RemovalState = "simulated" | "done" | "partial" | "none";

/**
 * One thing that stayed in place: its path when known, and the reason. With a `kind` the
 * reason is written from it in the current language and `reason` is the engine's own text,
 * kept as the details; without one `reason` is the text to show.
 */
export interface RemovalFailure {
  path: string | null;
  reason: string;
  kind?: ReasonKind;
  tool?: string;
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
export function failureOf(text: string, given?: FailureReason | null): RemovalFailure {
  let failure: RemovalFailure = { path: null, reason: text };
  if (text.startsWith("/")) {
    const cut = text.indexOf(": ");
    if (cut > 0) failure = { path: text.slice(0, cut), reason: text.slice(cut + 2) };
  }
  if (given) {
    failure.kind = given.kind;
    if (given.tool) failure.tool = given.tool;
  }
  return failure;
}

/** The failures of an `errors` list, each with the reason the engine gave at the same place in `error_reasons`. */
export const failuresOf = (
  texts: readonly string[] | null | undefined,
  reasons?: readonly FailureReason[] | null,
): RemovalFailure[] => (texts ?? []).map((text, i) => failureOf(text, reasonAt(reasons, i)));

/** Whether the engine's own text is worth showing beside the written reason. */
export const showsDetails = (failure: Pick<RemovalFailure, "kind">): boolean =>
  !failure.kind || failure.kind === "other" || failure.kind === "tool_failed";

/** The reason of one failure as text in the current language, the engine's words added when they say more. */
export function failureReasonText(failure: RemovalFailure): string {
  if (!failure.kind) return failure.reason;
  const text = reasonText(failure.kind, failure.tool);
  const details = failure.reason.trim();
  return showsDetails(failure) && details ? `${text} (${details})` : text;
}

/** One failure as a line: its path, when known, and its reason. */
export function failureLine(failure: RemovalFailure): string {
  const reason = failureReasonText(failure);
  return failure.path !== null ? `${failure.path}: ${reason}` : reason;
}

export const failureLinesOf = (texts: readonly string[] | null | undefined, reasons?: readonly FailureReason[] | null): string[] =>
  failuresOf(texts, reasons).map(failureLine);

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
    failures.push(...failuresOf(item.errors, item.error_reasons));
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
