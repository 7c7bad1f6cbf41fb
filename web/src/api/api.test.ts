import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetMock } from "../mock";
import { api } from "./api";
import { forgetHostHome, hostHomeFolder, noteHostHome } from "./home";

const wl = { excluded_target_ids: [], excluded_rel_paths: [] };
const prefs = { provider: "anthropic", model: "claude-haiku-5-5", effort: "low", persistTranscripts: true };

// Every method of the table, with the command it must reach.
const calls: [string, () => Promise<unknown>][] = [
  ["set_tray_labels", () => api.setTrayLabels({ diskFree: "", memory: "", pressureNormal: "", pressureWarn: "", pressureCritical: "", open: "", smartScan: "", quit: "" })],
  ["scan_caches", () => api.scanCaches()],
  ["clean_selected", () => api.cleanSelected(["xcode_derived_data"], true)],
  ["list_apps", () => api.listApps()],
  ["uninstall_app", () => api.uninstallApp("/Applications/Figma.app", true)],
  ["uninstall_app_with_options", () => api.uninstallAppWithOptions("/Applications/Figma.app", true, [], false)],
  ["system_status", () => api.systemStatus()],
  ["run_doctor", () => api.runDoctor()],
  ["status_extras", () => api.statusExtras()],
  ["status_counters", () => api.statusCounters()],
  ["kill_process", () => api.killProcess(1, "x")],
  ["volume_space", () => api.volumeSpace()],
  ["get_whitelist", () => api.getWhitelist()],
  ["set_whitelist", () => api.setWhitelist(wl)],
  ["scan_caches_with_whitelist", () => api.scanCachesWithWhitelist(wl)],
  ["clean_selected_with_whitelist", () => api.cleanSelectedWithWhitelist([], true, wl)],
  ["clean_delete_permanently", () => api.cleanDeletePermanently([], [], wl)],
  ["find_large_files", () => api.findLargeFiles(["Downloads"], 1)],
  ["trash_files", () => api.trashFiles([], true)],
  ["build_disk_map", () => api.buildDiskMap("~", 2, wl)],
  ["cancel_disk_map", () => api.cancelDiskMap()],
  ["disk_map_forget", () => api.forgetDiskMapPath("~/x")],
  ["list_startup_items", () => api.listStartupItems()],
  ["set_launch_agent_enabled", () => api.setLaunchAgentEnabled("/p", true)],
  ["find_duplicates", () => api.findDuplicates([], 1)],
  ["find_similar_photos", () => api.findSimilarPhotos([])],
  ["photo_thumbnail", () => api.photoThumbnail("/Users/voce/Pictures/a.jpg")],
  ["list_local_snapshots", () => api.listLocalSnapshots()],
  ["find_orphans", () => api.findOrphans()],
  ["trash_orphans", () => api.trashOrphans([], true)],
  ["scan_forgotten", () => api.scanForgotten(7)],
  ["trash_forgotten", () => api.trashForgotten([], true)],
  ["scan_projects", () => api.scanProjects([])],
  ["trash_projects", () => api.trashProjects([], [], true)],
  ["scan_worktrees", () => api.scanWorktrees([])],
  ["remove_worktrees", () => api.removeWorktrees([], false, true)],
  ["prune_worktrees", () => api.pruneWorktrees([], true)],
  ["scan_devtools", () => api.scanDevtools([])],
  ["run_devtool", () => api.runDevtool("brew_cleanup", true)],
  ["optimize_status", () => api.optimizeStatus()],
  ["run_optimize", () => api.runOptimize([], [], true)],
  ["set_keep_in_menu_bar", () => api.setKeepInMenuBar(false)],
  ["launch_at_login_status", () => api.launchAtLoginStatus()],
  ["set_launch_at_login", () => api.setLaunchAtLogin(false)],
  ["scan_privacy", () => api.scanPrivacy()],
  ["clean_privacy", () => api.cleanPrivacy([], true)],
  ["trash_history", () => api.trashHistory()],
  ["scan_trash_bin", () => api.scanTrashBin()],
  ["empty_trash_bin", () => api.emptyTrashBin([], true)],
  ["restore_trash_items", () => api.restoreTrashItems([])],
  ["open_full_disk_access_settings", () => api.openFullDiskAccessSettings()],
  ["app_update_check", () => api.appUpdateCheck()],
  ["app_update_install", () => api.appUpdateInstall()],
  ["restore_trash_session", () => api.restoreTrashSession("1700000300000")],
  ["reveal_in_finder", () => api.revealInFinder("/Users/voce/.Trash/a")],
  ["check_app_updates", () => api.checkAppUpdates()],
  ["open_app", () => api.openApp("/Applications/Figma.app")],
  ["assistant_key_set", () => api.assistantKeySet("k")],
  ["assistant_key_get", () => api.assistantKeyGet()],
  ["assistant_key_delete", () => api.assistantKeyDelete()],
  ["assistant_key_status", () => api.assistantKeyStatus()],
  ["get_assistant_prefs", () => api.getAssistantPrefs()],
  ["set_assistant_prefs", () => api.setAssistantPrefs(prefs)],
];

