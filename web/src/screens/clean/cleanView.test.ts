import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { BreakdownItem, CleanItemReport, CleanReport, TargetScan } from "../../api/types";
import { setLocale } from "../../i18n";
import { rowsFromScan } from "../../lib/cleanRows";
import { cleanSummary, memberPaths, rowLabel, trashFailures } from "./cleanView";

beforeEach(() => setLocale("en"));
afterEach(() => setLocale("pt-BR"));

const child = (bucket: string, key: string, over: Partial<BreakdownItem> = {}): BreakdownItem => ({
  id: `${bucket}/${key}`,
  bucket,
  key,
  label: "Acme",
  kb: null,
  category: "system",
  safety: "safe",
  default_selected: true,
  size_bytes: 10,
  members: [key],
  member_count: 1,
  path: `/Users/a/Library/Caches/${key}`,
  app_path: null,
  bundle_hint: null,
  running: null,
  ...over,
});
const target = (id: string, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label: `label of ${id}`,
  description: id,
  rel_path: id,
  category: "developer",
  risk: "low",
  default_selected: false,
  path: `/Users/a/${id}`,
  exists: true,
  size_bytes: 10,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const bucketRow = (bucket: string, c: BreakdownItem) =>
  rowsFromScan([target(bucket, { rel_path: "Library/X", children: [c] })])[0];

describe("display labels", () => {
  it.each([
    [bucketRow("user_caches", child("user_caches", "@other", { kb: "other_small" })), "Other apps (small)"],
    [rowsFromScan([target("npm_cache")])[0], "npm cache"],
    [rowsFromScan([target("no_such_target")])[0], "label of no_such_target"],
    [bucketRow("user_caches", child("user_caches", "k", { kb: "updater" })), "Acme — downloaded update"],
    [bucketRow("user_logs", child("user_logs", "DiagnosticReports", { kb: "crash_reports" })), "Crash reports"],
    [bucketRow("user_caches", child("user_caches", "k", { kb: "crash_reports" })), "Acme"],
  ])("%#: %s", (row, label) => expect(rowLabel(row)).toBe(label));
});

describe("where an item's files are", () => {
  const many = Array.from({ length: 9 }, (_, i) => `m${i}`);
  it.each([
    [
      "support child: every cleaned folder",
      bucketRow("app_support_caches", child("app_support_caches", "Slack", { path: "/A/Slack", cleans: ["Cache", "a", "b", "c", "d", "e", "f"], member_count: 7 })),
      ["/A/Slack/Cache", "/A/Slack/a", "/A/Slack/b", "/A/Slack/c", "/A/Slack/d", "/A/Slack/e", "/A/Slack/f"],
      0,
    ],
    [
      "child whose path already names the member",
      bucketRow("user_caches", child("user_caches", "k", { path: "/A/k", members: ["k"] })),
      ["/A/k"],
      0,
    ],
    [
      "first six members and the rest counted",
      bucketRow("user_caches", child("user_caches", "@other", { path: "/A", members: many, member_count: 9 })),
      many.slice(0, 6).map((m) => `/A/${m}`),
      3,
    ],
    ["target: its path", rowsFromScan([target("npm_cache")])[0], ["/Users/a/npm_cache"], 0],
  ])("%s", (_name, row, paths, more) => expect(memberPaths(row)).toEqual({ paths, more }));
});

describe("confirmation summary", () => {
  const rows = rowsFromScan([
    target("npm_cache"),
    target("maven_repo", { safety: "review", risk: "medium" }),
    target("docker_build_cache", { safety: "review", risk: "medium" }),
    target("gone", { exists: false, safety: "caution" }),
    ...Array.from({ length: 9 }, (_, i) => target(`r${i}`, { safety: "caution" })),
  ]);
  const pick = (...ids: string[]) => rows.filter((r) => ids.includes(r.id));
  it.each([
    [["npm_cache"], true, true, 0, 0],
    [["npm_cache", "gone"], true, true, 0, 0],
    [["npm_cache", "maven_repo"], false, true, 1, 0],
    [["docker_build_cache"], false, false, 1, 0],
    [["r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "maven_repo"], false, true, 8, 2],
  ])("%j: all safe %s, undoable %s, %i risky shown, %i more", (ids, allSafe, undoable, shown, more) => {
    const s = cleanSummary(pick(...ids));
    expect(s).toMatchObject({ allSafe, undoable, permanent: !undoable, moreRisky: more });
    expect(s.risky).toHaveLength(shown);
  });
  it("tells what may be lost, else the effect", () => {
    const [maven] = cleanSummary(pick("maven_repo")).risky;
    expect(maven.loses).toContain("libraries you installed locally");
    const [docker] = cleanSummary(pick("docker_build_cache")).risky;
    expect(docker.loses).toContain("Removed by Docker");
  });
});

describe("Trash failures", () => {
  const item = (id: string, failed: string[]): CleanItemReport => ({
    id,
    path: `/p/${id}`,
    bytes: 1,
    entries_removed: 1,
    errors: [],
    to_trash: true,
    trash_failed: failed,
  });
  const report = (dry: boolean, items: CleanItemReport[]): CleanReport => ({
    dry_run: dry,
    total_bytes: 0,
    items,
    trashed_bytes: 0,
    permanent_bytes: 0,
  });
  it.each([
    [null, [], []],
    [report(true, [item("a", ["/x"])]), [], []],
    [report(false, [item("a", [])]), [], []],
    [report(false, [item("a", ["/x", "/y"]), item("b", []), item("c", ["/z"])]), ["a", "c"], ["/x", "/y", "/z"]],
  ])("%#", (r, ids, paths) => expect(trashFailures(r)).toEqual({ ids, paths }));
});
