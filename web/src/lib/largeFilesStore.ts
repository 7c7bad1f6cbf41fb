// The list of large files held by the interface (the large-files screen, the home screen
// and the assistant read it): searches through one job per query and keeps results
// in a cache that goes stale after five minutes.
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";
import { withTimeout } from "../api/errors";
import type { LargeFile, ReadList, TrashFilesReport } from "../api/types";
import { translate } from "../i18n";
import { jobManager } from "./jobManager";
import { ScanCache } from "./scanCache";

export const MIB = 1_048_576;
const SEARCH_TIMEOUT_MS = 120_000;
const SEARCH_LABEL = "Arquivos Grandes";

export interface LargeFilesQuery {
  roots: string[];
  minSizeMb: number;
  minAgeDays?: number;
}

export interface LargeFilesState {
  roots: string[];
  minSizeMb: number;
  minAgeDays?: number;
  files: LargeFile[] | null;
  /** What the search that gave `files` could not read: the list may be short by it. */
  notRead: string[];
  isLoading: boolean;
  isStale: boolean;
  lastUpdated: number | null;
  /** The last scan's failure, kept as it came so its text is written when shown. */
  error: unknown;
  progressHint: string | null;
  report: TrashFilesReport | null;
}

interface CachedFiles {
  files: LargeFile[];
  notRead: string[];
  params: LargeFilesQuery;
}

export const DEFAULT_LARGE_ROOTS = ["Downloads", "Desktop", "Documents", "Movies", "Pictures"];

/** A root as sent: names without "~" or "/" are taken from the home folder. */
export const homeRelative = (root: string): string => (root.startsWith("~") || root.startsWith("/") ? root : `~/${root}`);

export function largeFilesKey(q: LargeFilesQuery): string {
  return `large-files:${q.roots.join("|")}:${q.minSizeMb}:${q.minAgeDays ?? ""}`;
}

function initialState(): LargeFilesState {
  return {
    roots: [...DEFAULT_LARGE_ROOTS],
    minSizeMb: 50,
    minAgeDays: undefined,
    files: null,
    notRead: [],
    isLoading: false,
    isStale: false,
    lastUpdated: null,
    error: null,
    progressHint: null,
    report: null,
  };
}

export function createLargeFilesStore() {
  const cache = new ScanCache();
  const store = createStore<LargeFilesState>()(() => initialState());
  const { getState: get, setState: set } = store;

  const query = (): LargeFilesQuery => {
    const { roots, minSizeMb, minAgeDays } = get();
    return { roots: roots.map((r) => r.trim()).filter((r) => r !== ""), minSizeMb, minAgeDays };
  };

  async function scan(force = false): Promise<void> {
    const q = query();
    const key = largeFilesKey(q);
    if (!force) {
      const hit = cache.get<CachedFiles>(key);
      if (hit) {
        set({ files: hit.data.files, notRead: hit.data.notRead, isStale: hit.isStale, lastUpdated: hit.timestamp, isLoading: false, error: null });
        if (hit.isStale && !get().isLoading) void scan(true);
        return;
      }
      if (get().isLoading) return;
    }
    set({ isLoading: true, error: null, report: null, progressHint: translate("large.progress") });
    try {
      const roots = q.roots.map(homeRelative);
      const found: ReadList<LargeFile> = await jobManager.run(`large-files:${key}`, {
        execute: () =>
          withTimeout(api.findLargeFiles(roots, q.minSizeMb * MIB, q.minAgeDays), SEARCH_TIMEOUT_MS, SEARCH_LABEL),
      });
      const files = [...found];
      const notRead = found.notRead ?? [];
      cache.set<CachedFiles>(key, { files, notRead, params: q });
      set({ files, notRead, isLoading: false, isStale: false, lastUpdated: Date.now(), error: null, progressHint: null });
    } catch (error) {
      // A search that failed leaves no list: the one found before is not what is there now,
      // and nothing may be moved from it. Nor is it kept to be shown again.
      cache.clear(key);
      set({ files: null, notRead: [], isLoading: false, error: error ?? new Error(), progressHint: null });
    }
  }

  async function trashSelected(paths: string[], dryRun: boolean): Promise<TrashFilesReport> {
    const result = await api.trashFiles(paths, dryRun);
    set({ report: result });
    if (!dryRun && result.trashed.length > 0) {
      const gone = new Set(result.trashed);
      set({ files: get().files?.filter((f) => !gone.has(f.path)) ?? null });
      cache.clear(largeFilesKey(query()));
    }
    return result;
  }

  function hydrateFromCache(): void {
    const hit = cache.get<CachedFiles>(largeFilesKey(query()));
    if (hit) set({ files: hit.data.files, notRead: hit.data.notRead, isStale: hit.isStale, lastUpdated: hit.timestamp, isLoading: false, error: null });
  }

  return Object.assign(store, {
    setRoots: (roots: string[]) => set({ roots }),
    setMinSizeMb: (n: number) => set({ minSizeMb: Math.max(1, Number.isFinite(n) ? n : 1) }),
    setMinAgeDays: (n: number | undefined) => set({ minAgeDays: n }),
    clearReport: () => set({ report: null }),
    clearError: () => set({ error: null }),
    hydrateFromCache,
    scan,
    trashSelected,
    reset: () => {
      cache.clear();
      set(initialState());
    },
  });
}

export type LargeFilesStore = ReturnType<typeof createLargeFilesStore>;
export const largeFilesStore = createLargeFilesStore();
