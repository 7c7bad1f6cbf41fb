// Failure values of the back end turned into display texts, and the batch-result
// post-processing that turns refused items into texts.
import { translate, translateOr } from "../i18n";
import { isReasonKind, reasonDetails, reasonText } from "../lib/failureReason";
import type { ApiError, ReasonKind } from "./types";

export function isEngineError(value: unknown): value is ApiError {
  if (value === null || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return typeof v.code === "string" && typeof v.message === "string";
}

const TOOL_KINDS: readonly string[] = ["tool_unavailable", "tool_failed", "timed_out"];

export function engineErrorText(record: ApiError): string {
  const params = { ...(record.params ?? {}) };
  // The system's words of an I/O failure are written from their kind when the engine gave it,
  // with the program that failed named when the record names one; a kind outside the known
  // ones (`other`: a full disk, a device error) still reads in the language shown.
  if (params.detail !== undefined && isReasonKind(params.reason_kind)) {
    // A program that could not run, failed or hung is named with what went wrong: nothing
    // was read or written.
    if (record.code === "io" && params.tool && TOOL_KINDS.includes(params.reason_kind))
      return reasonText(params.reason_kind, params.tool);
    params.detail = reasonText(params.reason_kind, params.tool);
  }
  return translateOr(`engine.${record.code}`, record.message, params);
}

// The system's error numbers that read the same on every system the host runs on, by the
// kind of failure they are; the others are shown in the system's own words.
const OS_ERROR_KINDS: Readonly<Record<number, ReasonKind>> = {
  1: "permission",
  2: "missing",
  13: "permission",
  16: "in_use",
  17: "not_empty",
  18: "other_volume",
  20: "not_a_folder",
  // What reading a file answers for a pipe or a device.
  22: "not_a_file",
  26: "in_use",
  30: "permission",
};

/**
 * The kind of a system failure text ending in "(os error N)" ("other" for a number of no
 * kind here); null when the text is not the system's.
 */
export function osErrorKind(text: string): ReasonKind | null {
  const found = /\(os error (\d+)\)\s*$/.exec(text);
  return found ? (OS_ERROR_KINDS[Number(found[1])] ?? "other") : null;
}

/**
 * A failure that a command answers as a plain text (launch at login): a system failure
 * ("(os error N)") is written from its kind in the language shown, its own words kept for
 * the hover; any other failure as `errorText` and `errorDetails` give it.
 */
export function plainFailureWords(value: unknown): { text: string; details: string | undefined } {
  const kind = typeof value === "string" ? osErrorKind(value) : null;
  if (typeof value === "string" && kind)
    return { text: reasonText(kind), details: translate("outcome.reason.details", { detail: value.trim() }) };
  return { text: errorText(value), details: errorDetails(value) };
}

/**
 * A failure together with what was being read or done when it came, named by its key in
 * the `failedStep` group: a screen's note then says which reading or action failed, not
 * only why. Worded when shown, so a change of language rewords it.
 */
export interface FailedStep {
  readonly step: string;
  readonly error: unknown;
}

/** The failure of `step` (a key of the `failedStep` group); null and undefined stay as they are. */
export function failedStep(step: string, error: unknown): FailedStep | null {
  if (error === null || error === undefined) return null;
  if (isFailedStep(error)) return error;
  return { step, error };
}

export function isFailedStep(value: unknown): value is FailedStep {
  return value !== null && typeof value === "object" && typeof (value as FailedStep).step === "string" && "error" in value;
}

/** The failure itself, without what was being done. */
export function failureOf(value: unknown): unknown {
  return isFailedStep(value) ? value.error : value;
}

export function errorText(value: unknown): string {
  if (value === null || value === undefined) return translate("common.unknownError");
  if (isFailedStep(value)) return `${translate(`failedStep.${value.step}`)}: ${errorText(value.error)}`;
  if (typeof value === "string") return value;
  if (value instanceof Error) return value.message || String(value);
  if (isEngineError(value)) return engineErrorText(value);
  if (typeof value === "object") {
    const v = value as Record<string, unknown>;
    if (typeof v.message === "string") return v.message;
    if (typeof v.error === "string") return v.error;
    try {
      const json = JSON.stringify(value);
      if (json !== undefined) return json;
    } catch {
      // fall through to the string form
    }
  }
  return String(value);
}

/**
 * The system's own words of a failure that `errorText` wrote from its kind, as a hover's
 * "Details: …"; undefined when `errorText` already shows all there is.
 */
export function errorDetails(value: unknown): string | undefined {
  if (isFailedStep(value)) return errorDetails(value.error);
  // A failure worded around another (TranslatedError) shows the other's details.
  if (value instanceof Error && value.cause !== undefined && value.cause !== value) return errorDetails(value.cause);
  let detail: string | undefined;
  if (isEngineError(value)) {
    const kind = value.params?.reason_kind;
    if (isReasonKind(kind)) detail = reasonDetails(kind, value.params?.reason_entry, value.params?.detail);
  }
  detail = detail?.trim();
  return detail ? translate("outcome.reason.details", { detail }) : undefined;
}

interface WithRejected {
  errors?: string[];
  rejected?: ApiError[];
}

export function withRejectedErrors<T>(result: T): T {
  const r = result as WithRejected | null | undefined;
  if (!r || !Array.isArray(r.rejected) || r.rejected.length === 0) return result;
  const errors = Array.isArray(r.errors) ? r.errors : [];
  return { ...r, errors: [...errors, ...r.rejected.map(engineErrorText)] } as T;
}

interface ReportItem extends WithRejected {
  skipped?: ApiError | null;
  skipped_reason?: string;
}

export function withSkipReasons<T>(report: T): T {
  const r = report as { items?: ReportItem[] } | null | undefined;
  if (!r || !Array.isArray(r.items)) return report;
  const items = r.items.map((item) => {
    const next = withRejectedErrors(item);
    if (isEngineError(item.skipped)) {
      return { ...next, skipped_reason: engineErrorText(item.skipped) };
    }
    return next;
  });
  return { ...r, items } as T;
}

export function withTimeout<T>(promise: Promise<T>, ms: number, label: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(translate("common.timeout", { label, secs: Math.round(ms / 1000) })));
    }, ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