beforeEach(() => {
  vi.useFakeTimers();
  resetMock();
  delete window.__nimbraCalls;
});
afterEach(() => vi.useRealTimers());

describe("the call table", () => {
  it("has one method per command the interface uses, plus the progress subscription", () => {
    // 63 counted commands here, app_icon, onDiskMapProgress and homeFolder besides.
    expect(calls.length).toBe(63);
    expect(Object.keys(api).sort()).toHaveLength(66);
    expect(Object.keys(api)).toContain("appIcon");
    expect(Object.keys(api)).toContain("onDiskMapProgress");
    expect(Object.keys(api)).toContain("homeFolder");
  });

  it.each(calls)("reaches %s and answers after the sample delay", async (command, start) => {
    const call = start();
    await vi.advanceTimersByTimeAsync(350);
    await call;
    expect(window.__nimbraCalls?.[command]).toBe(1);
    expect(Object.keys(window.__nimbraCalls ?? {})).toEqual([command]);
  });
});

describe("the home folder", () => {
  afterEach(() => {
    forgetHostHome();
    localStorage.removeItem("nimbra.mock.trashHistoryFails");
  });

  it("comes with the Trash history answer", async () => {
    forgetHostHome();
    const history = api.trashHistory();
    await vi.advanceTimersByTimeAsync(350);
    expect((await history).home).toBe("/Users/voce");
    expect(hostHomeFolder()).toBe("/Users/voce");
  });

  it.each([
    ["/home/ana", "/home/ana"],
    ["/home/ana//", "/home/ana"],
    ["/", null],
    ["", null],
    ["home/ana", null],
    ["~", null],
    ["/home/../etc", null],
    ["/home/./ana", null],
    [42, null],
    [null, null],
  ])("%j is taken as %j", (given, known) => {
    forgetHostHome();
    noteHostHome(given);
    expect(hostHomeFolder()).toBe(known);
  });

  it("is asked for once more while unknown, and stays unknown when the host cannot answer", async () => {
    forgetHostHome();
    localStorage.setItem("nimbra.mock.trashHistoryFails", "1");
    let asked = api.homeFolder();
    await vi.advanceTimersByTimeAsync(350);
    expect(await asked).toBeNull();
    localStorage.removeItem("nimbra.mock.trashHistoryFails");
    asked = api.homeFolder();
    await vi.advanceTimersByTimeAsync(350);
    expect(await asked).toBe("/Users/voce");
    expect(await api.homeFolder()).toBe("/Users/voce");
    expect(window.__nimbraCalls?.trash_history).toBe(2);
  });
});

describe("announcements", () => {
  it("announces an emptied Trash after a real emptying only", async () => {
    const heard = vi.fn();
    window.addEventListener("nimbra:trash-emptied", heard);
    try {
      for (const dryRun of [true, false]) {
        const call = api.emptyTrashBin(null, dryRun);
        await vi.advanceTimersByTimeAsync(350);
        await call;
      }
      expect(heard).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener("nimbra:trash-emptied", heard);
    }
  });

  it.each([
    ["build folders", () => api.trashProjects([], [], false), "projects"],
    ["worktrees", () => api.removeWorktrees([], false, false), "projects"],
  ] as const)("announces a real move of %s as one of the project folders", async (_name, run, source) => {
    const heard = vi.fn();
    window.addEventListener("nimbra:trashed", heard);
    try {
      const call = run();
      await vi.advanceTimersByTimeAsync(350);
      await call;
      expect(heard.mock.calls.map(([e]) => (e as CustomEvent).detail.source)).toEqual([source]);
    } finally {
      window.removeEventListener("nimbra:trashed", heard);
    }
  });

  it("records a session of picked files with the bytes that moved", async () => {
    const path = "/Users/voce/Downloads/ubuntu-24.04-desktop-arm64.iso";
    const call = api.trashFiles([path], false);
    await vi.advanceTimersByTimeAsync(350);
    await call;
    const history = api.trashHistory();
    await vi.advanceTimersByTimeAsync(350);
    const newest = (await history).sessions[0];
    expect(newest.source).toBe("files");
    expect(newest.bytes).toBe(Math.round(3.1 * 1024 ** 3));
  });
});

// The lists that may be short come as lists, what could not be read beside them.
describe("lists asked with what could not be read", () => {
  afterEach(() => localStorage.removeItem("nimbra.mock.notRead"));
  const lists: [string, () => Promise<unknown[] & { notRead?: string[] }>][] = [
    ["find_large_files", () => api.findLargeFiles(["Downloads"], 1)],
    ["find_duplicates", () => api.findDuplicates(["Documents"], 1)],
    ["find_orphans", () => api.findOrphans()],
  ];
  it.each(lists)("%s hands on the list and the places not read", async (_command, start) => {
    localStorage.setItem("nimbra.mock.notRead", "/Users/voce/Locked, /Users/voce/Library/Containers");
    const call = start();
    await vi.advanceTimersByTimeAsync(350);
    const list = await call;
    expect(Array.isArray(list)).toBe(true);
    expect(list.length).toBeGreaterThan(0);
    expect(list.notRead).toEqual(["/Users/voce/Locked", "/Users/voce/Library/Containers"]);
  });
});
