import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api/api";
import { resetMock } from ".";
import { sampleDeletePermanently, sampleTargetScan } from "./caches";
import { sampleKillProcess, sampleStatusExtras } from "./system";

async function call<T>(start: () => Promise<T>): Promise<T> {
  const p = start();
  await vi.advanceTimersByTimeAsync(350);
  return p;
}

beforeEach(() => {
  vi.useFakeTimers();
  resetMock();
  delete window.__nimbraDiskWalks;
});
afterEach(() => vi.useRealTimers());

describe("sample cache scan", () => {
  it("has twenty targets with the breakdowns and sizes the screens rely on", () => {
    const scan = sampleTargetScan();
    expect(scan).toHaveLength(20);
    const byId = Object.fromEntries(scan.map((t) => [t.id, t]));
    expect(byId.user_caches.children).toHaveLength(40);
    expect(byId.user_logs.children).toHaveLength(6);
    expect(byId.app_support_caches.children).toHaveLength(16);
    for (const bucket of ["user_caches", "user_logs", "app_support_caches"]) {
      const children = byId[bucket].children ?? [];
      expect(byId[bucket].size_bytes).toBe(children.reduce((s, c) => s + c.size_bytes, 0));
    }
    expect(byId.xcode_derived_data).toMatchObject({ default_selected: true, size_bytes: Math.round(12.8 * 2 ** 30) });
    expect(byId.user_trash).toMatchObject({ size_bytes: 780 * 2 ** 20, entries: 57 });
    for (const id of ["homebrew_cache", "pip_cache", "jetbrains_caches"]) expect(byId[id].nested_in).toBe("user_caches");
    for (const id of ["cargo_registry_cache", "gradle_caches", "jetbrains_caches", "maven_repo"]) {
      expect(byId[id]).toMatchObject({ exists: false, size_bytes: 0 });
    }
    expect(scan.filter((t) => t.path.startsWith("docker://"))).toHaveLength(3);
  });
});

describe("sample trash and history", () => {
  it("a real clean of two cache children is recorded, listed in the Trash and can be put back", async () => {
    const children = (sampleTargetScan().find((t) => t.id === "user_caches")?.children ?? []).filter(
      (c) => c.default_selected && !c.running,
    );
    const ids = children.slice(0, 2).map((c) => c.id);
    const report = await call(() => api.cleanSelected(ids, false));
    expect(report.items.map((i) => i.id)).toEqual(ids);

    const history = await call(() => api.trashHistory());
    expect(history.sessions[0].source).toBe("clean");
    expect(history.sessions[0].entries).toHaveLength(2);

    const listed = await call(() => api.scanTrashBin());
    const newPaths = history.sessions[0].entries.map((e) => e.trashed);
    expect(listed.items.filter((i) => newPaths.includes(i.path))).toHaveLength(2);

    const restore = await call(() => api.restoreTrashSession(history.sessions[0].id));
    expect(restore.restored).toHaveLength(2);
    const after = await call(() => api.scanTrashBin());
    expect(after.items.filter((i) => newPaths.includes(i.path))).toHaveLength(0);
  });

  it("restoring a session twice skips what is already back", async () => {
    const first = await call(() => api.restoreTrashSession("1700000200000"));
    expect(first.restored).toEqual(["/Users/voce/Library/Logs/DiagnosticReports"]);
    expect(first.skipped).toEqual([
      { original: "/Users/voce/Library/Caches/com.spotify.client", trashed: "/Users/voce/.Trash/com.spotify.client", reason: "already_restored" },
    ]);
    const items = await call(() => api.restoreTrashItems(["/Users/voce/.Trash/Figma", "/nope"]));
    expect(items.restored).toEqual(["/Users/voce/Library/Application Support/Figma"]);
    expect(items.skipped).toEqual([{ original: "", trashed: "/nope", reason: "unknown" }]);
  });

  it("emptying the whole Trash frees its bytes, capped at the total, and forgets the trashed paths", async () => {
    const before = await call(() => api.volumeSpace());
    const listing = await call(() => api.scanTrashBin());
    const dry = await call(() => api.emptyTrashBin(null, true));
    expect(dry.bytes).toBe(listing.total_bytes);
    const real = await call(() => api.emptyTrashBin(null, false));
    expect(real.removed).toHaveLength(listing.count);
    const after = await call(() => api.volumeSpace());
    expect(after!.free_bytes).toBe(Math.min(after!.total_bytes, before!.free_bytes + listing.total_bytes));
    expect((await call(() => api.scanTrashBin())).count).toBe(0);
    const restore = await call(() => api.restoreTrashItems(["/Users/voce/.Trash/Figma"]));
    expect(restore.skipped[0].reason).toBe("unknown");
  });

  it("an item in use stays: neither deleted nor counted, and still listed", async () => {
    localStorage.setItem("nimbra.mock.emptyTrashFails", "Install macOS Sequoia.dmg");
    try {
      const busy = (await call(() => api.scanTrashBin())).items.find((item) => item.name === "Install macOS Sequoia.dmg")!;
      const report = await call(() => api.emptyTrashBin([busy.path], false));
      expect([report.removed, report.bytes, report.errors.length]).toEqual([[], 0, 1]);
      expect((await call(() => api.scanTrashBin())).items.map((item) => item.path)).toContain(busy.path);
    } finally {
      localStorage.removeItem("nimbra.mock.emptyTrashFails");
    }
  });

  it("reports a blocked Trash when the switch is on", async () => {
    localStorage.setItem("nimbra.mock.trashBlocked", "1");
    expect(await call(() => api.scanTrashBin())).toEqual({ items: [], total_bytes: 0, count: 0, blocked: true });
  });

  it("names a Trash item whose way back could not be read, with an unknown place in the Trash", async () => {
    localStorage.setItem("nimbra.mock.trashUnchecked", "com.figma.Desktop");
    const listed = (await call(() => api.scanTrashBin())).items.find((item) => item.name === "com.figma.Desktop")!;
    expect(listed).toMatchObject({ restorable: false, restore_failed_at: expect.stringMatching(/\/Library\/Caches$/) });
    const entry = (await call(() => api.trashHistory())).sessions
      .flatMap((session) => session.entries)
      .find((e) => e.trashed?.endsWith("/com.figma.Desktop"))!;
    expect(entry).toMatchObject({ in_trash: null, restorable: false, restore_failed_at: listed.restore_failed_at });
  });

  it("names the undo history on the listing when it could not be read", async () => {
    localStorage.setItem("nimbra.mock.trashHistoryUnreadable", "1");
    const listing = await call(() => api.scanTrashBin());
    expect(listing.history_unread).toMatch(/trash-history\.json$/);
    expect(listing.items.every((item) => item.origin === null)).toBe(true);
  });

  it("names the places the build folder search could not read", async () => {
    localStorage.setItem("nimbra.mock.projectsNotRead", "1");
    const scan = await call(() => api.scanProjects([]));
    expect(scan.not_read).toHaveLength(1);
    expect(scan.artifacts[0].size_unread).toBe(true);
  });

  it("refuses an unknown session", async () => {
    const p = api.restoreTrashSession("123");
    const check = expect(p).rejects.toThrow("session not found");
    await vi.advanceTimersByTimeAsync(350);
    await check;
  });
});

