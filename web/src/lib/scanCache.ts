// Results of long scans kept in memory: fresh for a while, then served as stale while
// a refresh runs, then dropped.
//
//   const cache = new ScanCache();          // stale after 5 min, gone after 30 min
//   cache.set("clean-items", items);
//   cache.get("clean-items")?.isStale;

export interface CacheEntry<T = unknown> {
  data: T;
  timestamp: number;
  isStale: boolean;
}

export const DEFAULT_STALE_TTL = 300_000;
export const DEFAULT_MAX_TTL = 1_800_000;

export class ScanCache {
  private entries = new Map<string, CacheEntry>();

  constructor(
    readonly staleTTL = DEFAULT_STALE_TTL,
    readonly maxTTL = DEFAULT_MAX_TTL,
  ) {}

  set<T>(key: string, data: T): void {
    this.entries.set(key, { data, timestamp: Date.now(), isStale: false });
  }

  get<T = unknown>(key: string): CacheEntry<T> | null {
    const entry = this.entries.get(key);
    if (!entry) return null;
    const age = Date.now() - entry.timestamp;
    if (age > this.maxTTL) {
      this.entries.delete(key);
      return null;
    }
    if (age > this.staleTTL) return { ...(entry as CacheEntry<T>), isStale: true };
    return entry as CacheEntry<T>;
  }

  has(key: string): boolean {
    return this.get(key) !== null;
  }

  clear(key?: string): void {
    if (key === undefined) this.entries.clear();
    else this.entries.delete(key);
  }

  getAge(key: string): number | null {
    const entry = this.entries.get(key);
    return entry ? Date.now() - entry.timestamp : null;
  }
}
