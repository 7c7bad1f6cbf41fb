// A store over one fetch: answers from memory while fresh, refreshes in the background
// once stale, keeps one request in flight and never rejects.
import { createStore, type StoreApi } from "zustand/vanilla";

export interface CachedLoaderState<T> {
  data: T | null;
  error: unknown;
  isLoading: boolean;
  lastUpdated: number | null;
  load: (force?: boolean) => Promise<T | null>;
  /** A new fetch that starts only once the one in flight (begun before a change) is done. */
  reload: () => Promise<T | null>;
  set: (data: T) => void;
  reset: () => void;
}

export function createCachedLoader<T>(
  fetch: () => Promise<T>,
  options: { staleMs?: number } = {},
): StoreApi<CachedLoaderState<T>> {
  const staleMs = options.staleMs ?? 300_000;
  let inFlight: Promise<T | null> | null = null;

  return createStore<CachedLoaderState<T>>()((setState, get) => ({
    data: null,
    error: null,
    isLoading: false,
    lastUpdated: null,
    load: (force = false) => {
      const { data, lastUpdated } = get();
      const fresh = data !== null && lastUpdated !== null && Date.now() - lastUpdated < staleMs;
      if (!force && fresh) return Promise.resolve(data);
      if (inFlight) return inFlight;
      setState({ isLoading: true, error: null });
      const request: Promise<T | null> = Promise.resolve()
        .then(fetch)
        .then(
          (result) => {
            setState({ data: result, isLoading: false, lastUpdated: Date.now() });
            return result;
          },
          (error: unknown) => {
            setState({ error, isLoading: false });
            return get().data;
          },
        )
        .finally(() => {
          if (inFlight === request) inFlight = null;
        });
      inFlight = request;
      if (!force && data !== null) return Promise.resolve(data);
      return request;
    },
    reload: async () => {
      while (inFlight) await inFlight;
      return get().load(true);
    },
    set: (data) => setState({ data, lastUpdated: Date.now(), error: null }),
    reset: () => setState({ data: null, error: null, isLoading: false, lastUpdated: null }),
  }));
}
