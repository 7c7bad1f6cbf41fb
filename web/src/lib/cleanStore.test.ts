import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CleanReport, TargetScan, Whitelist } from "../api/types";
import { CLEAN_ITEMS_KEY, createCleanStore, type CleanBackend } from "./cleanStore";
import { JobManager } from "./jobManager";
import { ScanCache } from "./scanCache";

const scanOf = (size: number): TargetScan[] => [
  {
    id: "npm_cache",
    label: "npm",
    description: "npm",
    rel_path: ".npm",
    category: "developer",
    risk: "low",
    default_selected: true,
    path: "/Users/a/.npm",
    exists: size > 0,
    size_bytes: size,
    entries: 1,
    nested_in: null,
    safety: "safe",
  },
];
const report = (dryRun: boolean): CleanReport => ({ dry_run: dryRun, total_bytes: 5, items: [], trashed_bytes: 5, permanent_bytes: 0 });
const WL: Whitelist = { excluded_target_ids: ["x"], excluded_rel_paths: [] };

let backend: { [K in keyof CleanBackend]: ReturnType<typeof vi.fn> };
let cache: ScanCache;
let size: number;

function make() {
  return createCleanStore(backend as unknown as CleanBackend, cache, new JobManager());
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  size = 100;
  cache = new ScanCache();
  backend = {
    scanWhitelist: vi.fn(async () => ({ wl: WL, error: null as unknown })),
    cleanWhitelist: vi.fn(async () => WL),
    scan: vi.fn(async () => scanOf(size)),
    clean: vi.fn(async (_ids: string[], dryRun: boolean) => report(dryRun)),
    deletePermanently: vi.fn(async () => report(false)),
  };
});
afterEach(() => vi.useRealTimers());

describe("loading", () => {
  // age of the cached entry in ms (null: none), back-end scans, shown stale
  const cases: [number | null, number, boolean][] = [
    [null, 1, false],
    [60_000, 0, false],
    [400_000, 1, false],
    [2_000_000, 1, false],
  ];
  it.each(cases)("a cached entry %s ms old: %i scans", async (age, scans, stale) => {
    if (age !== null) {
      cache.set(CLEAN_ITEMS_KEY, scanOf(7));
      vi.setSystemTime(Date.now() + age);
    }
    const store = make();
    const load = store.getState().loadItems();
    if (age !== null && age > 300_000 && age <= 1_800_000) {
      // Shown at once, marked stale, while the rescan runs.
      expect(store.getState()).toMatchObject({ isStale: true, items: scanOf(7) });
    }
    await load;
    await vi.waitFor(() => expect(store.getState().isLoading).toBe(false));
    expect(backend.scan).toHaveBeenCalledTimes(scans);
    expect(store.getState().isStale).toBe(stale);
    expect(store.getState().items).toEqual(scans ? scanOf(100) : scanOf(7));
  });

  it("scans with an empty whitelist when it cannot be read, keeps why until a scan reads it, and keeps no items on failure", async () => {
    const unread = { code: "io", message: "x", params: { detail: "Too many levels of symbolic links (os error 40)" } };
    backend.scanWhitelist.mockImplementation(async () => ({ wl: { excluded_target_ids: [], excluded_rel_paths: [] }, error: unread }));
    const store = make();
    await store.getState().loadItems();
    expect(backend.scan).toHaveBeenCalledWith({ excluded_target_ids: [], excluded_rel_paths: [] });
    expect(store.getState().whitelistError).toBe(unread);
    backend.scan.mockRejectedValueOnce({ code: "io", message: "x" });
    await store.getState().loadItems(true);
    // The items of the scan before are not what is there now: none are shown, nor kept to show again.
    expect(store.getState()).toMatchObject({ items: null, error: { code: "io" }, isLoading: false, whitelistError: unread });
    backend.scanWhitelist.mockImplementation(async () => ({ wl: WL, error: null }));
    const scans = backend.scan.mock.calls.length;
    await store.getState().loadItems();
    expect(backend.scan).toHaveBeenCalledTimes(scans + 1);
    expect(backend.scan).toHaveBeenLastCalledWith(WL);
    expect(store.getState().whitelistError).toBeNull();
  });

  it("shares one back-end scan between concurrent loads", async () => {
    const store = make();
    await Promise.all([store.getState().loadItems(true), store.getState().loadItems(true)]);
    expect(backend.scan).toHaveBeenCalledTimes(1);
  });
});

describe("cleaning", () => {
  it.each([
    [true, 1],
    [false, 2],
  ])("a clean with dry run %s stores its report; scans in all: %i", async (dryRun, scans) => {
    const store = make();
    await store.getState().loadItems();
    size = 0;
    const answer = await store.getState().cleanSelected(["npm_cache"], dryRun);
    expect(backend.clean).toHaveBeenCalledWith(["npm_cache"], dryRun, WL);
    expect(store.getState().report).toBe(answer);
    expect(backend.scan).toHaveBeenCalledTimes(scans);
    expect(store.getState().items).toEqual(dryRun ? scanOf(100) : scanOf(0));
  });

  it.each(["clean", "delete"])("a %s stops when the whitelist cannot be read", async (which) => {
    backend.cleanWhitelist.mockRejectedValue(new Error("unreadable"));
    const store = make();
    const run =
      which === "clean" ? store.getState().cleanSelected(["npm_cache"], false) : store.getState().deletePermanently(["a"], ["/p"]);
    await expect(run).rejects.toThrow("unreadable");
    expect(backend.clean).not.toHaveBeenCalled();
    expect(backend.deletePermanently).not.toHaveBeenCalled();
    expect(store.getState().report).toBeNull();
  });

  it("permanent deletion always rescans", async () => {
    const store = make();
    await store.getState().deletePermanently(["user_caches/a"], ["/p"]);
    expect(backend.deletePermanently).toHaveBeenCalledWith(["user_caches/a"], ["/p"], WL);
    expect(backend.scan).toHaveBeenCalledTimes(1);
  });

  it("the reload after a real clean does not take figures of a scan that started before it", async () => {
    let finishOld!: () => void;
    backend.scan.mockImplementationOnce(
      () => new Promise<TargetScan[]>((resolve) => (finishOld = () => resolve(scanOf(100)))),
    );
    const store = make();
    const before = store.getState().loadItems(true);
    await vi.waitFor(() => expect(backend.scan).toHaveBeenCalledTimes(1));
    size = 0;
    const clean = store.getState().cleanSelected(["npm_cache"], false);
    await vi.advanceTimersByTimeAsync(300);
    finishOld();
    await before;
    await clean;
    expect(backend.scan).toHaveBeenCalledTimes(2);
    expect(store.getState().items).toEqual(scanOf(0));
  });
});
