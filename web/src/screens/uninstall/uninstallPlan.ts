// The uninstall screen's rules, kept apart from the components: what comes ticked, what a
// run sends, what the confirmation lists as risky, and which leftover groups count as old.
import { errorText } from "../../api/errors";
import type { InstalledApp, LeftoverItem, OrphanGroup, UninstallReport } from "../../api/types";
import { translate } from "../../i18n";
import { errorFailure, failureOf, leftoverSafety, orphanGroupSafety, reportFailures, type RemovalFailure } from "../../lib";
import { formatBytesRead } from "../../lib/format";

export type UninstallTab = "apps" | "orphans" | "updates";
export type UninstallMode = "uninstall" | "reset";
export const TAB_KEY = "nimbra.uninstallTab";
export const APP_KIND = "Aplicativo";

/** The tab named in session storage (read once and removed), else "apps". */
export function takeStoredTab(storage: Storage | undefined): UninstallTab {
  try {
    const value = storage?.getItem(TAB_KEY) ?? null;
    storage?.removeItem(TAB_KEY);
    return value === "orphans" || value === "updates" ? value : "apps";
  } catch {
    return "apps";
  }
}

/** The paths that start unticked: every item that is not a safe default, and every leftover not read whole. */
export function initialUnticked(plan: UninstallReport): string[] {
  return plan.items
    .filter((i) => !i.default_selected || leftoverSafety(i.kind) !== "safe" || leftoverNotRead(plan, i))
    .map((i) => i.path);
}

/** A leftover (not the app itself) whose insides could not all be read: what it holds is not known. */
export function leftoverNotRead(plan: UninstallReport | null, item: LeftoverItem): boolean {
  return item.size_unread === true && !(plan !== null && item.kind === APP_KIND && item.path === plan.app.path);
}

export function selectedItems(plan: UninstallReport | null, unticked: readonly string[], mode: UninstallMode): LeftoverItem[] {
  if (!plan) return [];
  const off = new Set(unticked);
  return plan.items.filter((i) => !off.has(i.path) && !(mode === "reset" && i.kind === APP_KIND));
}

export function riskyItems(selected: LeftoverItem[]): LeftoverItem[] {
  return selected.filter((i) => leftoverSafety(i.kind) !== "safe");
}

/** Whether the plan's size of an item counts only what could be read (the app's own bundle). */
export function itemSizeUnread(plan: UninstallReport | null, item: LeftoverItem): boolean {
  if (item.size_unread === true) return true;
  return plan !== null && item.kind === APP_KIND && item.path === plan.app.path && plan.app.size_unread === true;
}

/** An item's size as the plan shows it: none for a leftover not read, "at least" for one read in part. */
export function planItemSize(plan: UninstallReport | null, item: LeftoverItem): string {
  if (leftoverNotRead(plan, item)) return translate("uninstall.leftoverNotRead");
  return formatBytesRead(item.size_bytes, itemSizeUnread(plan, item));
}

export const totalBytes = (items: { size_bytes: number }[]) => items.reduce((sum, i) => sum + i.size_bytes, 0);

export function filterApps(apps: InstalledApp[], query: string): InstalledApp[] {
  const q = query.toLowerCase();
  return apps.filter((a) => `${a.name} ${a.bundle_id ?? ""}`.toLowerCase().includes(q));
}

export interface RunRequest {
  path: string;
  skipPaths: string[];
  keepApp: boolean;
  removeFromDock: boolean;
  removeLoginItem: boolean;
}

/** The real run's arguments: unticked paths in the order they were unticked. */
export function runRequest(
  app: InstalledApp,
  plan: UninstallReport,
  unticked: readonly string[],
  mode: UninstallMode,
  dockOption: boolean,
  loginOption: boolean,
): RunRequest {
  const reset = mode === "reset";
  const skipPaths = [...unticked];
  if (reset && !skipPaths.includes(app.path)) skipPaths.push(app.path);
  return {
    path: app.path,
    skipPaths,
    keepApp: reset,
    removeFromDock: !reset && dockOption && plan.extras.in_dock,
    removeLoginItem: !reset && loginOption,
  };
}

export function uninstallBlocked(plan: UninstallReport, selected: LeftoverItem[], unticked: readonly string[]): boolean {
  const bundle = plan.items.find((i) => i.kind === APP_KIND);
  return plan.app_running || selected.length === 0 || (bundle !== undefined && unticked.includes(bundle.path));
}

/** The result shown after a failed run: the plan with nothing moved and the one error. */
/** A run's report; one that failed as a whole keeps its failure as it came, to be worded when shown. */
export type UninstallRun = UninstallReport & { failure?: unknown };

export function failedResult(plan: UninstallReport, error: unknown): UninstallRun {
  return { ...plan, dry_run: false, trashed: [], total_bytes: 0, errors: [errorText(error)], error_reasons: [], failure: error };
}

/** What stayed after a run: its report's failures, or the one failure of a run that failed as a whole. */
export function runFailures(report: UninstallRun): RemovalFailure[] {
  return report.failure !== undefined ? [errorFailure(report.failure)] : reportFailures(report);
}

/** Groups that are old, hold no user data and are safe: what "check old ones" selects. */
export function oldOrphanGroupIds(groups: OrphanGroup[]): string[] {
  return groups
    .filter((g) => !g.recently_used && !g.may_contain_user_data && orphanGroupSafety(g) === "safe")
    .map((g) => g.bundle_id);
}

export function selectedOrphanPaths(groups: OrphanGroup[], selected: ReadonlySet<string>): string[] {
  return groups.filter((g) => selected.has(g.bundle_id)).flatMap((g) => g.items.map((i) => i.path));
}

/** The group's distinct kind labels in first-seen order. */
export function distinctKinds(group: OrphanGroup): string[] {
  return [...new Set(group.items.map((i) => i.kind))];
}

/**
 * The ticked items a run left untouched because the application itself could not move:
 * the run stops at the bundle, so what came after it was never tried.
 */
export function leftForTheApp(report: UninstallReport): LeftoverItem[] {
  if (report.dry_run || report.keep_app) return [];
  const appPath = report.app.path;
  if (report.trashed.includes(appPath)) return [];
  const failed = new Set(report.errors.map((text) => failureOf(text).path));
  if (!failed.has(appPath)) return [];
  const moved = new Set(report.trashed);
  return report.items.filter((i) => i.path !== appPath && !moved.has(i.path) && !failed.has(i.path));
}

export interface Freshness {
  isLoading: boolean;
  isStale: boolean;
  lastUpdated: number | null;
}

/**
 * The header's figure for the page's lists (the applications and the leftovers): the time
 * of the latest reload of either, loading while either loads.
 */
export function headerFreshness(apps: Freshness, leftovers: { isLoading: boolean; lastUpdated: number | null }): Freshness {
  const appsTime = apps.lastUpdated ?? 0;
  const leftoversTime = leftovers.lastUpdated ?? 0;
  const newest = Math.max(appsTime, leftoversTime);
  return {
    isLoading: apps.isLoading || leftovers.isLoading,
    isStale: apps.isStale && appsTime >= leftoversTime,
    lastUpdated: newest > 0 ? newest : null,
  };
}
