// How trash sessions, Trash items and restore answers are put into words: path names,
// the outcome of an undo, and which sessions still have something to undo.
import type { FailureReason, RestoreReason, RestoreReport, RestoreSkip, TrashSession, TrashedEntry } from "../api/types";
import { translate } from "../i18n";
import { isReasonKind, reasonText } from "./failureReason";

/** The last piece of a path; the whole text when it has no piece. */
export function lastName(path: string): string {
  const parts = path.split("/").filter((p) => p !== "");
  return parts.length ? parts[parts.length - 1] : path;
}

/** The folder a Trash item came from, with the user's home folder shown as "~". */
export function originFolder(path: string): string {
  const parts = path.replace(/\/+$/, "").split("/");
  parts.pop();
  const folder = parts.join("/") || "/";
  const home = /^\/Users\/[^/]+(\/.*)?$/.exec(folder);
  return home ? `~${home[1] ?? ""}` : folder;
}

/**
 * A session with at least one entry that is not put back and can still come back: an entry
 * whose Trash item was deleted since (the answer says `in_trash` false), or whose way back
 * has changed (`restorable` false), cannot.
 */
export function hasSomethingToUndo(session: TrashSession): boolean {
  return session.entries.some(
    (entry) => !entry.restored && !!entry.trashed && entry.in_trash !== false && entry.restorable !== false,
  );
}

/**
 * An entry not put back whose check could not read what it needed (the Trash, or a place on
 * its way back): whether it can come back is unknown, never a sign that it cannot.
 */
export function isUnchecked(entry: TrashedEntry): boolean {
  return !entry.restored && (entry.in_trash === null || !!entry.restore_failed_at);
}

/** The entries whose check could not be done, as isUnchecked says. */
export function uncheckedEntries(session: TrashSession): TrashedEntry[] {
  return session.entries.filter(isUnchecked);
}

/** What to say of such an entry: which side could not be read (the path goes on hover). */
export function uncheckedText(entry: TrashedEntry): string {
  return translate(entry.in_trash === null ? "history.unchecked.trash" : "history.unchecked.wayBack");
}

/** The entries still in the Trash that cannot go back from there: their way back has changed. */
export function stuckInTrash(session: TrashSession): TrashedEntry[] {
  return session.entries.filter(
    (entry) => !entry.restored && entry.in_trash === true && entry.restorable === false && !isUnchecked(entry),
  );
}

/**
 * The entries not put back that cannot come back now, each saying why in `restore_reason`
 * (gone from the Trash, a link on the way back...): Undo leaves them where they are. An
 * entry whose check could not be done is not one of them: nobody knows.
 */
export function cannotComeBack(session: TrashSession): TrashedEntry[] {
  return session.entries.filter((entry) => !entry.restored && entry.restorable === false && !isUnchecked(entry));
}

// Causes worded for a restore of their own: a link on the way would take the item out of
// where it came from, and another item under its name is not the one that moved.
const RESTORE_CAUSES: readonly string[] = ["link", "changed", "not_a_folder"];

/**
 * Why an entry did not (or would not) come back, in the language shown: the restore's
 * reason, and for "failed" what refused it when the engine said, so that the system's
 * refusal (and its advice to drag the item back) is only said when it is the cause.
 */
export function restoreReasonText(reason: RestoreReason, cause?: FailureReason | null): string {
  if (reason === "failed" && cause && isReasonKind(cause.kind)) {
    if (RESTORE_CAUSES.includes(cause.kind)) return translate(`history.cause.${cause.kind}`);
    return translate("history.cause.refused", { reason: reasonText(cause.kind, cause.tool) });
  }
  return translate(`history.reason.${reason}`);
}

/** Why a skipped entry stayed, as restoreReasonText words it. */
export function skipReasonText(skip: RestoreSkip): string {
  return restoreReasonText(skip.reason, skip.cause);
}

/**
 * Whether showing a skipped item in the Trash helps: when its place is taken, or the
 * system refused the move. Never when a link stands on its way back (putting it back by
 * hand would follow the link) or another item lies under its name.
 */
