// How the report of a removal reads: done, partly done or nothing done, from what really
// moved and what stayed. Only a run where something moved and nothing stayed is success;
// a run where nothing moved is never success, whatever the reason.
import { engineErrorText, errorDetails, errorText } from "../api/errors";
import type { ApiError, CleanItemReport, CleanReport, FailureReason, ReasonKind } from "../api/types";
import { translate } from "../i18n";
import { engineWordsText } from "./engineWords";
import { reasonAt, reasonDetails, reasonText } from "./failureReason";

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
  /** The entry the engine's words named, so the details are written in the language shown. */
  entry?: string;
  /**
   * A failure value (a refusal's record, a failed call's error), written each time it is
   * shown (`errorText`), so it follows the language shown; `reason` is then unused.
   */
  error?: unknown;
  /** The screen's own words for what failed, said before the reason ("<lead> — <reason>"). */
  lead?: string;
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
    if (given.entry) failure.entry = given.entry;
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

/** One refusal of the engine (an entry of a `rejected` list), with the path it names. */
export const refusalFailure = (record: ApiError): RemovalFailure => ({
  path: record.params?.path ?? null,
  reason: record.message,
  error: record,
});

/** A call that failed as a whole, as the one failure of its run. */
export const errorFailure = (error: unknown): RemovalFailure => ({ path: null, reason: "", error });

/**
 * The engine's own failure texts of an answer. The call layer adds each refusal's text
 * after them (`withRejectedErrors`); those are told from their records instead, so they
 * follow the language shown. The engine gives one reason per text of its own.
 */
function ownErrors(texts: readonly string[], reasons: readonly FailureReason[] | null | undefined, refused: number): readonly string[] {
  if (refused === 0) return texts;
  if (reasons) return texts.slice(0, reasons.length);
  return texts.slice(0, Math.max(0, texts.length - refused));
}

/**
 * The failures of an `errors` list, each with the reason the engine gave at the same place
 * in `error_reasons`, then those of `rejected` (whose texts the call layer added to the list).
 */
export const failuresOf = (
  texts: readonly string[] | null | undefined,
  reasons?: readonly FailureReason[] | null,
  rejected?: readonly ApiError[] | null,
): RemovalFailure[] => [
  ...ownErrors(texts ?? [], reasons, rejected?.length ?? 0).map((text, i) => failureOf(text, reasonAt(reasons, i))),
  ...(rejected ?? []).map(refusalFailure),
];

/** The failures of an answer that lists them in `errors`, `error_reasons` and `rejected`. */
export const reportFailures = (report: {
  errors?: readonly string[] | null;
  error_reasons?: readonly FailureReason[] | null;
  rejected?: readonly ApiError[] | null;
}): RemovalFailure[] => failuresOf(report.errors, report.error_reasons, report.rejected);

/**
 * The reason of one failure as text in the current language. The engine's own words are
 * never part of it (they are the language of the system, not the one shown): with a kind
 * they are only the details (`failureDetails`).
 */
export function failureReasonText(failure: RemovalFailure): string {
  if (failure.error !== undefined) return errorText(failure.error);
  // Without a kind the words are all there is: the runner's own sentences in the language shown.
  if (!failure.kind) return engineWordsText(failure.reason) ?? failure.reason;
  return reasonText(failure.kind, failure.tool);
}

/** The engine's own words of a failure written from its kind, for a hover; undefined when there are none. */
export function failureDetails(failure: Pick<RemovalFailure, "reason" | "kind" | "error" | "entry">): string | undefined {
  if (failure.error !== undefined) return errorDetails(failure.error);
  if (!failure.kind) return undefined;
  const details = reasonDetails(failure.kind, failure.entry, failure.reason);
  return details ? translate("outcome.reason.details", { detail: details }) : undefined;
}

/** Why a clean row was skipped, in the language shown: from its record when the engine gave one. */
export function skipReasonText(item: Pick<CleanItemReport, "skipped" | "skipped_reason">): string | null {
  if (item.skipped && typeof item.skipped.code === "string") return engineErrorText(item.skipped);
  return item.skipped_reason || null;
}

/** The path a line starts with: none when unknown, or when the refusal's own words already name it. */
export function failurePath(failure: RemovalFailure): string | null {
  if (failure.path === null) return null;
  if (failure.error !== undefined && failureReasonText(failure).includes(failure.path)) return null;
  return failure.path;
}

/** One failure as a line: its path, when known, and its reason. */
export function failureLine(failure: RemovalFailure): string {
  const reason = failure.lead ? [failure.lead, failureReasonText(failure)].filter(Boolean).join(" — ") : failureReasonText(failure);
  const path = failurePath(failure);
  return path !== null ? `${path}: ${reason}` : reason;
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
        failures.push(
          item.skipped
            ? { path: item.path, reason: item.skipped.message, error: item.skipped }
            : { path: item.path, reason: item.skipped_reason || texts.skipped },
        );
      continue;
    }
    if (item.entries_removed > 0 || item.bytes > 0) moved += 1;
    failures.push(...stayedFailures(item.trash_failed, texts.trashFailed, item.trash_failed_reasons));
    // A refusal is listed once, from its record, with its path.
    failures.push(...reportFailures(item));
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
