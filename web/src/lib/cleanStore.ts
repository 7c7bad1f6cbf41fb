// The clean item store: the last cache scan, shared by the clean and home screens, and
// the last clean report. Concurrent loads share one back-end scan; the reload after a
// real clean waits for a scan already running and then starts its own, so figures
// measured before the clean are never kept as fresh.
import { createStore, type StoreApi } from "zustand/vanilla";
import { api } from "../api/api";
import type { CleanReport, TargetScan, Whitelist } from "../api/types";
import { rowsFromScan, type CleanRow } from "./cleanRows";
import { JOB_POLL_MS, jobManager, type JobManager } from "./jobManager";
import { ScanCache } from "./scanCache";
import { getWhitelistForClean, readWhitelist, type WhitelistRead } from "./whitelist";

export const CLEAN_ITEMS_KEY = "clean-items";
export const SCAN_CACHES_JOB = "scan-caches";

export interface CleanBackend {
  /** The whitelist for a scan: an unreadable list is scanned as empty, its failure kept. */
  scanWhitelist: () => Promise<WhitelistRead>;
  /** The whitelist for a clean: rejects when it cannot be read. */
  cleanWhitelist: () => Promise<Whitelist>;
  scan: (wl: Whitelist) => Promise<TargetScan[]>;
  clean: (ids: string[], dryRun: boolean, wl: Whitelist) => Promise<CleanReport>;
  deletePermanently: (ids: string[], paths: string[], wl: Whitelist) => Promise<CleanReport>;
}

export interface CleanStoreState {
  items: TargetScan[] | null;
  isLoading: boolean;
  isStale: boolean;
  lastUpdated: number | null;
  error: unknown;
  /**
   * Why the whitelist could not be read for the last scan, or null when it was: the items
   * then include what it protects, and nothing may be chosen for the user.
   */
  whitelistError: unknown;
  report: CleanReport | null;
  /**
   * The rows of the report's items as they were when its action began: a rescan after a
   * real run no longer lists what was emptied, and the report still names it.
   */
  reportRows: ReadonlyMap<string, CleanRow>;
  loadItems: (force?: boolean) => Promise<void>;
  /** After something outside this store removed files: waits for a running scan, then scans anew. */
  reloadAfterClean: () => Promise<void>;
  cleanSelected: (ids: string[], dryRun: boolean) => Promise<CleanReport>;
  deletePermanently: (ids: string[], paths: string[]) => Promise<CleanReport>;
  clearReport: () => void;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function createCleanStore(
  backend: CleanBackend,
  cache: ScanCache = new ScanCache(),
  jobs: JobManager = jobManager,
): StoreApi<CleanStoreState> {
  return createStore<CleanStoreState>()((set, get) => {
    const scanNow = async (fresh: boolean): Promise<void> => {
      set({ isLoading: true, error: null });
      try {
        if (fresh) {
          // Joining a scan that started before the clean would store old figures.
          while (jobs.getJob(SCAN_CACHES_JOB)?.status === "running") await sleep(JOB_POLL_MS);
        }
        const { items, whitelistError } = await jobs.run(SCAN_CACHES_JOB, {
          execute: async () => {
            const read = await backend.scanWhitelist();
            return { items: await backend.scan(read.wl), whitelistError: read.error };
          },
        });
        cache.set(CLEAN_ITEMS_KEY, items);
        set({ items, whitelistError, isLoading: false, isStale: false, lastUpdated: Date.now(), error: null });
      } catch (error) {
        // A scan that failed leaves no items: those of an earlier scan (or of the one before
        // a clean) are not what is there now, and nothing may be chosen from them. Nor are
        // they kept to be shown again: the next load scans.
        cache.clear(CLEAN_ITEMS_KEY);
        set({ items: null, isLoading: false, error });
      }
    };

    const loadItems = async (force = false): Promise<void> => {
      if (!force) {
        const hit = cache.get<TargetScan[]>(CLEAN_ITEMS_KEY);
        if (hit) {
          const running = get().isLoading;
          set({ items: hit.data, isStale: hit.isStale, lastUpdated: hit.timestamp, isLoading: running });
          if (hit.isStale && !running) void loadItems(true);
          return;
        }
        if (get().isLoading) return;
      }
      await scanNow(false);
    };

    // The rows the action takes, read before it starts; rows already named by the last
    // report (what a permanent deletion takes again) keep their names.
    const rowsOf = (ids: readonly string[]): ReadonlyMap<string, CleanRow> => {
      const known = new Map(get().reportRows);
      for (const row of rowsFromScan(get().items ?? [])) known.set(row.id, row);
      return new Map(ids.flatMap((id) => (known.has(id) ? [[id, known.get(id)!] as const] : [])));
    };

    const afterRealRun = async () => {
      cache.clear(CLEAN_ITEMS_KEY);
      await scanNow(true);
    };

    return {
      items: null,
      isLoading: false,
      isStale: false,
      lastUpdated: null,
      error: null,
      whitelistError: null,
      report: null,
      reportRows: new Map(),
      loadItems,
      reloadAfterClean: afterRealRun,
      cleanSelected: async (ids, dryRun) => {
        const rows = rowsOf(ids);
        const wl = await backend.cleanWhitelist();
        const report = await backend.clean(ids, dryRun, wl);
        set({ report, reportRows: rows });
        if (!dryRun) await afterRealRun();
        return report;
      },
      deletePermanently: async (ids, paths) => {
        const rows = rowsOf(ids);
        const wl = await backend.cleanWhitelist();
        const report = await backend.deletePermanently(ids, paths, wl);
        set({ report, reportRows: rows });
        await afterRealRun();
        return report;
      },
      clearReport: () => set({ report: null, reportRows: new Map() }),
    };
  });
}

/** Where the scan answer is kept between screens. */
export const cleanItemsCache = new ScanCache();

export const cleanStore = createCleanStore({
  scanWhitelist: readWhitelist,
  cleanWhitelist: getWhitelistForClean,
  scan: (wl) => api.scanCachesWithWhitelist(wl),
  clean: (ids, dryRun, wl) => api.cleanSelectedWithWhitelist(ids, dryRun, wl),
  deletePermanently: (ids, paths, wl) => api.cleanDeletePermanently(ids, paths, wl),
}, cleanItemsCache);
