// The disk map held by the interface: asks the back end for maps, follows their live
// progress, keeps the last map in memory and in local storage, and patches the map
// after a trash so the screen never waits for a whole new walk.
import { createStore } from "zustand/vanilla";
import { api } from "../api/api";
import { errorText, withTimeout } from "../api/errors";
import { TranslatedError } from "./translatedError";
import type { DiskMapNode, DiskMapProgress, Whitelist } from "../api/types";
import { translate } from "../i18n";
import { findNode, holdsPartial, isDiskMapNode, removeNode, replaceNode } from "./diskTree";
import { jobManager } from "./jobManager";
import { ScanCache } from "./scanCache";
import { emptyWhitelist } from "./whitelist";

export const DISK_MAP_STORAGE_KEY = "nimbra.diskmap.v1";
export const DISK_MAP_MAX_STORED_CHARS = 2_000_000;
const DAY_MS = 86_400_000;
const SOFT_REFRESH_MS = 30_000;

export interface DiskMapParams {
  root: string;
  maxDepth: number;
}

export interface DiskMapState {
  root: string;
  maxDepth: number;
  tree: DiskMapNode | null;
  currentNode: DiskMapNode | null;
  whitelist: Whitelist;
  /**
   * Why the whitelist could not be read, or null. Until it is read the maps are made
   * without it and may show what it protects: the screen says so.
   */
  whitelistError: unknown;
  isLoading: boolean;
  isStale: boolean;
  lastUpdated: number | null;
  /** The last scan's failure; its text is written when shown. */
  error: Error | null;
  progressHint: string | null;
  progress: DiskMapProgress | null;
  scannedRoot: string | null;
  /** The root and depth the map shown was asked with: what it is stored under. */
  mapParams: DiskMapParams | null;
}

interface CachedMap {
  tree: DiskMapNode;
  params: DiskMapParams;
}

export const clampDepth = (n: number | null | undefined): number =>
  !n || !Number.isFinite(n) ? 1 : Math.min(10, Math.max(1, Math.trunc(n)));

export const rootOf = (text: string): string => text.trim() || "~";

const cacheKey = (p: DiskMapParams) => `disk-map:${p.root}:${p.maxDepth}`;

function initialState(): DiskMapState {
  return {
    root: "~",
    maxDepth: 2,
    tree: null,
    currentNode: null,
    whitelist: emptyWhitelist(),
    whitelistError: null,
    isLoading: false,
    isStale: false,
    lastUpdated: null,
    error: null,
    progressHint: null,
    progress: null,
    scannedRoot: null,
    mapParams: null,
  };
}

