// The developer screen's tool caches: which clean rows it offers, and how a finished clean
// reads (what went to the Trash, and every item that was skipped or stayed in place).
import { NOTE_TONE, removalState, reportFailures, type NoteTone, type RemovalFailure } from "../../lib/removalOutcome";
import { TranslatedError } from "../../lib/translatedError";
import type { CleanReport, TargetScan } from "../../api/types";
import { rowsFromScan, type CleanRow } from "../../lib/cleanRows";

/** Developer rows that exist and take space; container items, nested targets and logs stay in Clean. */
export function devCacheRows(scan: readonly TargetScan[]): CleanRow[] {
  return rowsFromScan(scan)
    // A cache folder that could not be read answers "not there" beside its failure: it may
    // hold anything, so it stays listed as not read rather than vanish from the card.
    .map((row) => (row.target?.failure ? { ...row, unread: true } : row))
    .filter(
      (row) =>
        row.category === "developer" &&
        !row.id.startsWith("docker_") &&
        (row.exists || row.unread === true) &&
        // One not wholly read is there even with nothing read: never left out unsaid.
        (row.size_bytes > 0 || row.unread === true) &&
        row.nested_in === null &&
        row.section !== "logs",
    )
    .sort((a, b) => b.size_bytes - a.size_bytes || a.order - b.order);
}

export interface CacheProblem {
  id: string;
  label: string;
  /** Why, worded when shown: a failure of the engine, or the screen's own count of what stayed. */
  failure: RemovalFailure;
}

export interface CacheCleanOutcome {
  tone: NoteTone;
  /** Bytes that really went to the Trash: a skipped item's size is reported but nothing moved. */
  freed: number;
  problems: CacheProblem[];
}

/**
 * How a real clean reads: success only when something went to the Trash and no item was
 * skipped, refused or left in place, so "0 in the Trash" never looks like success. The
 * problems keep kinds and records, never texts, so the note follows a language switch.
 */
export function cacheCleanOutcome(report: CleanReport, labelOf: (id: string) => string): CacheCleanOutcome {
  let freed = 0;
  const problems: CacheProblem[] = [];
  for (const item of report.items) {
    const label = labelOf(item.id);
    const skipped = Boolean(item.skipped_reason) || Boolean(item.skipped);
    if (skipped) {
      const failure: RemovalFailure = item.skipped
        ? { path: null, reason: item.skipped.message, error: item.skipped }
        : { path: null, reason: item.skipped_reason || "", error: item.skipped_reason ? undefined : new TranslatedError("clean.skipped") };
      problems.push({ id: item.id, label, failure });
      continue;
    }
    freed += item.bytes;
    if (item.trash_failed.length > 0)
      problems.push({
        id: item.id,
        label,
        failure: { path: null, reason: "", error: new TranslatedError("clean.itemTrashFailed", () => ({ count: item.trash_failed.length })) },
      });
    // Each failure: the path and why it stayed, in the current language; the engine's words as details.
    for (const failure of reportFailures(item)) problems.push({ id: item.id, label, failure });
  }
  return { tone: NOTE_TONE[removalState(freed > 0 ? 1 : 0, problems.length)], freed, problems };
}
