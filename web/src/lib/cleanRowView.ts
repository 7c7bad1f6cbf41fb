// How a clean row reads wherever it is drawn: its label, the paths under its explanation
// and the summary of a selection before it goes to the Trash.
import { translate, translateOr } from "../i18n";
import { explainItem } from "../knowledge";
import { hasPermanentPart, type CleanRow } from "./cleanRows";

export function rowLabel(row: CleanRow): string {
  if (row.child?.key === "@other") return translate("clean.otherSmall");
  if (row.target) return translateOr(`targets.${row.id}`, row.label);
  if (row.kb === "updater") return translate("clean.updaterLabel", { app: row.label });
  if (row.section === "logs" && row.kb === "crash_reports") return translate("clean.crashReports");
  return row.label;
}

/** The label where rows of several buckets share one list: an app's internal caches say so. */
export function rowLabelWithBucket(row: CleanRow): string {
  const label = rowLabel(row);
  return row.section === "support" && row.child ? translate("clean.supportLabel", { app: label }) : label;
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
