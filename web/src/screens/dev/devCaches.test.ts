import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { BreakdownItem, CleanItemReport, CleanReport, TargetScan } from "../../api/types";
import { setLocale } from "../../i18n";
import { cacheCleanOutcome, devCacheRows } from "./devCaches";

beforeEach(() => setLocale("en"));
afterEach(() => setLocale("pt-BR"));

const child = (bucket: string, key: string, size: number, category = "developer"): BreakdownItem => ({
  id: `${bucket}/${key}`,
  bucket,
  key,
  label: key,
  kb: null,
  category,
  safety: "safe",
  default_selected: true,
  size_bytes: size,
  members: [key],
  member_count: 1,
  path: `/Users/a/Library/${key}`,
  app_path: null,
  bundle_hint: null,
  running: null,
});
const target = (id: string, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label: id,
  description: id,
  rel_path: `.${id}`,
  category: "developer",
  risk: "low",
  default_selected: false,
  path: `/Users/a/.${id}`,
  exists: true,
  size_bytes: 10,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const bucket = (id: string, children: BreakdownItem[], rel = "Library/Caches"): TargetScan =>
  target(id, { rel_path: rel, category: "system", children });

describe("which rows the developer-cache section offers", () => {
  const scan: TargetScan[] = [
    bucket("user_caches", [child("user_caches", "Xcode", 300), child("user_caches", "Spotify", 900, "communication")]),
    bucket("app_support_caches", [child("app_support_caches", "Code", 500)], "Library/Application Support"),
    bucket("user_logs", [child("user_logs", "Homebrew", 800)], "Library/Logs"),
    target("npm_cache", { size_bytes: 700 }),
    target("pip_cache", { size_bytes: 0 }),
    target("cargo_git_cache", { exists: false, size_bytes: 0 }),
    target("docker_build_cache", { size_bytes: 5000 }),
    target("pnpm_store", { size_bytes: 400, nested_in: "npm_cache" }),
    target("mail_downloads", { category: "system", size_bytes: 2000 }),
    target("yarn_cache", { size_bytes: 500 }),
  ];

  it("keeps existing developer rows outside the logs and container items, largest first", () => {
    expect(devCacheRows(scan).map((row) => row.id)).toEqual([
      "npm_cache",
      "app_support_caches/Code",
      "yarn_cache",
      "user_caches/Xcode",
    ]);
  });

  it.each([
    ["another category", "user_caches/Spotify"],
    ["the logs bucket", "user_logs/Homebrew"],
    ["empty", "pip_cache"],
    ["missing", "cargo_git_cache"],
    ["a container item", "docker_build_cache"],
    ["nested in another target", "pnpm_store"],
    ["not a developer target", "mail_downloads"],
  ])("leaves out a row that is %s", (_why, id) => {
    expect(devCacheRows(scan).map((row) => row.id)).not.toContain(id);
  });
});

const item = (id: string, over: Partial<CleanItemReport> = {}): CleanItemReport => ({
  id,
  path: `/Users/a/${id}`,
  bytes: 100,
  entries_removed: 1,
  errors: [],
  to_trash: true,
  trash_failed: [],
  ...over,
});
const real = (items: CleanItemReport[]): CleanReport => ({
  dry_run: false,
  total_bytes: items.reduce((sum, i) => sum + i.bytes, 0),
  items,
  trashed_bytes: 0,
  permanent_bytes: 0,
});
const label = (id: string) => `L:${id}`;

describe("how a finished cache clean reads", () => {
  it.each([
    ["everything moved", [item("a"), item("b")], "ok", 200, []],
    ["nothing moved and nothing failed", [item("a", { bytes: 0, entries_removed: 0 })], "error", 0, []],
    ["no items at all", [], "error", 0, []],
    [
      "an item skipped because its app runs: its size is not claimed",
      [item("a"), item("b", { bytes: 900, entries_removed: 0, skipped_reason: "Xcode is open" })],
      "warn",
      100,
      ["L:b: Xcode is open"],
    ],
    [
      "an item the Trash refused stays in place",
      [item("a", { bytes: 40, trash_failed: ["/x/1", "/x/2"] })],
      "warn",
      40,
      ["L:a: 2 item(s) could not go to the Trash and are still in place"],
    ],
    [
      "an item with errors",
      [item("a", { bytes: 0, entries_removed: 0, errors: ["/x: busy"] })],
      "error",
      0,
      ["L:a: /x: busy"],
    ],
  ])("%s", (_case, items, tone, freed, problems) => {
    const outcome = cacheCleanOutcome(real(items as CleanItemReport[]), label);
    expect(outcome.tone).toBe(tone);
    expect(outcome.freed).toBe(freed);
    expect(outcome.problems.map((p) => `${p.label}: ${p.text}`)).toEqual(problems);
  });
});
