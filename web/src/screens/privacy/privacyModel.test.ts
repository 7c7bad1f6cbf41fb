import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { PrivacyCleanReport, PrivacyTarget } from "../../api/types";
import { setLocale } from "../../i18n";
import { chosenRows, preselection, privacyGroups, privacySafety, riskyRows, summarizeReport } from "./privacyModel";

const row = (id: string, over: Partial<PrivacyTarget>): PrivacyTarget => ({
  id,
  owner: "chrome",
  app_name: "Chrome",
  bundle_id: "com.google.Chrome",
  kind: "cache",
  default_selected: false,
  running: false,
  paths: ["/p"],
  bytes: 100,
  ...over,
});

beforeEach(() => setLocale("en"));
afterEach(() => setLocale("pt-BR"));

describe("privacy rows", () => {
  it.each([
    ["cache", "safe"],
    ["recent_items", "review"],
    ["history", "caution"],
    ["cookies", "caution"],
    ["sessions", "caution"],
    ["passwords", "caution"],
  ] as const)("%s is %s", (kind, safety) => {
    expect(privacySafety(kind)).toBe(safety);
  });

  it("groups by owner in the fixed order, unknown owners last in their own order", () => {
    const rows = [
      row("s", { owner: "system", app_name: "macOS" }),
      row("z", { owner: "zen", app_name: "Zen" }),
      row("f", { owner: "firefox" }),
      row("c1", { owner: "chrome" }),
      row("y", { owner: "yandex" }),
      row("c2", { owner: "chrome", running: true, kind: "cookies" }),
      row("sa", { owner: "safari" }),
    ];
    const groups = privacyGroups(rows);
    expect(groups.map((g) => g.owner)).toEqual(["safari", "chrome", "firefox", "system", "zen", "yandex"]);
    expect(groups[1].rows.map((r) => r.id)).toEqual(["c1", "c2"]);
    expect(groups[1].running).toBe(true);
  });

  it("preselects only safe default rows of closed browsers; running rows are never chosen", () => {
    const rows = [
      row("cache", { default_selected: true }),
      row("open-cache", { default_selected: true, running: true }),
      row("recent", { kind: "recent_items", default_selected: true }),
      row("cookies", { kind: "cookies" }),
    ];
    expect([...preselection(rows)]).toEqual(["cache"]);
    const chosen = chosenRows(rows, new Set(["cache", "open-cache", "cookies"]));
    expect(chosen.map((r) => r.id)).toEqual(["cache", "cookies"]);
    expect(riskyRows(chosen).map((r) => r.id)).toEqual(["cookies"]);
  });

});

describe("a finished privacy clean", () => {
  const rows = [row("a", {}), row("b", { kind: "history" }), row("c", { owner: "brave", app_name: "Brave" })];
  const item = (id: string, over: object) => ({ id, bytes: 100, paths: ["/x"], trashed: [], errors: [], skipped_running: false, ...over });
  it.each([
    ["all moved", false, [item("a", { trashed: ["/x"] }), item("b", { bytes: 50, trashed: ["/x"] })], 150, true, []],
    ["one failed", false, [item("a", { trashed: ["/x"] }), item("b", { errors: ["/x: busy"] })], 100, true, ["b"]],
    ["one skipped", false, [item("c", { skipped_running: true }), item("a", { trashed: ["/x"] })], 100, true, ["c"]],
    ["nothing moved", false, [item("a", { errors: ["/x: busy"] })], 0, false, ["a"]],
    ["dry run", true, [item("a", {}), item("b", {})], 200, false, []],
  ])("%s", (_name, dryRun, items, claimed, moved, failed) => {
    const report: PrivacyCleanReport = { dry_run: dryRun, total_bytes: 999, items };
    const summary = summarizeReport(report, rows);
    expect(summary.claimed).toBe(claimed);
    expect(summary.movedSomething).toBe(moved);
    expect(summary.lines.filter((l) => l.failed).map((l) => l.id)).toEqual(failed);
  });

  it("names a row that is no longer listed by its id", () => {
    const summary = summarizeReport({ dry_run: false, total_bytes: 0, items: [{ id: "gone", bytes: 1, paths: [], trashed: [], errors: [], skipped_running: false }] }, rows);
    expect(summary.lines[0].row).toBeUndefined();
  });
});