describe("sample disk map", () => {
  it("walks at once without the slow switch, then answers from memory", async () => {
    const progress: number[] = [];
    const stop = await api.onDiskMapProgress((p) => progress.push(p.scanned));
    const tree = await call(() => api.buildDiskMap("~", 2, { excluded_target_ids: [], excluded_rel_paths: [] }));
    expect(tree).toMatchObject({ name: "Home", path: "~", scanned: 48213, unreadable: 3 });
    expect(progress).toEqual([48213]);
    const library = tree.children?.find((c) => c.name === "Library");
    expect(library?.children?.every((c) => c.children === undefined)).toBe(true);
    await call(() => api.buildDiskMap("~", 2, { excluded_target_ids: [], excluded_rel_paths: [] }));
    expect(progress).toHaveLength(1);
    expect(window.__nimbraDiskWalks).toBe(1);
    stop();
  });

  it("a slow walk sends progress and answers a partial tree when cancelled", async () => {
    localStorage.setItem("nimbra.mock.diskSlow", "1");
    const progress: number[] = [];
    const stop = await api.onDiskMapProgress((p) => progress.push(p.scanned));
    const walk = api.buildDiskMap("~", 3, { excluded_target_ids: [], excluded_rel_paths: [] }, true);
    await vi.advanceTimersByTimeAsync(350 + 1000);
    expect(progress.slice(0, 3)).toEqual([1500, 3000, 4500]);
    const cancel = api.cancelDiskMap();
    await vi.advanceTimersByTimeAsync(350 + 100);
    await cancel;
    const tree = await walk;
    expect(tree.partial).toBe(true);
    stop();
  });
});

