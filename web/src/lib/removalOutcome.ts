// How the report of a removal reads: done, partly done or nothing done, from what really
// moved and what stayed. Only a run where something moved and nothing stayed is success;
// a run where nothing moved is never success, whatever the reason.
import { engineErrorText } from "../api/errors";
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
  return withReason(failure, given);
}

function withReason(failure: RemovalFailure, given?: FailureReason | null): RemovalFailure {
  if (given) {
    failure.kind = given.kind;
    if (given.tool) failure.tool = given.tool;
  }
  return failure;
}

/**
 * Paths an answer lists as still in place, each with the screen's own words for that and
 * the kind the engine gave at the same place in `reasons` (those words then the details).
 */
export const stayedFailures = (
  paths: readonly string[] | null | undefined,
  words: string,
  reasons?: readonly FailureReason[] | null,
): RemovalFailure[] => (paths ?? []).map((path, i) => withReason({ path, reason: words }, reasonAt(reasons, i)));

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
    failures.push(...stayedFailures(item.trash_failed, texts.trashFailed, item.trash_failed_reasons));
    // The call layer adds each refusal's text after the engine's own errors (those the
    // reasons go with); a refusal is listed once, from its record, with its path.
    const refused = item.rejected ?? [];
    const own = refused.length > 0 && item.error_reasons ? item.errors.slice(0, item.error_reasons.length) : item.errors;
    failures.push(...failuresOf(own, item.error_reasons));
    for (const record of refused) failures.push({ path: record.params?.path ?? null, reason: engineErrorText(record) });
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
