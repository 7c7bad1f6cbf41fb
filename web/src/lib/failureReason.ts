// A failure's reason in the interface's own language, written from the kind the engine
// gave; the engine's text (English, from the system) is kept only as the details.
import type { FailureReason, ReasonKind } from "../api/types";
import { translate } from "../i18n";
import { engineWordsText } from "./engineWords";

const KINDS: readonly ReasonKind[] = [
  "permission",
  "in_use",
  "missing",
  "not_a_folder",
  "not_a_file",
  "not_empty",
  "other_volume",
  "changed",
  "link",
  "link_loop",
  "tool_unavailable",
  "tool_failed",
  "timed_out",
  "unconfined",
  "not_read",
  "other_repository",
  "no_git_file",
  "other",
];

export function isReasonKind(value: unknown): value is ReasonKind {
  return typeof value === "string" && (KINDS as readonly string[]).includes(value);
}

/** The reason in the current language; a program's name is written into it when known. */
export function reasonText(kind: ReasonKind, tool?: string | null): string {
  if (tool) {
    if (kind === "tool_unavailable" || kind === "tool_failed" || kind === "timed_out")
      return translate(`outcome.reason.${kind === "timed_out" ? "toolTimedOut" : kind}`, { tool });
    // The program ran well, but what it printed is no reading of what was asked.
    if (kind === "not_read") return translate("outcome.reason.toolNotRead", { tool });
  }
  // A tool kind without its name still says something true.
  if (kind === "tool_unavailable" || kind === "tool_failed") return translate("outcome.reason.other");
  return translate(`outcome.reason.${kind}`);
}

/** The reason given for one text of an `errors` list, when the engine gave one of a known kind. */
export function reasonAt(reasons: readonly FailureReason[] | null | undefined, index: number): FailureReason | null {
  const reason = reasons?.[index];
  if (!reason || !isReasonKind(reason.kind)) return null;
  const given: FailureReason = { kind: reason.kind, tool: reason.tool };
  if (typeof reason.entry === "string" && reason.entry !== "") given.entry = reason.entry;
  return given;
}

const ENTRY_KINDS: readonly ReasonKind[] = ["not_a_file", "link", "changed"];

/**
 * What the engine said of one entry ("worktrees/a/HEAD is not an ordinary file"), in the
 * current language: its own sentence is Portuguese whatever the screen shows. Undefined for
 * a kind the engine never names an entry with.
 */
export function entryReasonText(kind: ReasonKind, entry: string | null | undefined): string | undefined {
  if (!entry || !ENTRY_KINDS.includes(kind)) return undefined;
  return translate(`outcome.entry.${kind}`, { entry });
}

// Kinds only the engine's own words ever carry (Portuguese, whatever the screen shows).
const ENGINE_WORDED: readonly ReasonKind[] = ["changed", "link", "unconfined", "not_a_file", "not_read", "other_repository", "no_git_file"];

/**
 * The details of a reason written from its kind, for a hover: what the engine said of the
 * entry it named, in the current language; else the system's or the program's own words
 * (the runner's own sentences among them in the current language too).
 * The engine's own sentence is never shown: its kind already says all of it.
 */
export function reasonDetails(kind: ReasonKind, entry: string | null | undefined, words: string | null | undefined): string | undefined {
  const worded = entryReasonText(kind, entry);
  if (worded) return worded;
  // A kind the engine's words carry may also come from the system's (a pipe read as a file):
  // those words name what the kind does not.
  if (ENGINE_WORDED.includes(kind) && !/\(os error \d+\)\s*$/.test(words ?? "")) return undefined;
  return engineWordsText(words?.trim()) || undefined;
}
