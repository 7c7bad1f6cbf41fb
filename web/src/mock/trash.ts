// Trash bin, undo history and picked files in browser mode.
import type {
  EmptyTrashReport,
  RestoreReport,
  TrashBinItem,
  TrashBinListing,
  TrashFilesReport,
  TrashHistory,
  TrashSession,
  TrashedEntry,
} from "../api/types";
import { sampleDuplicates, sampleLargeFiles, sampleSimilarPhotos } from "./analysis";
import { GiB, HOME, MiB, daysAgo, flag, lastComponent, mock, nowSecs } from "./state";

const trashPath = (name: string) => `${HOME}/.Trash/${name}`;

function initialHistory(): TrashSession[] {
  const now = nowSecs();
  return [
    {
      id: "1700000300000",
      ts: now - 3 * 3600,
      source: "uninstall",
      bytes: 874 * MiB,
      entries: [
        { original: "/Applications/Figma.app", trashed: trashPath("Figma.app"), restored: false },
        {
          original: `${HOME}/Library/Application Support/Figma`,
          trashed: trashPath("Figma"),
          restored: false,
        },
        { original: `${HOME}/Library/Caches/com.figma.Desktop`, trashed: trashPath("com.figma.Desktop"), restored: false },
      ],
    },
    {
      id: "1700000200000",
      ts: now - 26 * 3600,
      source: "clean",
      bytes: Math.round(3.6 * GiB),
      entries: [
        {
          original: `${HOME}/Library/Caches/com.spotify.client`,
          trashed: trashPath("com.spotify.client"),
          restored: true,
        },
        {
          original: `${HOME}/Library/Logs/DiagnosticReports`,
          trashed: trashPath("DiagnosticReports"),
          restored: false,
        },
      ],
    },
  ];
}

function initialLoose(): TrashBinItem[] {
  return [
    {
      path: trashPath("Install macOS Sequoia.dmg"),
      name: "Install macOS Sequoia.dmg",
      size_bytes: Math.round(3.1 * GiB),
      is_dir: false,
      moved_secs: daysAgo(9),
      location: "home",
      origin: null,
      session_id: null,
      restorable: false,
    },
    {
      path: trashPath("Captura de Tela 2024-05-02.png"),
      name: "Captura de Tela 2024-05-02.png",
      size_bytes: Math.round(2.4 * MiB),
      is_dir: false,
      moved_secs: daysAgo(2),
      location: "home",
      origin: null,
      session_id: null,
      restorable: false,
    },
    {
      path: "/Volumes/Backup/.Trashes/501/Fotos antigas",
      name: "Fotos antigas",
      size_bytes: 640 * MiB,
      is_dir: true,
      moved_secs: null,
      location: "Backup",
      origin: null,
      session_id: null,
      restorable: false,
    },
  ];
}

let sessions: TrashSession[] = initialHistory();
let lastFilesBytes = 0;
let loose: TrashBinItem[] = initialLoose();

/** Back to the state of a fresh page (tests). */
export function resetMockTrash(): void {
  sessions = initialHistory();
  loose = initialLoose();
}

/**
 * "nimbra.mock.trashNotRestorable" names a Trash item a restore refuses (a link now stands
 * on its way back): listed with its origin but not restorable, and never put back.
 */
function refusedByRestore(trashed: string | null): boolean {
  const name = flag("nimbra.mock.trashNotRestorable");
  return !!name && trashed !== null && lastComponent(trashed) === name;
}

/**
 * "nimbra.mock.trashUnchecked" names a Trash item whose check could not read the folder it
 * came from: whether it can go back is unknown (the path that failed is that folder).
 */
function uncheckedAt(entry: TrashedEntry): string | null {
  const name = flag("nimbra.mock.trashUnchecked");
  if (!name || entry.restored || entry.trashed === null || lastComponent(entry.trashed) !== name) return null;
  return entry.original.replace(/\/[^/]*$/, "") || "/";
}

