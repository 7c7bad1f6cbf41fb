// The shared store of one long scan: its result lives in a ScanCache, the back-end call
// runs under one job id, and a stale hit is shown at once while a refresh runs.
import { createStore, type StoreApi } from "zustand/vanilla";
import { jobManager, type JobManager } from "./jobManager";
import type { ScanCache } from "./scanCache";

export type CachedScanState<K extends string, T> = { [P in K]: T | null } & {
  isLoading: boolean;
  isStale: boolean;
  lastUpdated: number | null;
  error: unknown;
  load: (force?: boolean) => Promise<void>;
};

export interface CachedScanOptions<K extends string, T> {
  /** Name of the data field (`items`, `apps`, `files`...). */
  field: K;
  cache: ScanCache;
  cacheKey: string;
  jobId: string;
  fetch: (signal: AbortSignal) => Promise<T>;
  jobs?: JobManager;
}

export function createCachedScanStore<K extends string, T>(
  options: CachedScanOptions<K, T>,
): StoreApi<CachedScanState<K, T>> {
  const { field, cache, cacheKey, jobId, fetch } = options;
  const jobs = options.jobs ?? jobManager;
  type S = CachedScanState<K, T>;

  return createStore<S>()((set, get) => {
    const setData = (data: T | null, rest: Partial<S>) => set({ [field]: data, ...rest } as Partial<S>);

    const load = async (force = false): Promise<void> => {
      if (!force) {
        const hit = cache.get<T>(cacheKey);
        if (hit) {
          const loading = get().isLoading;
          setData(hit.data, { isStale: hit.isStale, lastUpdated: hit.timestamp, isLoading: false } as Partial<S>);
          if (hit.isStale && !loading) void load(true);
          return;
        }
        if (get().isLoading) return;
      }
      set({ isLoading: true, error: null } as Partial<S>);
      try {
        const result = await jobs.run(jobId, { execute: fetch });
        cache.set(cacheKey, result);
        setData(result, { isLoading: false, isStale: false, lastUpdated: Date.now(), error: null } as Partial<S>);
      } catch (error) {
        set({ isLoading: false, error } as Partial<S>);
      }
    };

    return {
      [field]: null,
      isLoading: false,
      isStale: false,
      lastUpdated: null,
      error: null,
      load,
    } as S;
  });
}
