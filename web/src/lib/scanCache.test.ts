import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ScanCache } from "./scanCache";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => vi.useRealTimers());

describe("ScanCache", () => {
  it.each([
    [0, "fresh"],
    [300_000, "fresh"],
    [301_000, "stale"],
    [1_800_000, "stale"],
    [1_801_000, "gone"],
  ])("an entry read %i ms after it was stored is %s", (age, state) => {
    const cache = new ScanCache();
    cache.set("k", { n: 1 });
    vi.advanceTimersByTime(age);
    const entry = cache.get<{ n: number }>("k");
    if (state === "gone") {
      expect(entry).toBeNull();
      expect(cache.has("k")).toBe(false);
      expect(cache.getAge("k")).toBeNull();
    } else {
      expect(entry).toMatchObject({ data: { n: 1 }, timestamp: 1_700_000_000_000, isStale: state === "stale" });
      expect(cache.getAge("k")).toBe(age);
    }
  });

  it("marks a copy stale and keeps the stored entry as it was", () => {
    const cache = new ScanCache(1000, 5000);
    cache.set("k", 1);
    vi.setSystemTime(1_700_000_002_000);
    expect(cache.get("k")?.isStale).toBe(true);
    vi.setSystemTime(1_700_000_000_500);
    expect(cache.get("k")?.isStale).toBe(false);
  });

  it("getAge does not expire entries; clear drops one key or all", () => {
    const cache = new ScanCache(10, 20);
    cache.set("a", 1);
    cache.set("b", 2);
    vi.advanceTimersByTime(50);
    expect(cache.getAge("a")).toBe(50);
    expect(cache.get("a")).toBeNull();
    cache.set("a", 1);
    cache.clear("a");
    expect(cache.get("b")).toBeNull();
    cache.set("c", 3);
    cache.clear();
    expect(cache.has("c")).toBe(false);
  });
});
