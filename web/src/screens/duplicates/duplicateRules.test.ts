import { describe, expect, it } from "vitest";
import type { DuplicateGroup, SimilarPhotosResult } from "../../api/types";
import { canMark, keepOneCopy, keptPath, markExtras, markedBytes, toggleMark, withoutTrashed, withoutTrashedPhotos } from "./duplicateRules";

const g = (hash: string, size: number, ...paths: string[]): DuplicateGroup => ({ hash, size_bytes: size, paths });
const three = g("aa", 10, "/a1", "/a2", "/a3");
const two = g("bb", 100, "/b1", "/b2");
const sizeOnly = g("size-only:5000", 5000, "/s1", "/s2");
const twice = g("cc", 7, "/c1", "/c1");
const groups = [three, two, sizeOnly, twice];

describe("duplicate marks", () => {
  it("marks the extra copies of fully compared groups only", () => {
    expect([...markExtras(groups)]).toEqual(["/a2", "/a3", "/b2"]);
  });

  it.each([
    ["the second copy of a pair", [], "/b1", true],
    ["the last unmarked copy of a pair", ["/b2"], "/b1", false],
    ["a copy of three while another stays", ["/a1"], "/a2", true],
    ["the last of three", ["/a1", "/a2"], "/a3", false],
    ["the only file of a group that names it twice", [], "/c1", false],
  ])("a click may mark %s: %s", (_name, marked, path, allowed) => {
    expect(canMark(groups.find((x) => x.paths.includes(path))!, new Set(marked), path)).toBe(allowed);
    expect(toggleMark(groups, new Set(marked), path).has(path)).toBe(allowed);
  });

  it("unmarks a marked copy", () => {
    expect(toggleMark(groups, new Set(["/b2"]), "/b2").size).toBe(0);
  });

  it.each([
    ["every path of a group keeps its first", ["/a1", "/a2", "/a3"], ["/a2", "/a3"]],
    ["part of a group goes whole", ["/a1", "/a3", "/b2"], ["/a1", "/a3", "/b2"]],
    ["a file named twice in its group is its only copy", ["/c1"], []],
    ["paths no group lists are never sent", ["/elsewhere", "/b1"], ["/b1"]],
    ["nothing", [], []],
  ])("keeping one copy: %s", (_name, paths, want) => {
    expect(keepOneCopy(groups, paths)).toEqual(want);
  });

  it("counts the marked size by group and shows the keep badge on the one unmarked copy", () => {
    const marked = new Set(["/a2", "/a3", "/b2"]);
    expect(markedBytes(groups, marked)).toBe(120);
    expect([keptPath(three, marked), keptPath(two, marked), keptPath(sizeOnly, marked)]).toEqual(["/a1", "/b1", null]);
  });

  it.each([
    ["the extra copies but the kept file's link", ["/h2", "/h3"], 10],
    ["the kept file's link alone", ["/h2"], 0],
    ["a file with every link of it", ["/h1", "/h2"], 10],
    ["the one other copy", ["/h3"], 10],
  ])("a hard link frees nothing while another path of its file stays: %s", (_name, marked, bytes) => {
    const linked: DuplicateGroup = { ...g("hh", 10, "/h1", "/h2", "/h3"), hard_links: [["/h1", "/h2"]] };
    expect(markedBytes([linked], new Set(marked))).toBe(bytes);
  });

  it("drops trashed paths from the groups at once; a group left with one copy goes", () => {
    expect(withoutTrashed(groups, ["/a2", "/b2", "/s1"])).toEqual([g("aa", 10, "/a1", "/a3")]);
  });
});

describe("similar photos after a trash", () => {
  const photo = (path: string, size: number) => ({ path, size_bytes: size, modified_secs: 0, width: 4, height: 3 });
  const result: SimilarPhotosResult = {
    groups: [
      { id: "1", photos: [photo("/p1", 5), photo("/p2", 4), photo("/p3", 3)], suggested_keep: "/p1", max_distance: 3, reclaimable_bytes: 7 },
      { id: "2", photos: [photo("/q1", 2), photo("/q2", 1)], suggested_keep: "/q1", max_distance: 5, reclaimable_bytes: 1 },
    ],
    scanned: 9,
    unreadable: 1,
    truncated: false,
    not_read: [],
  };

  it("moves the suggestion to the first photo left, redoes the sizes and drops groups of one", () => {
    const next = withoutTrashedPhotos(result, ["/p1", "/q2"]);
    expect(next.groups).toEqual([
      { id: "1", photos: [photo("/p2", 4), photo("/p3", 3)], suggested_keep: "/p2", max_distance: 3, reclaimable_bytes: 3 },
    ]);
    expect([next.scanned, next.unreadable]).toEqual([9, 1]);
  });
});