export function offersRevealInTrash(skip: RestoreSkip): boolean {
  if (!skip.trashed) return false;
  if (skip.reason === "original_occupied") return true;
  return skip.reason === "failed" && !(skip.cause && ["link", "changed"].includes(skip.cause.kind));
}

export type RestoreOutcome = "all" | "partial" | "none";

/** The skips worth telling: an entry that was already back is no failure. */
export function reportedSkips(report: RestoreReport): RestoreSkip[] {
  return report.skipped.filter((skip) => skip.reason !== "already_restored");
}

export function restoreOutcome(report: RestoreReport): RestoreOutcome {
  if (report.restored.length === 0) return "none";
  return reportedSkips(report).length === 0 ? "all" : "partial";
}

/**
 * A skipped part whose item is back all the same: a worktree folder back without git's
 * record of it (the only parts recorded), so git no longer sees it as a worktree.
 */
export function isDetachedPart(skip: RestoreSkip, report: RestoreReport): boolean {
  const whole = skip.part_of;
  if (!whole || skip.reason === "already_restored") return false;
  return (
    report.restored.includes(whole) ||
    report.skipped.some((other) => other.original === whole && other.reason === "already_restored")
  );
}

/**
 * How an entry of the history (or a skip naming one) is called: git's record of a worktree
 * by the worktree it belongs to, as its own name is the worktree's too; anything else by
 * its own name.
 */
export function entryName(entry: { original: string; part_of?: string | null }): string {
  return entry.part_of ? translate("history.recordOf", { name: lastName(entry.part_of) }) : lastName(entry.original);
}

/**
 * What to say of git's record of a worktree whose folder came back without it: the folder
 * is a plain folder now, why (`reason`, already in words), and what to run. Put back from
 * the Trash is offered only while the record is there.
 */
export function detachedSentence(record: string, folder: string, reason: string, inTrash: boolean): string {
  // The record is <git folder>/worktrees/<name>; git is run from the repository's folder.
  const gitDir = record.replace(/\/worktrees\/[^/]+\/?$/, "");
  const repo = gitDir.endsWith("/.git") ? gitDir.slice(0, -"/.git".length) : gitDir;
  return translate(inTrash ? "history.detached" : "history.detachedGone", { name: lastName(folder), reason, repo, path: folder });
}

/** What to say of such a part: the folder came back detached, why, and what to run. */
export function detachedText(skip: RestoreSkip): string {
  return detachedSentence(
    skip.original,
    skip.part_of ?? "",
    skipReasonText(skip),
    skip.reason !== "not_in_trash",
  );
}

/**
 * The entries of a session that are git's record of a worktree whose folder is back while
 * they are not: the worktree is a plain folder until the record is back too.
 */
export function detachedEntries(session: TrashSession): TrashedEntry[] {
  return session.entries.filter(
    (entry) =>
      !!entry.part_of &&
      !entry.restored &&
      session.entries.some((whole) => whole.original === entry.part_of && whole.restored),
  );
}

/** What to say of such an entry, from what the history knows: it stayed in the Trash, or is no longer there. */
export function detachedEntryText(entry: TrashedEntry): string {
  const inTrash = entry.in_trash !== false && !!entry.trashed;
  const reason = inTrash ? translate("history.recordStayed") : translate("history.reason.not_in_trash");
  return detachedSentence(entry.original, entry.part_of ?? "", reason, inTrash);
}

/** What a failed restore call counts as. */
export const FAILED_RESTORE: RestoreReport = Object.freeze({
  restored: [],
  skipped: [{ original: "", trashed: null, reason: "failed" }],
}) as RestoreReport;

/** The event the call layer raises after every real trashing action. */
export const TRASHED_EVENT = "nimbra:trashed";

/** The event the call layer raises after a real emptying of the Trash, whatever it removed. */
export const TRASH_EMPTIED_EVENT = "nimbra:trash-emptied";

/**
 * The event the call layer raises after every restore call, from the notice or from a
 * screen: the back end announces no restore, so every screen showing what came back
 * listens to this one to load again.
 */
export const RESTORED_EVENT = "nimbra:restored";
