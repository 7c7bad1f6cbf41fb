import { describe, expect, it } from "vitest";
import type { BreakdownItem, FailureReason, ForgottenScan, OrphanGroup, TargetScan, TrashBinListing, VolumeSpace } from "../../api/types";
import type { RemovalFailure } from "../../lib/removalOutcome";
import {
  availableAfterClean,
  backupRow,
  blockScreen,
  buildReclaimTree,
  capacitySegments,
  forgottenOutcome,
  installerRow,
  noForgotten,
  percentUsed,
  strictestWhitelist,
  summarizeSmartScan,
  withTrashReading,
  type ReclaimNames,
} from "./dashboardModel";

const target = (id: string, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label: `L-${id}`,
  description: id,
  rel_path: id,
  category: "system",
  risk: "low",
  default_selected: true,
  path: `/Users/a/${id}`,
  exists: true,
  size_bytes: 100,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const child = (bucket: string, key: string, over: Partial<BreakdownItem> = {}): BreakdownItem => ({
  id: `${bucket}/${key}`,
  bucket,
  key,
  label: key,
  kb: null,
  category: "system",
  safety: "safe",
  default_selected: true,
  size_bytes: 10,
  members: [],
  member_count: 1,
  path: `/Users/a/Library/Caches/${key}`,
  app_path: null,
  bundle_hint: null,
  running: null,
  ...over,
});
const orphan = (bytes: number): OrphanGroup => ({
  bundle_id: `com.x.${bytes}`,
  items: [],
  total_bytes: bytes,
  last_modified_secs: 0,
  recently_used: false,
  may_contain_user_data: false,
});
const forgotten = (installers: number[], backups: number[], fda = false): ForgottenScan => ({
  installers: installers.map((size, i) => ({ path: `/d/i${i}.dmg`, name: `i${i}.dmg`, size_bytes: size, modified_secs: 0, source: "downloads" })),
  ios_backups: backups.map((size, i) => ({
    path: `/b/${i}`,
    device_name: null,
    product_type: null,
    ios_version: null,
    last_backup_secs: 0,
    size_bytes: size,
  })),
  backups_need_full_disk_access: fda,
  backups_outside_home: false,
});

describe("summarizeSmartScan", () => {
  // name, scan, expected safe ids, safe bytes, dev bytes
  const cases: [string, TargetScan[], string[], number, number][] = [
    ["a plain safe target", [target("a")], ["a"], 100, 0],
    ["the Trash never, even default-selected and safe", [target("user_trash", { size_bytes: 900 })], [], 0, 0],
    ["not default-selected", [target("a", { default_selected: false })], [], 0, 0],
    ["missing", [target("a", { exists: false })], [], 0, 0],
    ["medium risk", [target("a", { risk: "medium" })], [], 0, 0],
    ["review safety", [target("a", { safety: "review" })], [], 0, 0],
    [
      "a nested target selected with its parent counts once",
      [target("user_caches", { size_bytes: 500 }), target("npm", { nested_in: "user_caches", size_bytes: 200 })],
      ["user_caches", "npm"],
      500,
      0,
    ],
    [
      "breakdown children replace their bucket; running, sensitive or review children stay out",
      [
        target("user_caches", {
          size_bytes: 50,
          children: [
            child("user_caches", "ok"),
            child("user_caches", "open", { running: "App" }),
            child("user_caches", "secret", { sensitive: ["cookies"] }),
            child("user_caches", "maybe", { safety: "review" }),
            child("user_caches", "empty", { size_bytes: 0 }),
          ],
        }),
        target("covered", { nested_in: "user_caches", size_bytes: 999 }),
      ],
      ["user_caches/ok"],
      10,
      0,
    ],
    [
      "developer items outside the safe set, not under a safe parent, are for review",
      [
        target("dev_safe", { category: "developer", size_bytes: 30 }),
        target("dev_review", { category: "developer", risk: "medium", size_bytes: 40 }),
        target("dev_under_safe", { category: "developer", nested_in: "dev_safe", default_selected: false, size_bytes: 5 }),
        target("dev_missing", { category: "developer", exists: false, default_selected: false, size_bytes: 7 }),
      ],
      ["dev_safe"],
      30,
      40,
    ],
  ];
  it.each(cases)("%s", (_name, scan, ids, safeBytes, devBytes) => {
    const summary = summarizeSmartScan(scan, [], noForgotten());
    expect(summary.safeIds).toEqual(ids);
    expect(summary.safeBytes).toBe(safeBytes);
    expect(summary.devBytes).toBe(devBytes);
  });

  it("adds leftovers, installers, backups, the Trash and developer items into what needs review", () => {
    const scan = [target("user_trash", { size_bytes: 8 }), target("dev", { category: "developer", risk: "medium", size_bytes: 16 })];
    const summary = summarizeSmartScan(scan, [orphan(1), orphan(2)], forgotten([32, 64], [128], true));
    expect(summary).toMatchObject({
      orphanCount: 2,
      orphanBytes: 3,
      installerCount: 2,
      installerBytes: 96,
      backupCount: 1,
      backupBytes: 128,
      backupsNeedFda: true,
      trashBytes: 8,
      devBytes: 16,
      reviewBytes: 3 + 96 + 128 + 8 + 16,
    });
  });

  it("a developer cache folder that could not be read is said beside the safe figure, and makes the developer figure a floor", () => {
    const scan = [
      target("npm_cache", { category: "developer", exists: false, size_bytes: 0, failure: { kind: "not_read" }, error: "~/.npm: Permission denied" }),
      target("dev", { category: "developer", risk: "medium", size_bytes: 16 }),
    ];
    const summary = summarizeSmartScan(scan, [], noForgotten());
    expect([summary.cachesNotRead, summary.devNotRead, summary.devBytes]).toEqual([1, true, 16]);
    expect(summarizeSmartScan([scan[1]], [], noForgotten())).toMatchObject({ cachesNotRead: 0, devNotRead: false });
  });

  it("a Trash the scan could not read is not known, never its 0, until the bin is read", () => {
    const scan = [
      target("user_trash", { exists: false, size_bytes: 0, failure: { kind: "not_read" }, error: "~/.Trash: Permission denied" }),
      target("dev", { category: "developer", risk: "medium", size_bytes: 16 }),
    ];
    const summary = summarizeSmartScan(scan, [], noForgotten());
    expect([summary.trashNotRead, summary.reviewPartial, summary.reviewBytes]).toEqual([true, true, 16]);
    expect(withTrashReading(summary, null).trashNotRead).toBe(true);
    const read = withTrashReading(summary, { items: [], total_bytes: 602_000, count: 1, blocked: false });
    expect([read.trashNotRead, read.trashBytes, read.reviewBytes]).toEqual([false, 602_000, 602_016]);
  });

  // the Trash as read since the scan, the Trash and review figures then
  const readings: [string, TrashBinListing | null, number, number][] = [
    ["not read yet", null, 8, 24],
    // The scan could read no more of it: the Trash is not known, no figure counts it.
    ["blocked", { items: [], total_bytes: 0, count: 0, blocked: true }, 0, 16],
    ["a Trash folder not read", { items: [], total_bytes: 5, count: 1, blocked: false, unread: [{ path: "/Volumes/X/.Trashes/501", location: "X", detail: "" }] }, 0, 16],
    ["emptied", { items: [], total_bytes: 0, count: 0, blocked: false }, 0, 16],
    ["filled", { items: [], total_bytes: 50, count: 2, blocked: false }, 50, 66],
  ];
  it.each(readings)("the Trash read after the scan (%s) stands for it in every figure", (_name, bin, trash, review) => {
    const scan = [target("user_trash", { size_bytes: 8 }), target("dev", { category: "developer", risk: "medium", size_bytes: 16 })];
    const summary = withTrashReading(summarizeSmartScan(scan, [], noForgotten()), bin);
    expect([summary.trashBytes, summary.reviewBytes]).toEqual([trash, review]);
    const unread = bin !== null && (bin.blocked || (bin.unread?.length ?? 0) > 0);
    expect([summary.trashNotRead, summary.reviewPartial]).toEqual([unread, unread]);
    const tree = buildReclaimTree(scan, { ...NO_EXTRAS, trashBytes: bin ? (unread ? 0 : bin.total_bytes) : null }, NAMES);
    expect(tree.children?.find((c) => c.path === "block:user_trash")?.size_bytes ?? 0).toBe(trash);
  });
});

const volume = (total: number, available: number, purgeable = 0, free = available - purgeable): VolumeSpace => ({
  mount_point: "/",
  total_bytes: total,
  available_bytes: available,
  free_bytes: free,
  purgeable_bytes: purgeable,
});

describe("a cache item not wholly read", () => {
  it("is left out of the safe set even when offered ticked, and counted as not read", () => {
    const locked = child("user_caches", "locked", { size_bytes: 5_000_000, failure: { kind: "not_read" }, error: "not read" });
    const read = child("user_caches", "read", { size_bytes: 3_000_000 });
    const summary = summarizeSmartScan([target("user_caches", { children: [locked, read] })], [], noForgotten());
    expect(summary.safeIds).toEqual(["user_caches/read"]);
    expect(summary.safeBytes).toBe(3_000_000);
    expect(summary.cachesNotRead).toBe(1);
  });
});

describe("capacity", () => {
  // name, volume, safe bytes, app bytes, expected segments
  const cases: [string, VolumeSpace, number | null, number | null, [string, number][]][] = [
    ["before a scan: system, purgeable, free", volume(1000, 400, 100), null, null, [["system", 600], ["purgeable", 100], ["free", 300]]],
    ["apps and reclaim out of the used space", volume(1000, 400), 100, 200, [["system", 300], ["apps", 200], ["reclaim", 100], ["free", 400]]],
    ["a safe set of 0 draws no reclaim segment", volume(1000, 400), 0, null, [["system", 600], ["free", 400]]],
    ["reclaim is capped at the used space", volume(1000, 900), 5000, 300, [["reclaim", 100], ["free", 900]]],
    ["a full disk keeps an empty free segment", volume(1000, 0), null, null, [["system", 1000], ["free", 0]]],
    ["odd figures are clamped", volume(1000, 1200, 5000), -5, -1, [["purgeable", 1000], ["free", 0]]],
  ];
  it.each(cases)("%s", (_name, v, safe, apps, expected) => {
    expect(capacitySegments(v, safe, apps).map((s) => [s.id, s.bytes])).toEqual(expected);
  });

  it("projects the space after cleaning without passing the disk's size", () => {
    expect(availableAfterClean(volume(1000, 400), 100)).toBe(500);
    expect(availableAfterClean(volume(1000, 900), 5000)).toBe(1000);
    expect(availableAfterClean(volume(1000, 400), -50)).toBe(400);
  });

  it.each([
    [null, 0],
    [volume(0, 0), 0],
    [volume(1000, 333), 67],
  ] as const)("percent used of %o is %i", (v, pct) => {
    expect(percentUsed(v)).toBe(pct);
  });
});

const NAMES: ReclaimNames = {
  target: (t) => t.label,
  otherCaches: "OTHER",
  large: "LARGE",
  installers: "INST",
  backups: "BACK",
  orphans: "ORPH",
  dev: "DEV",
};
const NO_EXTRAS = { trashBytes: null, largeBytes: 0, installerBytes: 0, backupBytes: 0, orphanBytes: 0, devArtifactBytes: 0 };

describe("buildReclaimTree", () => {
  it("takes nested sizes out of their parent, drops empty and covered targets, sorts by size", () => {
    const tree = buildReclaimTree(
      [
        target("user_caches", { size_bytes: 500 }),
        target("npm", { nested_in: "user_caches", size_bytes: 200 }),
        target("gone", { exists: false }),
        target("zero", { size_bytes: 0 }),
        target("all_nested", { size_bytes: 50 }),
        target("inner", { nested_in: "all_nested", size_bytes: 50 }),
      ],
      { ...NO_EXTRAS, largeBytes: 1000, orphanBytes: 10 },
      NAMES,
    );
    expect(tree.children?.map((c) => [c.path, c.name, c.size_bytes])).toEqual([
      ["block:large", "LARGE", 1000],
      ["block:user_caches", "OTHER", 300],
      ["block:npm", "L-npm", 200],
      ["block:inner", "L-inner", 50],
      ["block:orphans", "ORPH", 10],
    ]);
    expect(tree).toMatchObject({ path: "block:root", size_bytes: 1560 });
  });

  it("leaves out targets that a broken-down bucket covers", () => {
    const tree = buildReclaimTree(
      [
        target("app_support_caches", { children: [child("app_support_caches", "x")] }),
        target("slack", { rel_path: "Library/Application Support/Slack/Cache" }),
      ],
      NO_EXTRAS,
      NAMES,
    );
    expect(tree.children?.map((c) => c.path)).toEqual(["block:app_support_caches"]);
  });

  it.each([
    ["block:large", "large"],
    ["block:user_trash", "trash"],
    ["block:orphans", "uninstall"],
    ["block:dev_artifacts", "dev"],
    ["block:forgotten_installers", "clean"],
    ["block:ios_backups", "clean"],
    ["block:npm_cache", "clean"],
  ])("a click on %s opens %s", (path, screen) => {
    expect(blockScreen(path)).toBe(screen);
  });
});

describe("forgotten panel", () => {
  const texts = {
    source: (s: string) => `S:${s}`,
    downloadedOn: (d: string) => `on ${d}`,
    unknownDevice: "Unnamed",
    lastBackup: (d: string) => `last ${d}`,
    date: (secs: number) => (secs ? `D${secs}` : "—"),
  };

  it("writes the second line of installers and backups", () => {
    expect(installerRow({ path: "/d/a.dmg", name: "a.dmg", size_bytes: 5, modified_secs: 9, source: "downloads" }, texts).sub).toBe(
      "S:downloads · /d — on D9",
    );
    expect(installerRow({ path: "/d/a.dmg", name: "a.dmg", size_bytes: 5, modified_secs: 0, source: "" }, texts).sub).toBe(
      "/d — on —",
    );
    const backup = { path: "/b/1", device_name: null, product_type: "iPhone12,1", ios_version: "17.6", last_backup_secs: 3, size_bytes: 1 };
    expect(backupRow(backup, texts)).toMatchObject({ title: "Unnamed", sub: "iPhone12,1 · iOS 17.6 · last D3" });
    expect(backupRow({ ...backup, device_name: "Old", product_type: null, ios_version: null }, texts)).toMatchObject({
      title: "Old",
      sub: "last D3",
    });
  });

  // requested, trashed, errors, their reasons → moved, failed, the failures as the screen writes them
  const refusal = "trashItemAtURL failed: Operation not permitted";
  const outcomes: [string, string[], string[], string[], FailureReason[], number, string[], RemovalFailure[]][] = [
    ["all moved", ["/a", "/b"], ["/a", "/b"], [], [], 2, [], []],
    [
      "one refused",
      ["/a", "/b"],
      ["/a"],
      [`/b: ${refusal}`],
      [{ kind: "permission" }],
      1,
      ["/b"],
      [{ path: "/b", reason: refusal, kind: "permission" }],
    ],
    [
      "a tool failed",
      ["/a"],
      [],
      ["/a: sem resposta em 30s"],
      [{ kind: "timed_out", tool: "osascript" }],
      0,
      ["/a"],
      [{ path: "/a", reason: "sem resposta em 30s", kind: "timed_out", tool: "osascript" }],
    ],
    ["none moved, no reason given", ["/a"], [], [], [], 0, ["/a"], []],
  ];
  it.each(outcomes)("a removal where %s", (_name, requested, trashed, errors, reasons, moved, failed, failures) => {
    const report = { dry_run: false, total_bytes: 7, trashed, errors, error_reasons: reasons, rejected: [] };
    expect(forgottenOutcome(requested, report)).toEqual({ requested: requested.length, moved, movedBytes: 7, failed, failures });
  });
});

describe("strictestWhitelist", () => {
  it("keeps every exclusion of the confirmed list and of the list saved now", () => {
    const shown = { excluded_target_ids: ["a"], excluded_rel_paths: ["Library/X"] };
    const now = { excluded_target_ids: ["a", "b"], excluded_rel_paths: [] };
    expect(strictestWhitelist(shown, now)).toEqual({ excluded_target_ids: ["a", "b"], excluded_rel_paths: ["Library/X"] });
  });
});