/** "nimbra.mock.trashHistoryUnreadable" = "1": the stored history is damaged and answers none of its sessions. */
export function trashHistory(): TrashHistory {
  if (flag("nimbra.mock.trashHistoryFails") === "1") throw new Error("trash-history.json: unreadable (sample)");
  if (flag("nimbra.mock.trashHistoryUnreadable") === "1") return { sessions: [], home: HOME, unreadable: true };
  const answer = structuredClone(sessions);
  for (const session of answer)
    for (const entry of session.entries) {
      entry.in_trash = !entry.restored && entry.trashed !== null;
      entry.restorable = entry.in_trash && !refusedByRestore(entry.trashed);
      // Why not, as the host says it: a link on the way back, or gone from the Trash.
      if (!entry.restored && !entry.restorable) {
        entry.restore_reason = entry.trashed === null ? "unknown" : "failed";
        if (entry.trashed !== null) entry.restore_cause = { kind: "link" };
      }
      const failedAt = uncheckedAt(entry);
      if (failedAt) Object.assign(entry, { in_trash: null, restorable: false, restore_reason: "failed", restore_cause: { kind: "permission" }, restore_failed_at: failedAt });
    }
  return { sessions: answer, home: HOME, unreadable: false };
}

interface MovedResult {
  trashed?: unknown;
  items?: { trashed?: unknown; path?: unknown; to_trash?: unknown }[];
  trashed_bytes?: unknown;
  total_bytes?: unknown;
}

function movedPaths(result: MovedResult): string[] {
  if (Array.isArray(result.trashed)) return result.trashed.filter((p): p is string => typeof p === "string");
  const paths: string[] = [];
  for (const item of Array.isArray(result.items) ? result.items : []) {
    if (Array.isArray(item.trashed)) {
      paths.push(...item.trashed.filter((p): p is string => typeof p === "string"));
    } else if (item.to_trash !== false && typeof item.path === "string") {
      paths.push(item.path);
    }
  }
  return paths;
}

export function recordMockTrashSession(source: string, result: unknown): void {
  if (!result || typeof result !== "object") return;
  const r = result as MovedResult;
  const paths = movedPaths(r);
  if (paths.length === 0) return;
  const ms = Date.now();
  const bytes =
    typeof r.trashed_bytes === "number"
      ? r.trashed_bytes
      : typeof r.total_bytes === "number"
        ? r.total_bytes
        : source === "files"
          ? lastFilesBytes
          : 0;
  sessions.unshift({
    id: String(ms),
    ts: Math.floor(ms / 1000),
    source,
    bytes,
    entries: paths.map((original) => ({
      original,
      trashed: `${HOME}/.Trash/${lastComponent(original) || "item"}`,
      restored: false,
    })),
  });
  sessions = sessions.slice(0, 20);
}

function itemSize(name: string): number {
  if (name.endsWith(".app")) return 612 * MiB;
  if (name === "Figma") return 180 * MiB;
  return 82 * MiB;
}

function listedItems(): TrashBinItem[] {
  const items: TrashBinItem[] = [];
  for (const session of sessions) {
    for (const entry of session.entries) {
      if (entry.restored || !entry.trashed) continue;
      const name = lastComponent(entry.trashed);
      items.push({
        path: entry.trashed,
        name,
        size_bytes: itemSize(name),
        is_dir: !name.includes(".") || name.endsWith(".app"),
        moved_secs: session.ts,
        location: "home",
        origin: entry.original,
        session_id: session.id,
        restorable: !refusedByRestore(entry.trashed) && !uncheckedAt(entry),
        ...(uncheckedAt(entry) ? { restore_failed_at: uncheckedAt(entry)! } : {}),
      });
    }
  }
  items.push(...loose.map((item) => ({ ...item })));
  return items.sort((a, b) => b.size_bytes - a.size_bytes);
}

export function scanTrashBin(): TrashBinListing {
  if (flag("nimbra.mock.trashBlocked") === "1") return { items: [], total_bytes: 0, count: 0, blocked: true };
  // "nimbra.mock.trashUnread": a file stands where the home Trash should be.
  if (flag("nimbra.mock.trashUnread") === "1")
    return {
      items: [],
      total_bytes: 0,
      count: 0,
      blocked: false,
      unread: [{ path: "/Users/ana/.Trash", location: "home", detail: "Not a directory (os error 20)" }],
    };
  const items = listedItems();
  // "nimbra.mock.trashSizeUnread": something inside the largest item could not be read.
  if (flag("nimbra.mock.trashSizeUnread") === "1" && items[0]) items[0] = { ...items[0], size_unread: true };
  const listing: TrashBinListing = { items, total_bytes: items.reduce((s, i) => s + i.size_bytes, 0), count: items.length, blocked: false };
  // "nimbra.mock.trashHistoryUnreadable": without the history no item has an origin.
  if (flag("nimbra.mock.trashHistoryUnreadable") === "1") {
    listing.items = items.map((item) => ({ ...item, origin: null, session_id: null, restorable: false }));
    listing.history_unread = `${HOME}/Library/Application Support/Nimbra Pro/trash-history.json`;
  }
  return listing;
}

