// The rows of the clean screen built from the cache scan: one per per-application child
// of the three bucket targets and one per other target, with what decides how each is
// shown, preselected and counted.
import type { BreakdownItem, Safety, TargetScan } from "../api/types";

export type CleanSection = "caches" | "support" | "logs" | "other";
export const SECTIONS: readonly CleanSection[] = ["caches", "support", "logs", "other"];

const BUCKET_SECTION: Record<string, CleanSection> = {
  user_caches: "caches",
  app_support_caches: "support",
  user_logs: "logs",
};

export interface CleanRow {
  id: string;
  section: CleanSection;
  label: string;
  kb: string | null;
  category: string;
  safety: Safety;
  default_selected: boolean;
  exists: boolean;
  size_bytes: number;
  path: string;
  child: BreakdownItem | null;
  sensitive: string[];
  running: string | null;
  nested_in: string | null;
  target: TargetScan | null;
  /** Position in the scan answer: the order ids are sent in. */
  order: number;
  /** Something in it could not be wholly read: its size counts only what was. */
  unread?: boolean;
}

export const SMALL_ROW_BYTES = 1_048_576;
export const TRASH_TARGET = "user_trash";

function targetSafety(target: TargetScan): Safety {
  if (target.safety) return target.safety;
  if (target.id === TRASH_TARGET || target.id === "xcode_archives") return "caution";
  return target.risk === "medium" ? "review" : "safe";
}

export function rowsFromScan(scan: readonly TargetScan[]): CleanRow[] {
  const withChildren = new Set(scan.filter((t) => BUCKET_SECTION[t.id] && t.children).map((t) => t.id));
  const rows: CleanRow[] = [];
  for (const target of scan) {
    const section = BUCKET_SECTION[target.id];
    if (section && target.children) {
      for (const child of target.children) {
        rows.push({
          id: child.id,
          section,
          label: child.label,
          kb: child.kb,
          category: child.category,
          safety: child.safety,
          default_selected: child.default_selected,
          // What could not be read is not known to be empty.
          exists: child.size_bytes > 0 || child.failure !== undefined,
          size_bytes: child.size_bytes,
          path: child.path,
          child,
          sensitive: child.sensitive ?? [],
          running: child.running ?? null,
          nested_in: null,
          target: null,
          order: rows.length,
          unread: child.failure !== undefined,
        });
      }
      continue;
    }
    const covered =
      (target.nested_in === "user_caches" && withChildren.has("user_caches")) ||
      (target.rel_path.startsWith("Library/Application Support/") && withChildren.has("app_support_caches"));
    if (covered) continue;
    rows.push({
      id: target.id,
      section: "other",
      label: target.label,
      kb: target.id,
      category: target.category,
      safety: targetSafety(target),
      default_selected: target.default_selected,
      exists: target.exists,
      size_bytes: target.size_bytes,
      path: target.path,
      child: null,
      sensitive: [],
      running: null,
      nested_in: target.nested_in,
      target,
      order: rows.length,
    });
  }
  return rows;
}

/** The rows on screen: never the Trash, and medium-risk targets only when asked for. */
export function shownRows(rows: readonly CleanRow[], showMediumRisk: boolean): CleanRow[] {
  return rows.filter(
    (row) => row.id !== TRASH_TARGET && (showMediumRisk || row.target === null || row.target.risk !== "medium"),
  );
}

export function isPreselectable(row: CleanRow): boolean {
  return (
    row.default_selected &&
    row.exists &&
    row.id !== TRASH_TARGET &&
    (row.target === null || row.target.risk === "low") &&
    row.safety === "safe" &&
    row.sensitive.length === 0 &&
    !row.running &&
    !row.unread
  );
}

export function safeIds(rows: readonly CleanRow[]): Set<string> {
  return new Set(rows.filter(isPreselectable).map((row) => row.id));
}

/** Existing rows first, then larger first; equal rows keep the scan order. */
export function sectionRows(rows: readonly CleanRow[], section: CleanSection): CleanRow[] {
  return rows
    .filter((row) => row.section === section)
    .sort((a, b) => Number(b.exists) - Number(a.exists) || b.size_bytes - a.size_bytes || a.order - b.order);
}

/** A row that could not be wholly read is never folded in with the small ones: its size is not known to be small. */
export function isVisibleRow(row: CleanRow, selection: ReadonlySet<string>): boolean {
  return (row.exists && row.size_bytes >= SMALL_ROW_BYTES) || selection.has(row.id) || row.unread === true;
}

/** A selected row whose parent target is selected too is already counted by the parent. */
export function isCovered(row: CleanRow, selection: ReadonlySet<string>): boolean {
  return row.nested_in !== null && selection.has(row.nested_in);
}

export function selectedBytes(rows: readonly CleanRow[], selection: ReadonlySet<string>): number {
  return rows
    .filter((row) => selection.has(row.id) && row.exists && !isCovered(row, selection))
    .reduce((sum, row) => sum + row.size_bytes, 0);
}

/** The ids a clean sends: selected rows that are shown and exist, in scan order. */
export function idsToClean(shown: readonly CleanRow[], selection: ReadonlySet<string>): string[] {
  return [...shown]
    .filter((row) => selection.has(row.id) && row.exists)
    .sort((a, b) => a.order - b.order)
    .map((row) => row.id);
}

/** Whether a selection includes something that is deleted for good rather than trashed. */
export function hasPermanentPart(ids: Iterable<string>): boolean {
  for (const id of ids) if (id === TRASH_TARGET || id.startsWith("docker_")) return true;
  return false;
}
