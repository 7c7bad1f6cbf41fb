// What each assistant screen hands over and how it takes a selection back: pure rules,
// so a screen plugs in with a few lines and its own state. Every rule keeps only what
// the screen lists itself, and never selects more than the screen would on its own.
import type { DiskMapNode, DuplicateGroup, InstalledApp, LargeFile, OrphanGroup, StartupItem } from "../api";
import type { PackSource } from "./contextPack";
import { keepListed } from "./pathGuard";
import type { Selection } from "./useInlineAssistant";

// ---- clean ----

export interface CleanRowInput {
  id: string;
  path: string;
  size_bytes: number;
  safety: string;
  exists: boolean;
}

export function cleanPackItems<R extends CleanRowInput>(rows: readonly R[], labelOf: (row: R) => string): PackSource[] {
  return rows.map((row) => ({
    id: row.id,
    path: row.path,
    size_bytes: row.size_bytes,
    risk: row.safety === "safe" ? "low" : "medium",
    label: labelOf(row),
  }));
}

/**
 * The clean screen's new selection for what the assistant names, or null when nothing
 * was named (the selection stays). Only shown rows that exist and that the screen would
 * select on its own are kept, so the assistant never widens the screen's choice.
 */
export function cleanSelectionFor<R extends CleanRowInput>(
  rows: readonly R[],
  selection: Selection,
  isAutoSelectable: (row: R) => boolean,
): R[] | null {
  if (selection.ids.length === 0 && selection.paths.length === 0) return null;
  const named =
    selection.ids.length > 0
      ? rows.filter((row) => selection.ids.includes(row.id))
      : rows.filter((row) => selection.paths.includes(row.path));
  return named.filter((row) => row.exists && isAutoSelectable(row));
}

/** What the clean screen selects on its own: safe, nothing sensitive, its app not running. */
export function isAutoSelectableCleanRow(row: {
  safety: string;
  sensitive?: readonly string[] | null;
  running?: string | null;
  unread?: boolean;
}): boolean {
  return row.safety === "safe" && !(row.sensitive && row.sensitive.length > 0) && !row.running && !row.unread;
}

export const appliedOf = (rows: readonly { id: string; path: string }[]): Selection => ({
  ids: rows.map((row) => row.id),
  paths: rows.map((row) => row.path),
});

// ---- disk ----

export const DISK_PACK_LIMIT = 15;

export function diskPackItems(folder: DiskMapNode | null): PackSource[] {
  return (folder?.children ?? [])
    .filter((child) => child.size_bytes > 0 && child.path !== "__outros__")
    .sort((a, b) => b.size_bytes - a.size_bytes)
    .slice(0, DISK_PACK_LIMIT)
    .map((child) => ({ path: child.path, size_bytes: child.size_bytes, label: child.name }));
}

/** The path to pend for the Trash: the first named path the map shows, or null. */
export function diskPendingFor(selection: Selection, listedPaths: Iterable<string>): string | null {
  return keepListed(selection.paths, listedPaths)[0] ?? null;
}

// ---- duplicates ----

export function duplicatePackItems(groups: readonly DuplicateGroup[]): PackSource[] {
  return groups.flatMap((group) =>
    group.paths.map((path) => ({ path, size_bytes: group.size_bytes, id: `${group.hash}:${path}` })),
  );
}

/** The marked set for the named paths: listed ones only, and every group keeps one copy. */
export function duplicateMarksFor(groups: readonly DuplicateGroup[], paths: readonly string[]): string[] {
  const named = new Set(paths);
  const marked: string[] = [];
  for (const group of groups) {
    const copies = [...new Set(group.paths)];
    const inGroup = copies.filter((path) => named.has(path));
    const keepFirst = inGroup.length === copies.length;
    for (const path of inGroup) if (!(keepFirst && path === copies[0]) && !marked.includes(path)) marked.push(path);
  }
  return marked;
}

// ---- large files ----

export function largePackItems(files: readonly LargeFile[]): PackSource[] {
  return files.map((file) => ({ path: file.path, size_bytes: file.size_bytes, modified_secs: file.modified_secs }));
}

export function largeMarksFor(files: readonly LargeFile[], paths: readonly string[]): string[] {
  return keepListed(paths, files.map((file) => file.path));
}

// ---- startup ----

export function startupPackItems(items: readonly StartupItem[]): PackSource[] {
  return items.map((item) => ({ id: item.id, path: item.path, label: item.label }));
}

/** The listed ids named by id, or else by path. */
export function startupSelectionFor(items: readonly StartupItem[], selection: Selection): string[] {
  if (selection.ids.length > 0) return keepListed(selection.ids, items.map((item) => item.id));
  const named = new Set(selection.paths);
  return items.filter((item) => named.has(item.path)).map((item) => item.id);
}

/**
 * The item the card may propose turning off: a selected, listed launch agent that is on
 * and that the user manages; null when there is none ("select something first").
 */
export function startupProposalFor(items: readonly StartupItem[], selectedIds: Iterable<string>): StartupItem | null {
  const selected = new Set(selectedIds);
  return (
    items.find((item) => selected.has(item.id) && item.kind === "launch_agent" && item.enabled && !item.not_read && !item.managed_by_system) ??
    null
  );
}

// ---- uninstall ----

export function uninstallPackItems(apps: readonly InstalledApp[]): PackSource[] {
  return apps.map((app) => ({ id: app.path, path: app.path, size_bytes: app.size_bytes, label: app.name }));
}

/** The listed application the selection names (first path, else first id). */
export function uninstallAppFor<A extends { path: string }>(apps: readonly A[], selection: Selection): A | null {
  const wanted = selection.paths[0] ?? selection.ids[0];
  if (wanted === undefined) return null;
  return apps.find((app) => app.path === wanted) ?? null;
}

export interface UninstallConfirmState {
  tab: string;
  chosenPath: string | null;
  /** The path of the application whose dry-run plan is loaded, or null. */
  planPath: string | null;
  busy: boolean;
}

/** The dialog opens only on the applications tab, for the chosen app's loaded plan, when idle. */
export function uninstallCanConfirm(state: UninstallConfirmState): boolean {
  return state.tab === "apps" && !state.busy && state.chosenPath !== null && state.planPath === state.chosenPath;
}

export function orphanGroupItem(group: OrphanGroup): PackSource {
  return {
    id: group.bundle_id,
    path: group.items[0]?.path ?? group.bundle_id,
    size_bytes: group.total_bytes,
    modified_secs: group.last_modified_secs,
  };
}
