import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DiskMapNode } from "../api/types";
import { errorDetails } from "../api/errors";
import { setLocale } from "../i18n";

const backend = vi.hoisted(() => ({
  buildDiskMap: vi.fn(),
  forgetDiskMapPath: vi.fn(async () => undefined),
  cancelDiskMap: vi.fn(async () => undefined),
  getWhitelist: vi.fn(async () => ({ excluded_target_ids: [] as string[], excluded_rel_paths: [] as string[] })),
  onDiskMapProgress: vi.fn(async () => () => undefined),
}));
vi.mock("../api/api", () => ({ api: backend }));

import { DISK_MAP_STORAGE_KEY, clampDepth, createDiskMapStore } from "./diskMapStore";
import { findNode, removeNode, replaceNode } from "./diskTree";

const n = (path: string, size: number, children?: DiskMapNode[], extra: Partial<DiskMapNode> = {}): DiskMapNode => ({
  name: path.split("/").pop()!,
  path,
  size_bytes: size,
  ...(children ? { children } : {}),
  ...extra,
});

// ~ (100) ─ Library (60) ─ Caches (40) ─ A (30)
//                        └ Logs (20)
//         └ Documents (40)
const home = () =>
  n("~", 100, [n("~/Library", 60, [n("~/Library/Caches", 40, [n("~/Library/Caches/A", 30)]), n("~/Library/Logs", 20)]), n("~/Documents", 40)]);

const stored = () => JSON.parse(localStorage.getItem(DISK_MAP_STORAGE_KEY) ?? "null");
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  setLocale("en");
  vi.clearAllMocks();
});
afterEach(() => setLocale("pt-BR"));

async function mapped(tree = home(), root = "~", depth = 3) {
  const store = createDiskMapStore();
  backend.buildDiskMap.mockResolvedValueOnce(tree);
  store.setRoot(root);
  store.setMaxDepth(depth);
  await store.scan(true, true);
  return store;
}

describe("disk tree operations", () => {
  it("removes a node, lowers every ancestor and leaves the input alone", () => {
    const tree = home();
    const { tree: next, removed, parent } = removeNode(tree, "~/Library/Caches");
    expect(removed?.size_bytes).toBe(40);
    expect(parent?.path).toBe("~/Library");
    expect([next.size_bytes, findNode(next, "~/Library")?.size_bytes]).toEqual([60, 20]);
    expect(findNode(tree, "~/Library/Caches")).not.toBeNull();
    expect(findNode(next, "~/Documents")).toBe(findNode(tree, "~/Documents"));
    expect(removeNode(tree, "~").removed).toBeNull();
  });

  it("replaces a branch and moves its ancestors by the difference", () => {
    const next = replaceNode(home(), "~/Library/Logs", n("~/Library/Logs", 5, []));
    expect([next.size_bytes, findNode(next, "~/Library")?.size_bytes]).toEqual([85, 45]);
    expect(replaceNode(home(), "~/nowhere", n("~/nowhere", 1))).toEqual(home());
  });
});

