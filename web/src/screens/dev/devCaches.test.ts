import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { BreakdownItem, CleanItemReport, CleanReport, TargetScan } from "../../api/types";
import { setLocale } from "../../i18n";
import { failureDetails, failureLine } from "../../lib/removalOutcome";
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

describe("a developer cache not wholly read", () => {
  it("is offered even with nothing read, marked as not read", () => {
    const locked = { ...child("user_caches", "Xcode", 0), failure: { kind: "not_read" as const }, error: "not read" };
    const rows = devCacheRows([bucket("user_caches", [locked])]);
    expect(rows.map((row) => [row.id, row.unread])).toEqual([["user_caches/Xcode", true]]);
  });

  it("stays listed when its folder could not be read at all (answered as not there)", () => {
    const locked = target("npm_cache", { exists: false, size_bytes: 0, failure: { kind: "not_read" }, error: "~/.npm: Permission denied" });
    const rows = devCacheRows([locked, target("pip_cache", { size_bytes: 4_100 })]);
    expect(rows.map((row) => [row.id, row.exists, row.unread === true])).toEqual([
      ["pip_cache", true, false],
      ["npm_cache", false, true],
    ]);
  });
});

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
    expect(outcome.problems.map((p) => `${p.label}: ${failureLine(p.failure)}`)).toEqual(problems);
  });

  // Kept as kinds and records, the problems are written in the language shown when they are
  // shown, after a switch too; the engine's words only as the details.
  it("writes each problem in the language shown", () => {
    const running = { code: "app_running_skip", params: { name: "Xcode" }, message: "Xcode está em execução — pulando para evitar corrupção" };
    const outcome = cacheCleanOutcome(
      real([
        item("a", { bytes: 0, entries_removed: 0, skipped: running, skipped_reason: running.message }),
        item("b", { trash_failed: ["/x/1"] }),
        item("c", { errors: ["/x/2: Not a directory (os error 20)"], error_reasons: [{ kind: "not_a_folder" }] }),
      ]),
      label,
    );
    const lines = () => outcome.problems.map((p) => `${p.label}: ${failureLine(p.failure)}`);
    expect(lines()).toEqual([
      "L:a: Xcode is open — skipped to avoid corrupting data",
      "L:b: 1 item(s) could not go to the Trash and are still in place",
      "L:c: /x/2: part of its path is not a folder",
    ]);
    setLocale("pt-BR");
    expect(lines()).toEqual([
      "L:a: Xcode está aberto — pulado para não corromper dados",
      "L:b: 1 item(ns) não puderam ir para a Lixeira e continuam no lugar",
      "L:c: /x/2: parte do caminho não é uma pasta",
    ]);
    expect(failureDetails(outcome.problems[2].failure)).toBe("Detalhes: Not a directory (os error 20)");
  });
});