describe("sample live figures", () => {
  // The status screen turns these counters into rates, so a step back would read as a negative rate.
  it.each(["net_rx_total", "net_tx_total", "disk_read_bytes", "disk_written_bytes"] as const)(
    "%s grows with every call",
    (field) => {
      let previous = -1;
      for (let i = 0; i < 500; i++) {
        const value = sampleStatusExtras()[field];
        expect(value, `call ${i + 1}`).toBeGreaterThan(previous);
        previous = value;
      }
    },
  );

  it("lists processor use falling with the list position on every call, a killed process gone", () => {
    for (let i = 0; i < 300; i++) {
      if (i === 150) expect(sampleKillProcess(2210, "Xcode")).toBe("sent");
      const cpu = sampleStatusExtras().processes.map((p) => p.cpu_percent ?? 0);
      expect(cpu).toHaveLength(i < 150 ? 11 : 10);
      for (let k = 1; k < cpu.length; k++) expect(cpu[k], `call ${i + 1}, row ${k + 1}`).toBeLessThan(cpu[k - 1]);
    }
  });
});

describe("sample permanent deletion", () => {
  it("deletes for good: its one item does not go to the Trash", () => {
    const report = sampleDeletePermanently(["/Users/voce/Library/Caches/a", "/Users/voce/Library/Caches/b"]);
    expect(report).toMatchObject({ dry_run: false, total_bytes: 0, trashed_bytes: 0, permanent_bytes: 0 });
    expect(report.items).toEqual([
      {
        id: "user_caches",
        path: "/Users/voce/Library/Caches",
        bytes: 0,
        entries_removed: 2,
        errors: [],
        to_trash: false,
        trash_failed: [],
        error_reasons: [],
        trash_failed_reasons: [],
      },
    ]);
  });
});

describe("other samples", () => {
  it("a process that is not the user's stays listed", async () => {
    expect(await call(() => api.killProcess(412, "WindowServer"))).toBe("not_yours");
    expect(await call(() => api.killProcess(412, "Finder"))).toBe("name_mismatch");
    expect(await call(() => api.killProcess(99999, "x"))).toBe("not_found");
    expect((await call(() => api.statusExtras())).processes.some((p) => p.pid === 412)).toBe(true);
    expect(await call(() => api.killProcess(2301, "Spotify"))).toBe("sent");
    expect((await call(() => api.statusExtras())).processes.some((p) => p.pid === 2301)).toBe(false);
  });

  it("refuses dirty worktrees unless allowed, and a real removal frees their bytes", async () => {
    const scan = await call(() => api.scanWorktrees([]));
    const dirty = scan.repos.flatMap((r) => r.worktrees).find((w) => w.dirty && !w.no_commits)!;
    const refused = await call(() => api.removeWorktrees([dirty.path], false, true));
    expect(refused.rejected[0]).toMatchObject({ code: "worktree_dirty", params: { path: dirty.path, count: "12" } });
    expect(refused.errors).toHaveLength(1);
    const done = await call(() => api.removeWorktrees([dirty.path], true, false));
    expect(done.trashed).toEqual([dirty.path]);
    expect(done.pruned_repos).toHaveLength(1);
    const again = await call(() => api.scanWorktrees([]));
    expect(again.repos.flatMap((r) => r.worktrees).some((w) => w.path === dirty.path)).toBe(false);
  });

  it("launch at login and the update check follow their switches", async () => {
    expect(await call(() => api.launchAtLoginStatus())).toBe(false);
    expect(await call(() => api.setLaunchAtLogin(true))).toBe(true);
    expect(localStorage.getItem("nimbra.mock.autostart")).toBe("1");
    expect(await call(() => api.appUpdateCheck())).toBeNull();
    localStorage.setItem("nimbra.mock.appUpdate", "0.3.0");
    expect(await call(() => api.appUpdateCheck())).toEqual({
      version: "0.3.0",
      current_version: "0.1.4",
      notes: "Correções e melhorias.",
      date: null,
    });
  });

  it("keeps assistant keys per provider, defaulting to the saved provider", async () => {
    await call(() => api.assistantKeySet("sk-or-1"));
    expect(await call(() => api.assistantKeyStatus("openrouter"))).toBe(true);
    await call(() => api.setAssistantPrefs({ provider: "anthropic", model: "claude-haiku-5-5", effort: "low", persistTranscripts: false }));
    expect(await call(() => api.assistantKeyGet())).toBeNull();
    expect(await call(() => api.getAssistantPrefs())).toMatchObject({ provider: "anthropic", effort: "low" });
    await call(() => api.assistantKeyDelete("openrouter"));
    expect(await call(() => api.assistantKeyGet("openrouter"))).toBeNull();
  });

  it("draws a thumbnail coloured by the file name", async () => {
    const url = await call(() => api.photoThumbnail("/Users/voce/Pictures/IMG_1.jpg"));
    expect(url.startsWith("data:image/svg+xml;base64,")).toBe(true);
    const svg = atob(url.split(",")[1]);
    const hue = [..."IMG_1.jpg"].reduce((s, c) => s + c.charCodeAt(0), 0) % 360;
    expect(svg).toContain(`hsl(${hue}, 45%, 42%)`);
    expect(svg).toContain("IMG_1.jpg");
  });
});
