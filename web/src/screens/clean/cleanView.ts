// What the clean screen derives from its rows and reports: display labels, where an
// item's files are, the confirmation summary and the Trash failures of a real run.
import type { CleanReport } from "../../api/types";
import { translate, translateOr } from "../../i18n";
import { explainItem } from "../../knowledge";
import { hasPermanentPart, type CleanRow } from "../../lib/cleanRows";

export function rowLabel(row: CleanRow): string {
  if (row.child?.key === "@other") return translate("clean.otherSmall");
  if (row.target) return translateOr(`targets.${row.id}`, row.label);
  if (row.kb === "updater") return translate("clean.updaterLabel", { app: row.label });
  if (row.section === "logs" && row.kb === "crash_reports") return translate("clean.crashReports");
  return row.label;
}

export const MEMBER_LIMIT = 6;

/** The paths listed under an opened explanation, and how many more there are. */
export function memberPaths(row: CleanRow): { paths: string[]; more: number } {
  const child = row.child;
  if (!child) return { paths: [row.path], more: 0 };
  const support = row.section === "support";
  const names = support ? (child.cleans ?? []) : child.members.slice(0, MEMBER_LIMIT);
  const paths = names.map((name) => (child.path.endsWith(`/${name}`) ? child.path : `${child.path}/${name}`));
  return { paths, more: support ? 0 : Math.max(0, child.member_count - MEMBER_LIMIT) };
}

export const RISKY_LIMIT = 8;

export interface CleanSummary {
  allSafe: boolean;
  undoable: boolean;
  permanent: boolean;
  risky: { row: CleanRow; loses: string }[];
  moreRisky: number;
}

export function cleanSummary(selected: readonly CleanRow[]): CleanSummary {
  const existing = selected.filter((row) => row.exists);
  const notSafe = existing.filter((row) => row.safety !== "safe");
  const permanent = hasPermanentPart(selected.map((row) => row.id));
  return {
    allSafe: notSafe.length === 0,
    undoable: !permanent,
    permanent,
    risky: notSafe.slice(0, RISKY_LIMIT).map((row) => {
      const e = explainItem(row);
      return { row, loses: e.loses.length > 0 ? e.loses.join(" · ") : e.effect };
    }),
    moreRisky: Math.max(0, notSafe.length - RISKY_LIMIT),
  };
}

/** Items a real run could not move to the Trash: still in place, offered for deletion. */
export function trashFailures(report: CleanReport | null): { ids: string[]; paths: string[] } {
  if (!report || report.dry_run) return { ids: [], paths: [] };
  const failed = report.items.filter((item) => item.trash_failed.length > 0);
  return { ids: failed.map((item) => item.id), paths: failed.flatMap((item) => item.trash_failed) };
}

export const PERM_PATH_LIMIT = 12;