export function createDiskMapStore() {
  const cache = new ScanCache(DAY_MS, DAY_MS);
  let unsubscribe: (() => void) | null = null;
  let subscription = 0;

  const store = createStore<DiskMapState>()(() => initialState());
  const { getState: get, setState: set } = store;
  // The read in flight, which a scan waits for; and whether the list was ever read.
  let whitelistReading: Promise<void> | null = null;
  let whitelistRead = false;

  const params = (): DiskMapParams => ({ root: rootOf(get().root), maxDepth: get().maxDepth });

  function saveMap(tree: DiskMapNode, p: DiskMapParams): void {
    cache.set<CachedMap>(cacheKey(p), { tree, params: p });
    // A map that holds a partial branch anywhere is not a complete map.
    if (holdsPartial(tree)) return;
    try {
      const text = JSON.stringify({ ts: Date.now(), params: p, tree });
      if (text.length > DISK_MAP_MAX_STORED_CHARS) localStorage.removeItem(DISK_MAP_STORAGE_KEY);
      else localStorage.setItem(DISK_MAP_STORAGE_KEY, text);
    } catch {
      // Storage full or unavailable: the memory cache still holds the map.
    }
  }

  function forgetMap(p: DiskMapParams): void {
    cache.clear(cacheKey(p));
    try {
      const stored = JSON.parse(localStorage.getItem(DISK_MAP_STORAGE_KEY) ?? "null") as { params?: Partial<DiskMapParams> } | null;
      if (stored?.params?.root === p.root && stored.params.maxDepth === p.maxDepth) localStorage.removeItem(DISK_MAP_STORAGE_KEY);
    } catch {
      // Unreadable storage holds no map that would be shown.
    }
  }

  function subscribeProgress(): void {
    dropProgress();
    const token = ++subscription;
    void api
      .onDiskMapProgress((payload) => {
        if (token === subscription) set({ progress: payload });
      })
      .then(
        (off) => {
          if (token === subscription) unsubscribe = off;
          else off();
        },
        () => undefined,
      );
  }

  function dropProgress(): void {
    subscription += 1;
    unsubscribe?.();
    unsubscribe = null;
  }

  const pathOrRoot = (tree: DiskMapNode, path: string | undefined) =>
    (path !== undefined ? findNode(tree, path) : null) ?? tree;

  async function scan(force = true, fresh = true): Promise<void> {
    const p = params();
    const key = cacheKey(p);
    if (!force) {
      const hit = cache.get<CachedMap>(key);
      if (hit) {
        set({
          tree: hit.data.tree,
          currentNode: hit.data.tree,
          isStale: hit.isStale,
          lastUpdated: hit.timestamp,
          isLoading: false,
          error: null,
          mapParams: hit.data.params,
          scannedRoot: hit.data.params.root,
        });
        return;
      }
      if (get().isLoading) return;
    }
    set({ isLoading: true, error: null, progress: null, progressHint: fresh ? translate("disk.progressFull") : null });
    if (fresh) subscribeProgress();
    try {
      const wl = await whitelistForScan();
      const tree = await jobManager.run(`${key}:${fresh ? "fresh" : "cached"}`, {
        execute: () => api.buildDiskMap(p.root, p.maxDepth, wl, fresh),
      });
      saveMap(tree, p);
      const before = get();
      const current = !fresh && before.currentNode ? pathOrRoot(tree, before.currentNode.path) : tree;
      set({
        tree,
        currentNode: current,
        isLoading: false,
        isStale: false,
        lastUpdated: fresh ? Date.now() : (before.lastUpdated ?? Date.now()),
        error: null,
        progressHint: null,
        progress: null,
        root: p.root,
        maxDepth: p.maxDepth,
        scannedRoot: p.root,
        mapParams: p,
      });
    } catch (error) {
      // The folder shown could not be mapped again: its map is not what is there now, and
      // nothing may be moved from it. Nor is it kept to be shown again. A map of another
      // folder that failed leaves the one shown as it was read.
      forgetMap(p);
      const same = get().mapParams?.root === p.root;
      set({
        ...(same ? { tree: null, currentNode: null, mapParams: null, scannedRoot: null } : {}),
        isLoading: false,
        error: new TranslatedError("disk.scanFailed", () => ({ detail: errorText(error) }), error),
        progressHint: null,
        progress: null,
      });
    } finally {
      dropProgress();
    }
  }

  async function scanDeeperAt(path: string, depth = 2, fresh = false): Promise<void> {
    const { tree, maxDepth } = get();
    if (!tree) return;
    if (path === tree.path) {
      set({ maxDepth: Math.min(10, Math.max(maxDepth + 1, depth)) });
      return scan(true, false);
    }
    if (get().isLoading) return;
    set({ isLoading: true, error: null, progressHint: translate("disk.progressDeeper") });
    subscribeProgress();
    try {
      const wl = await whitelistForScan();
      const branch = await jobManager.run(`disk-map-deeper:${path}:${depth}${fresh ? ":fresh" : ""}`, {
        execute: () => api.buildDiskMap(path, depth, wl, fresh),
      });
      const now = get();
      // A cancelled walk's branch is short of entries: grafting it would show a
      // too-small folder as if it were read in full.
      if (!now.tree || !findNode(now.tree, path) || holdsPartial(branch)) {
        set({ isLoading: false, progressHint: null, progress: null });
        return;
      }
      const next = replaceNode(now.tree, path, branch);
      saveMap(next, now.mapParams ?? params());
      const current = (now.currentNode && findNode(next, now.currentNode.path)) ?? findNode(next, path) ?? next;
      set({
        tree: next,
        currentNode: current,
        isLoading: false,
        isStale: false,
        lastUpdated: Date.now(),
        progressHint: null,
        progress: null,
      });
    } catch (error) {
      set({
        isLoading: false,
        error: new TranslatedError("disk.scanFailed", () => ({ detail: errorText(error) }), error),
        progressHint: null,
        progress: null,
      });
    } finally {
      dropProgress();
    }
  }

  async function softRefreshParent(path: string): Promise<void> {
    const tree = get().tree;
    if (!tree || path === tree.path) return;
    try {
      const wl = get().whitelist;
      const branch = await withTimeout(
        jobManager.run(`disk-map-soft:${path}`, { execute: () => api.buildDiskMap(path, 1, wl, true) }),
        SOFT_REFRESH_MS,
        translate("disk.jobRefresh"),
      );
      const now = get();
      if (!now.tree || !findNode(now.tree, path) || holdsPartial(branch)) return;
      const next = replaceNode(now.tree, path, branch);
      saveMap(next, now.mapParams ?? params());
      set({
        tree: next,
        currentNode: pathOrRoot(next, now.currentNode?.path),
        isStale: false,
        lastUpdated: Date.now(),
      });
    } catch {
      // A refresh is a courtesy: the map already shows the removal.
    }
  }

  function removeTrashedPath(path: string): void {
    const { tree, currentNode, mapParams } = get();
    if (!tree) return;
    const removal = removeNode(tree, path);
    if (!removal.removed) return;
    void api.forgetDiskMapPath(path).catch(() => undefined);
    saveMap(removal.tree, mapParams ?? params());
    const parentNow = removal.parent ? findNode(removal.tree, removal.parent.path) : null;
    const current = (currentNode ? findNode(removal.tree, currentNode.path) : null) ?? parentNow ?? removal.tree;
    set({ tree: removal.tree, currentNode: current, isStale: true, lastUpdated: Date.now() });
    if (parentNow && parentNow.path !== removal.tree.path) void softRefreshParent(parentNow.path);
  }

  function hydrateFromCache(): void {
    const p = params();
    const hit = cache.get<CachedMap>(cacheKey(p));
    if (hit) {
      set({
        tree: hit.data.tree,
        currentNode: hit.data.tree,
        isStale: hit.isStale,
        lastUpdated: hit.timestamp,
        isLoading: false,
        error: null,
        mapParams: hit.data.params,
        scannedRoot: hit.data.params.root,
      });
      return;
    }
    let entry: { ts?: unknown; params?: Partial<DiskMapParams>; tree?: unknown } | null = null;
    try {
      entry = JSON.parse(localStorage.getItem(DISK_MAP_STORAGE_KEY) ?? "null");
    } catch {
      return;
    }
    // Storage is outside input: anything but a whole map of the right shape is ignored.
    if (!entry || typeof entry !== "object" || !isDiskMapNode(entry.tree) || typeof entry.ts !== "number") return;
    if (entry.params?.root !== p.root || entry.params?.maxDepth !== p.maxDepth) return;
    const age = Date.now() - entry.ts;
    if (age < 0 || age > DAY_MS) return;
    cache.set<CachedMap>(cacheKey(p), { tree: entry.tree, params: p });
    set({
      tree: entry.tree,
      currentNode: entry.tree,
      isStale: false,
      lastUpdated: entry.ts,
      isLoading: false,
      error: null,
      scannedRoot: p.root,
      mapParams: p,
    });
  }

  function loadWhitelist(): Promise<void> {
    whitelistReading ??= (async () => {
      try {
        set({ whitelist: await api.getWhitelist(), whitelistError: null });
        whitelistRead = true;
      } catch (error) {
        // A list read before stays in use; the failure is said all the same.
        set({ whitelistError: error ?? new Error("get_whitelist") });
      } finally {
        whitelistReading = null;
      }
    })();
    return whitelistReading;
  }

  /** The list a walk is made with: a read in flight is waited for, one never read is asked again. */
  async function whitelistForScan(): Promise<Whitelist> {
    if (whitelistReading) await whitelistReading;
    else if (!whitelistRead) await loadWhitelist();
    return get().whitelist;
  }

  /** Asks for the list again; once read, a map made without it is made again. */
  async function retryWhitelist(): Promise<void> {
    await loadWhitelist();
    if (get().whitelistError === null && get().tree && !get().isLoading) await scan(true, true);
  }

  return Object.assign(store, {
    setRoot: (root: string) => set({ root }),
    setMaxDepth: (n: number) => set({ maxDepth: clampDepth(n) }),
    changeDepth: (n: number) => {
      set({ maxDepth: clampDepth(n) });
      if (get().tree && !get().isLoading) void scan(true, false);
    },
    cancel: () => api.cancelDiskMap().catch(() => undefined),
    setCurrentNode: (node: DiskMapNode | null) => set({ currentNode: node }),
    loadWhitelist,
    retryWhitelist,
    hydrateFromCache,
    scan,
    scanDeeperAt,
    removeTrashedPath,
    softRefreshParent,
    /** Back to a fresh page (tests). */
    reset: () => {
      dropProgress();
      cache.clear();
      whitelistReading = null;
      whitelistRead = false;
      set(initialState());
    },
  });
}

export type DiskMapStore = ReturnType<typeof createDiskMapStore>;
export const diskMapStore = createDiskMapStore();
