import { describe, expect, it } from "vitest";
import type { BreakdownItem, TargetScan } from "../api/types";
import {
  hasPermanentPart,
  idsToClean,
  isVisibleRow,
  rowsFromScan,
  safeIds,
  sectionRows,
  selectedBytes,
  shownRows,
} from "./cleanRows";

const child = (bucket: string, key: string, over: Partial<BreakdownItem> = {}): BreakdownItem => ({
  id: `${bucket}/${key}`,
  bucket,
  key,
  label: key,
  kb: key,
  category: "system",
  safety: "safe",
  default_selected: true,
  size_bytes: 2_000_000,
  members: [key],
  member_count: 1,
  path: `/Users/a/${key}`,
  app_path: null,
  bundle_hint: null,
  running: null,
  ...over,
});
const target = (id: string, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label: id,
  description: id,
  rel_path: id,
  category: "developer",
  risk: "low",
  default_selected: true,
  path: `/Users/a/${id}`,
  exists: true,
  size_bytes: 5_000_000,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});

const scan: TargetScan[] = [
  target("user_caches", { rel_path: "Library/Caches", children: [child("user_caches", "a"), child("user_caches", "b", { running: "B" })] }),
  target("user_logs", { rel_path: "Library/Logs" }),
  target("app_support_caches", { rel_path: "Library/Application Support", children: [child("app_support_caches", "s", { sensitive: ["logins"] })] }),
  target("npm_cache"),
  target("chrome_cache", { nested_in: "user_caches" }),
  target("slack_cache", { rel_path: "Library/Application Support/Slack/Cache", nested_in: "app_support_caches" }),
  target("maven_repo", { risk: "medium", safety: "review" }),
  target("user_trash", { risk: "medium", safety: "caution" }),
  target("derived", { nested_in: "npm_cache", size_bytes: 1_000_000 }),
];

describe("rows from the scan", () => {
  it("has one row per child and per uncovered target, children in their sections", () => {
    const rows = rowsFromScan(scan);
    expect(rows.map((r) => `${r.section}:${r.id}`)).toEqual([
      "caches:user_caches/a",
      "caches:user_caches/b",
      "other:user_logs",
      "support:app_support_caches/s",
      "other:npm_cache",
      "other:maven_repo",
      "other:user_trash",
      "other:derived",
    ]);
  });

  it("keeps a nested target when its bucket carries no breakdown", () => {
    const rows = rowsFromScan([target("user_caches"), target("chrome_cache", { nested_in: "user_caches" })]);
    expect(rows.map((r) => r.id)).toEqual(["user_caches", "chrome_cache"]);
  });

  it.each([
    [{ safety: undefined, id: "user_trash" }, "caution"],
    [{ safety: undefined, id: "xcode_archives" }, "caution"],
    [{ safety: undefined, id: "x", risk: "medium" as const }, "review"],
    [{ safety: undefined, id: "x" }, "safe"],
  ])("a target without safety %j reads as %s", (over, safety) => {
    const t = target(over.id, { ...over } as Partial<TargetScan>);
    delete (t as Partial<TargetScan>).safety;
    expect(rowsFromScan([t])[0].safety).toBe(safety);
  });
});

describe("shown rows and preselection", () => {
  it.each([
    [true, ["user_caches/a", "user_caches/b", "user_logs", "app_support_caches/s", "npm_cache", "maven_repo", "derived"]],
    [false, ["user_caches/a", "user_caches/b", "user_logs", "app_support_caches/s", "npm_cache", "derived"]],
  ])("with medium risk shown %s", (showMedium, ids) => {
    expect(shownRows(rowsFromScan(scan), showMedium).map((r) => r.id)).toEqual(ids);
  });

  it("preselects only safe, closed, non-sensitive, low-risk existing rows", () => {
    const rows = rowsFromScan([
      ...scan,
      target("missing", { exists: false, size_bytes: 0 }),
      target("not_default", { default_selected: false }),
    ]);
    expect([...safeIds(rows)].sort()).toEqual(["derived", "npm_cache", "user_caches/a", "user_logs"]);
  });
});

describe("sections, visibility and counting", () => {
  it("orders existing rows first, larger first, ties in scan order", () => {
    const rows = rowsFromScan([
      target("user_caches", {
        rel_path: "Library/Caches",
        children: [
          child("user_caches", "empty", { size_bytes: 0 }),
          child("user_caches", "small", { size_bytes: 10 }),
          child("user_caches", "big1", { size_bytes: 50 }),
          child("user_caches", "big2", { size_bytes: 50 }),
        ],
      }),
    ]);
    expect(sectionRows(rows, "caches").map((r) => r.child?.key)).toEqual(["big1", "big2", "small", "empty"]);
  });

  it.each([
    [1_048_575, false, false],
    [1_048_576, false, true],
    [1_048_575, true, true],
    [0, true, true],
  ])("a row of %i bytes, selected %s, is visible: %s", (size, selected, visible) => {
    const row = rowsFromScan([target("x", { size_bytes: size, exists: size > 0 })])[0];
    expect(isVisibleRow(row, new Set(selected ? ["x"] : []))).toBe(visible);
  });

  it("counts a covered row once and sends only shown selected rows in scan order", () => {
    const rows = rowsFromScan(scan);
    expect(selectedBytes(rows, new Set(["npm_cache", "derived"]))).toBe(5_000_000);
    expect(selectedBytes(rows, new Set(["derived"]))).toBe(1_000_000);
    const shown = shownRows(rows, false);
    // maven_repo is hidden (medium risk off): never sent, even while selected.
    expect(idsToClean(shown, new Set(["npm_cache", "maven_repo", "user_caches/a", "user_caches"]))).toEqual([
      "user_caches/a",
      "npm_cache",
    ]);
  });

  it.each([
    [["npm_cache"], false],
    [["user_trash"], true],
    [["docker_build_cache", "npm_cache"], true],
  ])("%j has a permanent part: %s", (ids, permanent) => expect(hasPermanentPart(ids)).toBe(permanent));
});
