import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCachedLoader } from "./cachedLoader";
import { createCachedScanStore } from "./cachedScanStore";
import { JobManager } from "./jobManager";
import { ScanCache } from "./scanCache";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => vi.useRealTimers());

describe("createCachedLoader", () => {
  it("answers from memory while fresh, then serves old data while it refreshes", async () => {
    let n = 0;
    const fetch = vi.fn(async () => ++n);
    const store = createCachedLoader(fetch, { staleMs: 1000 });
    await expect(store.getState().load()).resolves.toBe(1);
    await expect(store.getState().load()).resolves.toBe(1);
    expect(fetch).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    const stale = store.getState().load();
    expect(store.getState().isLoading).toBe(true);
    await expect(stale).resolves.toBe(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({ data: 2, isLoading: false });
    await expect(store.getState().load(true)).resolves.toBe(3);
  });

  it("never rejects: a failure lands in error and the data stay", async () => {
    const fetch = vi.fn().mockResolvedValueOnce("a").mockRejectedValueOnce("down");
    const store = createCachedLoader<string>(fetch);
    await store.getState().load();
    await expect(store.getState().load(true)).resolves.toBe("a");
    expect(store.getState()).toMatchObject({ data: "a", error: "down", isLoading: false });
    store.getState().set("b");
    expect(store.getState()).toMatchObject({ data: "b", error: null });
    store.getState().reset();
    expect(store.getState()).toMatchObject({ data: null, lastUpdated: null });
  });

  it("shares the request in flight", async () => {
    const fetch = vi.fn(() => new Promise<number>((r) => setTimeout(() => r(5), 10)));
    const store = createCachedLoader(fetch);
    const a = store.getState().load(true);
    const b = store.getState().load();
    await vi.advanceTimersByTimeAsync(10);
    expect(await a).toBe(5);
    expect(await b).toBe(5);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("reload waits for the request in flight and then fetches anew", async () => {
    let n = 0;
    const fetch = vi.fn(() => new Promise<number>((r) => setTimeout(() => r(++n), 10)));
    const store = createCachedLoader(fetch);
    const before = store.getState().load(true);
    const after = store.getState().reload();
    await vi.advanceTimersByTimeAsync(10);
    expect(await before).toBe(1);
    await vi.advanceTimersByTimeAsync(10);
    expect(await after).toBe(2);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(store.getState().data).toBe(2);
  });
});

describe("createCachedScanStore", () => {
  function setup(fetch: () => Promise<string[]>) {
    const cache = new ScanCache();
    const jobs = new JobManager();
    const store = createCachedScanStore({ field: "items", cache, cacheKey: "clean-items", jobId: "scan-caches", fetch, jobs });
    return { cache, store };
  }

  it("scans once, then answers from the cache without a request", async () => {
    const fetch = vi.fn(async () => ["a"]);
    const { store } = setup(fetch);
    await store.getState().load();
    expect(store.getState()).toMatchObject({ items: ["a"], isLoading: false, isStale: false, lastUpdated: 1_700_000_000_000 });
    await store.getState().load();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("shows a stale hit at once and refreshes it in the background", async () => {
    let n = 0;
    const fetch = vi.fn(async () => [`scan ${++n}`]);
    const { store } = setup(fetch);
    await store.getState().load();
    vi.advanceTimersByTime(301_000);
    await store.getState().load();
    expect(store.getState().items).toEqual(["scan 1"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({ items: ["scan 2"], isStale: false, isLoading: false });
    vi.advanceTimersByTime(1_801_000);
    await store.getState().load();
    expect(fetch).toHaveBeenCalledTimes(3);
  });

  it("joins a running scan when forced, and keeps the data on failure", async () => {
    const fetch = vi.fn().mockResolvedValueOnce(["a"]).mockImplementationOnce(
      () => new Promise((_, reject) => setTimeout(() => reject(new Error("scan failed")), 50)),
    );
    const { store } = setup(fetch);
    await store.getState().load();
    const first = store.getState().load(true);
    const second = store.getState().load(true);
    await vi.advanceTimersByTimeAsync(150);
    await first;
    await second;
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(store.getState().items).toEqual(["a"]);
    expect(String(store.getState().error)).toContain("scan failed");
  });
});