describe("diskMapStore", () => {
  it.each([
    [8, 8],
    [0, 1],
    [Number.NaN, 1],
    [12, 10],
    [-3, 1],
  ])("keeps a typed depth of %s as %s", (typed, kept) => expect(clampDepth(typed)).toBe(kept));

  it("after a trash lowers the map at once, browses to the parent, forgets the path and refreshes the parent", async () => {
    const store = await mapped();
    store.setCurrentNode(findNode(store.getState().tree!, "~/Library/Caches"));
    backend.buildDiskMap.mockResolvedValueOnce(n("~/Library", 22, [n("~/Library/Logs", 22)]));
    store.removeTrashedPath("~/Library/Caches");
    const s = store.getState();
    expect(s.tree!.size_bytes).toBe(60);
    expect(s.currentNode!.path).toBe("~/Library");
    expect(s.isStale).toBe(true);
    expect(backend.forgetDiskMapPath).toHaveBeenCalledWith("~/Library/Caches");
    expect(backend.buildDiskMap).toHaveBeenLastCalledWith("~/Library", 1, expect.anything(), true);
    await flush();
    expect(store.getState()).toMatchObject({ isStale: false, tree: { size_bytes: 62 } });
    expect(findNode(stored().tree, "~/Library/Logs")?.size_bytes).toBe(22);
  });

  it("does not refresh the root after removing one of its children", async () => {
    const store = await mapped();
    store.removeTrashedPath("~/Documents");
    await flush();
    expect(backend.buildDiskMap).toHaveBeenCalledTimes(1);
    expect(store.getState().tree!.size_bytes).toBe(60);
  });

  it("never grafts a partial branch from a deeper scan or a folder refresh", async () => {
    const store = await mapped();
    backend.buildDiskMap.mockResolvedValueOnce(n("~/Library/Logs", 1, [n("~/Library/Logs/x", 1)], { partial: true }));
    await store.scanDeeperAt("~/Library/Logs", 2);
    expect(findNode(store.getState().tree!, "~/Library/Logs")?.size_bytes).toBe(20);
    expect(store.getState().isLoading).toBe(false);

    backend.buildDiskMap.mockResolvedValueOnce(n("~/Library", 1, [], { partial: true }));
    await store.softRefreshParent("~/Library");
    expect(findNode(store.getState().tree!, "~/Library")?.size_bytes).toBe(60);
  });

  it("never stores a map holding a partial branch as complete, and drops one too long to keep", async () => {
    const partialInside = home();
    partialInside.children![1] = { ...partialInside.children![1], partial: true };
    await mapped(partialInside);
    expect(stored()).toBeNull();

    await mapped(home());
    expect(stored().tree.path).toBe("~");
    await mapped(n("~", 1, [n(`~/${"x".repeat(2_000_001)}`, 1)]));
    expect(stored()).toBeNull();
  });

  it("keeps the map under the root and depth it was scanned with, whatever is typed since", async () => {
    const downloads = n("~/Downloads", 10, [n("~/Downloads/a", 6), n("~/Downloads/b", 4)]);
    const store = await mapped(downloads, "~/Downloads", 2);
    store.setRoot("~/Documents");
    store.setMaxDepth(4);
    store.removeTrashedPath("~/Downloads/a");
    expect(stored().params).toEqual({ root: "~/Downloads", maxDepth: 2 });

    const later = createDiskMapStore();
    later.setRoot("~/Downloads");
    later.setMaxDepth(2);
    later.hydrateFromCache();
    expect(later.getState()).toMatchObject({ scannedRoot: "~/Downloads", tree: { size_bytes: 4 } });
  });

  it("restores only a stored map of the same root and depth younger than a day", () => {
    const put = (ts: number, root = "~", maxDepth = 2) =>
      localStorage.setItem(DISK_MAP_STORAGE_KEY, JSON.stringify({ ts, params: { root, maxDepth }, tree: home() }));
    const restored = () => {
      const store = createDiskMapStore();
      store.hydrateFromCache();
      return store.getState().tree !== null;
    };
    put(Date.now() - 1000);
    expect(restored()).toBe(true);
    put(Date.now() - 86_400_001);
    expect(restored()).toBe(false);
    put(Date.now(), "~/Other");
    expect(restored()).toBe(false);
    put(Date.now(), "~", 3);
    expect(restored()).toBe(false);
    localStorage.setItem(DISK_MAP_STORAGE_KEY, "{not json");
    expect(restored()).toBe(false);
    for (const tree of [5, null, { ...home(), children: [{ name: "x", size_bytes: 1 }] }]) {
      localStorage.setItem(DISK_MAP_STORAGE_KEY, JSON.stringify({ ts: Date.now(), params: { root: "~", maxDepth: 2 }, tree }));
      expect(restored()).toBe(false);
    }
  });

  it("a new depth asks without force and stays on the folder being browsed; a failure takes the map", async () => {
    const store = await mapped(home(), "~", 2);
    store.setCurrentNode(findNode(store.getState().tree!, "~/Library"));
    backend.buildDiskMap.mockResolvedValueOnce(home());
    store.changeDepth(3);
    await flush();
    expect(backend.buildDiskMap).toHaveBeenLastCalledWith("~", 3, expect.anything(), false);
    expect(store.getState().currentNode!.path).toBe("~/Library");

    backend.buildDiskMap.mockRejectedValueOnce({ code: "outside_home", params: { path: "/tmp" }, message: "x" });
    await store.scan(true, true);
    expect(store.getState().error?.message).toMatch(/^Couldn't map it: /);
    // A reading the system refused keeps its own words for the hover.
    backend.buildDiskMap.mockRejectedValueOnce({
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    });
    await store.scan(true, true);
    expect(store.getState().error?.message).toBe("Couldn't map it: Read/write error: the system refused");
    expect(errorDetails(store.getState().error)).toBe("Details: Input/output error (os error 5)");
    // The note on screen follows a language switch.
    setLocale("pt-BR");
    expect(store.getState().error?.message).not.toMatch(/^Couldn't map it: /);
    setLocale("en");
    // The folder could not be mapped again: its earlier map is not shown as current, nor kept.
    expect(store.getState().tree).toBeNull();
    expect(store.getState().currentNode).toBeNull();
    store.hydrateFromCache();
    expect(store.getState().tree).toBeNull();
  });

  it("a folder that cannot be mapped leaves the map of another as it was read", async () => {
    const store = await mapped(home(), "~", 2);
    store.setRoot("/tmp");
    backend.buildDiskMap.mockRejectedValueOnce({ code: "outside_home", params: { path: "/tmp" }, message: "x" });
    await store.scan(true, true);
    expect(store.getState().error?.message).toMatch(/^Couldn't map it: /);
    expect(store.getState().tree?.path).toBe(home().path);
  });
});

describe("the whitelist of the walks", () => {
  const WL = { excluded_target_ids: [], excluded_rel_paths: ["Library/Caches"] };
  const EMPTY = { excluded_target_ids: [], excluded_rel_paths: [] };
  const unread = { code: "io", message: "x" };

  it("a scan asked before the list answered waits for it, and walks with it", async () => {
    let answer: (wl: typeof WL) => void = () => {};
    backend.getWhitelist.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const store = createDiskMapStore();
    void store.loadWhitelist();
    backend.buildDiskMap.mockResolvedValueOnce(home());
    const scan = store.scan(true, true);
    await flush();
    expect(backend.buildDiskMap).not.toHaveBeenCalled();
    answer(WL);
    await scan;
    expect(backend.buildDiskMap).toHaveBeenCalledWith("~", 2, WL, true);
    expect(store.getState().whitelistError).toBeNull();
  });

  it("keeps why the list was not read, walks without it, and asks again at the next scan and on Try again", async () => {
    backend.getWhitelist.mockRejectedValueOnce(unread).mockRejectedValueOnce(unread);
    const store = createDiskMapStore();
    await store.loadWhitelist();
    expect(store.getState().whitelistError).toBe(unread);
    backend.buildDiskMap.mockResolvedValue(home());
    await store.scan(true, true);
    // Asked again before the walk, failing again: the walk goes on without it, said so.
    expect(backend.getWhitelist).toHaveBeenCalledTimes(2);
    expect(backend.buildDiskMap).toHaveBeenLastCalledWith("~", 2, EMPTY, true);
    expect(store.getState().whitelistError).toBe(unread);

    backend.getWhitelist.mockResolvedValueOnce(WL);
    await store.retryWhitelist();
    expect(store.getState().whitelistError).toBeNull();
    // The map made without the list is made again with it.
    expect(backend.buildDiskMap).toHaveBeenLastCalledWith("~", 2, WL, true);
    await store.scan(true, true);
    expect(backend.getWhitelist).toHaveBeenCalledTimes(3);
  });
});
