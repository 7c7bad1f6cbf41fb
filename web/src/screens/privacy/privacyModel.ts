// The privacy screen's rules as plain functions: the safety of a kind, the groups by
// browser, what starts selected, what is chosen and risky, and how a finished clean reads.
// A row's explanation comes from the item explanations (knowledge).
import { removalOutcome, stayedFailures, type RemovalFailure, type RemovalOutcome } from "../../lib/removalOutcome";
import type { PrivacyCleanReport, PrivacyKind, PrivacyTarget } from "../../api/types";

export type Safety = "safe" | "review" | "caution";

export function privacySafety(kind: PrivacyKind): Safety {
  if (kind === "cache") return "safe";
  if (kind === "recent_items") return "review";
  return "caution";
}

export const OWNER_ORDER = ["safari", "chrome", "edge", "brave", "arc", "firefox", "system"];

export interface PrivacyGroup {
  owner: string;
  appName: string;
  bundleId: string;
  running: boolean;
  rows: PrivacyTarget[];
}

export function privacyGroups(rows: PrivacyTarget[]): PrivacyGroup[] {
  const groups: PrivacyGroup[] = [];
  for (const row of rows) {
    let group = groups.find((g) => g.owner === row.owner);
    if (!group) {
      group = { owner: row.owner, appName: row.app_name, bundleId: row.bundle_id, running: false, rows: [] };
      groups.push(group);
    }
    group.rows.push(row);
    group.running ||= row.running;
  }
  const rank = (owner: string) => {
    const at = OWNER_ORDER.indexOf(owner);
    return at < 0 ? OWNER_ORDER.length : at;
  };
  // A stable sort keeps unknown owners in their own order, after the known ones.
  return groups.map((g, i) => ({ g, i })).sort((a, b) => rank(a.g.owner) - rank(b.g.owner) || a.i - b.i).map((x) => x.g);
}

/** Part of the row's traces could not be read: its size counts only what was. */
export const rowUnread = (row: PrivacyTarget): boolean => (row.not_read?.length ?? 0) > 0;

export function preselection(rows: PrivacyTarget[]): Set<string> {
  return new Set(
    rows.filter((r) => r.default_selected && !r.running && !rowUnread(r) && privacySafety(r.kind) === "safe").map((r) => r.id),
  );
}

export function chosenRows(rows: PrivacyTarget[], selected: Set<string>): PrivacyTarget[] {
  return rows.filter((r) => selected.has(r.id) && !r.running);
}

export function riskyRows(chosen: PrivacyTarget[]): PrivacyTarget[] {
  return chosen.filter((r) => privacySafety(r.kind) !== "safe");
}

export interface ReportLine {
  id: string;
  row: PrivacyTarget | undefined;
  files: number;
  skippedRunning: boolean;
  errors: number;
  bytes: number;
  failed: boolean; // shown in the warning style, its bytes not claimed
}

export interface ReportSummary {
  lines: ReportLine[];
  /** The bytes that went (or would go) to the Trash: items with failures or skipped are left out. */
  claimed: number;
  /** Whether anything went to the Trash in a real run (the undo sentence is shown only then). */
  movedSomething: boolean;
}

export function summarizeReport(report: PrivacyCleanReport, rows: PrivacyTarget[]): ReportSummary {
  const byId = new Map(rows.map((r) => [r.id, r]));
  const lines = report.items.map((item) => ({
    id: item.id,
    row: byId.get(item.id),
    files: item.paths.length,
    skippedRunning: item.skipped_running,
    errors: item.errors.length,
    bytes: item.bytes,
    failed: item.skipped_running || item.errors.length > 0,
  }));
  const claimed = lines.filter((l) => !l.failed).reduce((sum, l) => sum + l.bytes, 0);
  const movedSomething = !report.dry_run && report.items.some((item) => item.trashed.length > 0);
  return { lines, claimed, movedSomething };
}

/**
 * What stayed after a real run: each path the Trash refused, with the kind of refusal the
 * engine gave for it, and each item skipped because its app runs.
 */
export function privacyOutcome(
  report: PrivacyCleanReport,
  summary: ReportSummary,
  texts: { running: (app: string) => string; stayed: string },
): RemovalOutcome {
  const failures: RemovalFailure[] = [];
  for (const line of summary.lines) {
    const item = report.items.find((i) => i.id === line.id);
    if (!item) continue;
    if (item.skipped_running) failures.push({ path: null, reason: texts.running(line.row?.app_name ?? line.id) });
    failures.push(...stayedFailures(item.errors, texts.stayed, item.error_reasons));
  }
  return removalOutcome(summary.movedSomething ? 1 : 0, failures, report.dry_run);
}
