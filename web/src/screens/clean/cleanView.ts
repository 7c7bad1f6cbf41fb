// What the clean screen derives from its reports: the Trash failures of a real run. How a
// row reads (label, paths, confirmation summary) is shared with the developer screen.
import type { CleanReport } from "../../api/types";

export { MEMBER_LIMIT, RISKY_LIMIT, cleanSummary, memberPaths, rowLabel } from "../../lib/cleanRowView";
export type { CleanSummary } from "../../lib/cleanRowView";

/** Items a real run could not move to the Trash: still in place, offered for deletion. */
export function trashFailures(report: CleanReport | null): { ids: string[]; paths: string[] } {
  if (!report || report.dry_run) return { ids: [], paths: [] };
  const failed = report.items.filter((item) => item.trash_failed.length > 0);
  return { ids: failed.map((item) => item.id), paths: failed.flatMap((item) => item.trash_failed) };
}

export const PERM_PATH_LIMIT = 12;