/** "nimbra.mock.emptyTrashFails" names an item of the Trash that cannot be deleted (in use). */
export function emptyTrashBin(paths: string[] | null, dryRun: boolean): EmptyTrashReport {
  const wanted = paths ? new Set(paths) : null;
  const busy = flag("nimbra.mock.emptyTrashFails");
  const stuck = listedItems().filter((item) => (!wanted || wanted.has(item.path)) && busy !== null && busy !== "" && item.name === busy);
  // By path: each listing is a fresh copy of the items.
  const stuckPaths = new Set(stuck.map((item) => item.path));
  const chosen = listedItems().filter((item) => (!wanted || wanted.has(item.path)) && !stuckPaths.has(item.path));
  const removed = chosen.map((item) => item.path);
  const bytes = chosen.reduce((s, i) => s + i.size_bytes, 0);
  if (!dryRun) {
    const gone = new Set(removed);
    mock.freedBytes += bytes;
    loose = loose.filter((item) => !gone.has(item.path));
    for (const session of sessions) {
      for (const entry of session.entries) {
        if (entry.trashed && gone.has(entry.trashed)) entry.trashed = null;
      }
    }
  }
  return {
    dry_run: dryRun,
    removed,
    bytes,
    errors: stuck.map((item) => `${item.path}: Device or resource busy (os error 16)`),
    error_reasons: stuck.map(() => ({ kind: "in_use" as const })),
    blocked: false,
  };
}

// What a restore puts back is found again by the sample scans.
function broughtBack(original: string): void {
  mock.trashedPaths.delete(original);
  mock.removedArtifacts.delete(original);
  mock.removedWorktrees.delete(original);
}

export function restoreTrashSession(id: string): RestoreReport {
  const session = sessions.find((s) => s.id === id);
  if (!session) throw new Error("session not found");
  const report: RestoreReport = { restored: [], skipped: [] };
  for (const entry of session.entries) {
    if (entry.restored) {
      report.skipped.push({ original: entry.original, trashed: entry.trashed, reason: "already_restored" });
    } else if (refusedByRestore(entry.trashed)) {
      report.skipped.push({ original: entry.original, trashed: entry.trashed, reason: "failed", cause: { kind: "link" } });
    } else {
      entry.restored = true;
      report.restored.push(entry.original);
      broughtBack(entry.original);
    }
  }
  return report;
}

export function restoreTrashItems(paths: string[]): RestoreReport {
  const report: RestoreReport = { restored: [], skipped: [] };
  for (const path of paths) {
    const entry = sessions.flatMap((s) => s.entries).find((e) => !e.restored && e.trashed === path);
    if (entry && refusedByRestore(entry.trashed)) {
      report.skipped.push({ original: entry.original, trashed: entry.trashed, reason: "failed", cause: { kind: "link" } });
    } else if (entry) {
      entry.restored = true;
      report.restored.push(entry.original);
      broughtBack(entry.original);
    } else {
      report.skipped.push({ original: "", trashed: path, reason: "unknown" });
    }
  }
  return report;
}

/** "nimbra.mock.trashFilesFails" names a last component that the Trash refuses. */
export function trashFiles(paths: string[]): TrashFilesReport {
  const refused = flag("nimbra.mock.trashFilesFails");
  const fails = (p: string) => refused !== null && refused !== "" && p.endsWith(`/${refused}`);
  const trashed = paths.filter((p) => !fails(p));
  // The session's figure, as the engine measures what moved.
  const sizes = new Map<string, number>();
  for (const f of sampleLargeFiles()) sizes.set(f.path, f.size_bytes);
  for (const g of sampleDuplicates()) for (const p of g.paths) sizes.set(p, g.size_bytes);
  for (const g of sampleSimilarPhotos().groups) for (const p of g.photos) sizes.set(p.path, p.size_bytes);
  lastFilesBytes = trashed.reduce((sum, p) => sum + (sizes.get(p) ?? 0), 0);
  for (const path of trashed) mock.trashedPaths.add(path);
  const refusedPaths = paths.filter(fails);
  return {
    trashed,
    errors: refusedPaths.map((p) => `${p}: trashItemAtURL failed: Operation not permitted`),
    error_reasons: refusedPaths.map(() => ({ kind: "permission" as const })),
  };
}
