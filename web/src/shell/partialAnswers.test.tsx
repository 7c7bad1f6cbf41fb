// Answers that come back whole but mark a part they could not read. Every field by which an
// answer of web/src/api/types.ts marks such a part is declared with the type `NotRead`, and
// is found here by that type through the compiler, never by its name. The screens that read
// each one are found from their code the same way (the field itself, or a figure the mark
// names as built from the part, read by the screen or by a store or helper it uses). Each
// reader has rows here that give an answer with the part marked and check, in both
// languages, that the screen names it and draws nothing of it as read: no figure, no 0, no
// row dropped, no tick or "OK", no dictionary key, no blank count. A new field of that type,
// or a new screen reading one, with no row fails the table. One whose screen does not draw it
// as it should yet is a known gap, with why, and counts as a failure once it has rows.
import { act, cleanup, render, screen, within } from "@testing-library/react";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { atLeast } from "../components";
import type {
  DiskMapNode,
  DoctorReport,
  InstalledApp,
  TargetScan,
  TrashBinItem,
  TrashBinListing,
  UninstallExtras,
  WorktreeInfo,
  WorktreeRepo,
  WorktreeScan,
} from "../api/types";
import { dictionaries, setLocale, translate } from "../i18n";
import { appsCache, appsStore } from "../lib/appsStore";
import { diskMapStore } from "../lib/diskMapStore";
import { cleanItemsCache, cleanStore } from "../lib/cleanStore";
import { largeFilesStore } from "../lib/largeFilesStore";
import { orphansStore } from "../lib/orphansStore";
import { reasonText } from "../lib/failureReason";
import { formatBytes } from "../lib/format";
import { trashReading } from "../lib/trashReading";
import { DashboardScreen } from "../screens/dashboard/DashboardScreen";
import { CacheSection } from "../screens/dev/CacheSection";
import { CleanScreen } from "../screens/clean/CleanScreen";
import { DuplicatesScreen } from "../screens/duplicates/DuplicatesScreen";
import { DiskScreen } from "../screens/disk/DiskScreen";
import { DoctorScreen } from "../screens/doctor/DoctorScreen";
import { HistoryScreen } from "../screens/history/HistoryScreen";
import { OptimizeScreen } from "../screens/optimize/OptimizeScreen";
import { StartupScreen } from "../screens/startup/StartupScreen";
import { ToolSection } from "../screens/dev/ToolSection";
import { TrashScreen } from "../screens/trash/TrashScreen";
import { UninstallExtrasNotes } from "../screens/uninstall/ExtrasNotes";
import { OrphansPanel } from "../screens/uninstall/OrphansPanel";
import { UpdatesPanel } from "../screens/uninstall/UpdatesPanel";
import { LargeFilesScreen } from "../screens/large/LargeFilesScreen";
import { PrivacyScreen } from "../screens/privacy/PrivacyScreen";
import { WorktreeSection } from "../screens/dev/WorktreeSection";
import { DevScreen } from "../screens/dev/DevScreen";
import { SimilarTab } from "../screens/duplicates/SimilarTab";
import { StatusScreen } from "../screens/status/StatusScreen";
import { UninstallScreen } from "../screens/uninstall/UninstallScreen";
import { SETTINGS_KEY, SettingsProvider } from "../settings/settings";
import { fieldsReadByScreen, loadProgram, markedFields, readersOf } from "./testing/notReadFields";

// ---- The fields and their readers, from the code ----

const program = loadProgram();
const FIELDS = markedFields(program);
const READERS = readersOf(FIELDS, fieldsReadByScreen(program));

// ---- Answers ----

const target = (id: string, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label: id,
  description: id,
  rel_path: `.${id}`,
  category: "developer",
  risk: "low",
  default_selected: true,
  path: `/Users/a/.${id}`,
  exists: true,
  size_bytes: 4_100,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const NPM_LOCKED = target("npm_cache", { exists: false, size_bytes: 0, failure: { kind: "not_read" }, error: "/Users/a/.npm: Permission denied" });
const XCODE_LOCKED = {
  id: "user_caches/com.apple.dt.Xcode",
  bucket: "user_caches",
  key: "com.apple.dt.Xcode",
  label: "Xcode",
  kb: null,
  category: "developer",
  safety: "safe" as const,
  default_selected: true,
  size_bytes: 0,
  members: ["com.apple.dt.Xcode"],
  member_count: 1,
  path: "/Users/a/Library/Caches/com.apple.dt.Xcode",
  app_path: null,
  bundle_hint: null,
  running: null,
  failure: { kind: "not_read" as const },
  error: "Permission denied",
};
const OTHER_VOLUME = "/Volumes/X/.Trashes/501/old.dmg";
const bin = (over: Partial<TrashBinListing>): TrashBinListing => ({ items: [], total_bytes: 0, count: 0, blocked: false, ...over });
const app = (over: Partial<InstalledApp> = {}): InstalledApp => ({
  name: "Notes",
  bundle_id: "com.a.notes",
  version: "1",
  path: "/Applications/Notes.app",
  size_bytes: 36_900,
  protected: false,
  icon_base64: null,
  ...over,
});
const trashItem = (over: Partial<TrashBinItem> = {}): TrashBinItem => ({
  path: "/Users/a/.Trash/report.pdf",
  name: "report.pdf",
  size_bytes: 5_000,
  is_dir: false,
  moved_secs: 1_700_000_000,
  location: "Home",
  origin: "/Users/a/Documents/report.pdf",
  session_id: null,
  ...over,
});
const NO_EXTRAS: UninstallExtras = {
  in_dock: false,
  dock_unreadable: null,
  system_launch_items: [],
  personal_data: [],
  vendor_uninstaller: null,
  security_software: false,
};
const worktree = (over: Partial<WorktreeInfo>): WorktreeInfo => ({
  path: "/Users/a/code/app-feature",
  branch: "feature",
  head: "abc",
  exists: true,
  size_bytes: 9_000,
  last_commit_secs: 1_700_000_000,
  dirty: false,
  changed_files: 0,
  no_commits: false,
  merged: false,
  locked: false,
  prunable: false,
  has_env_files: false,
  ...over,
});
/** A scan with the one part the field marks. */
function worktreeScan(field: string): WorktreeScan {
  const marks: Record<string, Partial<WorktreeInfo>> = {
    "WorktreeInfo.head_not_read": { head: null, last_commit_secs: null, merged: null, head_not_read: "fatal: bad object HEAD" },
    "WorktreeInfo.status_not_read": { dirty: true, status_not_read: "fatal: index file corrupt", status_not_read_reason: { kind: "tool_failed", tool: "git" } },
    "WorktreeInfo.size_not_read": { size_not_read: "/Users/a/code/app-feature/locked: Permission denied" },
    // Answered with the worktree left out, as the scan does with one it could not read.
    "WorktreeInfo.not_read": {
      size_bytes: 0,
      not_read: "/Users/a/code/app-feature/.git: Permission denied",
      left_out: "/Users/a/code/app-feature/.git: Permission denied",
      left_out_reason: { kind: "not_read" },
    },
  };
  const repo: WorktreeRepo = {
    name: "app",
    main_path: "/Users/a/code/app",
    git_dir: "/Users/a/code/app/.git",
    default_branch: "main",
    worktrees: field === "WorktreeRepo.unreadable" ? [] : [worktree(marks[field] ?? {})],
    total_bytes: 9_000,
    prunable_count: 0,
    unreadable: field === "WorktreeRepo.unreadable" ? "fatal: not a git repository" : null,
    ...(field === "WorktreeRepo.unreadable" ? { unreadable_reason: { kind: "tool_failed" as const, tool: "git" } } : {}),
  };
  if (field === "WorktreeScan.git_failure")
    return { git_available: false, repos: [], count: 0, total_bytes: 0, roots: ["/Users/a"], git_failure: { kind: "tool_failed", tool: "xcode-select" }, git_error: "xcode-select: failed" };
  return {
    git_available: true,
    repos: [repo],
    count: 1,
    total_bytes: 9_000,
    roots: ["/Users/a"],
    ...(field === "WorktreeScan.not_read" ? { not_read: ["/Users/a/locked: Permission denied"] } : {}),
    ...(field === "WorktreeScan.not_read_places"
      ? {
          not_read: ["/Users/a/locked: Permission denied", "/Users/a/locked/.git: Permission denied"],
          not_read_places: [{ path: "/Users/a/locked", reason_kind: "permission" as const, detail: "Permission denied (os error 13)" }],
        }
      : {}),
  };
}
/** A project's node_modules of 7 MB, measured whole or in part. */
const nodeModules = (sizeUnread: boolean) => ({
  path: "/Users/a/code/app/node_modules",
  kind: "node_modules",
  project_name: "app",
  project_path: "/Users/a/code/app",
  size_bytes: 7_000_000,
  modified_secs: 1_600_000_000,
  recent: false,
  size_unread: sizeUnread,
});
const doctor = (checks: DoctorReport["checks"]): DoctorReport => ({ checks, os: "Darwin 24", arch: "aarch64", generated_secs: 1_700_000_000 });
const diskTree = (): DiskMapNode => ({
  name: "a",
  path: "/Users/a",
  size_bytes: 12_604_100,
  scanned: 40,
  unreadable: 1,
  partial: true,
  children: [
    { name: "Movies", path: "/Users/a/Movies", size_bytes: 12_600_000 },
    { name: "Big", path: "/Users/a/Big", size_bytes: 4_100, denied: true },
  ],
});

// ---- What each row looks at ----

const settle = () => act(async () => {});
const textOf = (element: Element | null) => element?.textContent ?? "";
/** A dictionary key drawn as a text ("doctor.checks.crashes_app.info"): a section of the dictionary, a dot, a name. */
const RAW_KEY = new RegExp(`\\b(${Object.keys(dictionaries.en).join("|")})\\.[a-z][a-zA-Z_]*(\\.[a-zA-Z_]+|[A-Z_][a-zA-Z_]*)`);
/** A figure: a number, or a size. */
const FIGURE = /\d/;

function noRawKeys() {
  expect((document.body.textContent ?? "").match(RAW_KEY)?.[0] ?? null).toBeNull();
}

async function waitFor(check: () => void) {
  for (let i = 0; ; i++) {
    try {
      check();
      return;
    } catch (error) {
      if (i > 200) throw error;
      await act(async () => void (await new Promise((resolve) => setTimeout(resolve, 5))));
    }
  }
}

const inSettings = (view: ReactElement) => render(<SettingsProvider>{view}</SettingsProvider>);

/**
 * Presses an action, then the confirmation's button (`confirm`, a dictionary key) when the
 * screen asks one: the answers of these actions are drawn only after.
 */
async function pressAndConfirm(button: () => HTMLElement, confirm: string | null, values?: Record<string, string | number>) {
  await waitFor(() => expect(button()).toBeEnabled());
  await act(async () => button().click());
  if (confirm === null) return;
  const dialog = await screen.findByRole("alertdialog");
  await act(async () => within(dialog).getByRole("button", { name: translate(confirm, values) }).click());
}

/**
 * A row that mounts a screen on the given answers and waits until it says each text;
 * `noFigure`: places that must hold no number once the part is marked.
 */
function says(
  field: string,
  screenName: string,
  what: string,
  arrange: () => ReactElement,
  texts: () => string[],
  noFigure: string[] = [],
  /** Dictionary key of a button the user presses first (a check that runs only when asked). */
  press?: string,
): Row {
  return {
    field,
    screen: screenName,
    what,
    run: async () => {
      inSettings(arrange());
      if (press) {
        const button = await screen.findByRole("button", { name: translate(press) });
        await act(async () => button.click());
      }
      await waitFor(() => {
        for (const text of texts()) expect(document.body).toHaveTextContent(text);
      });
      for (const where of noFigure) {
        const places = [...document.querySelectorAll(where)];
        expect(places.length).toBeGreaterThan(0);
        for (const place of places) expect(textOf(place)).not.toMatch(FIGURE);
      }
      noRawKeys();
    },
  };
}

interface Row {
  field: string;
  screen: string;
  /** What the row shows of the part (the healthy answer has a figure there the mark must take away). */
  what: string;
  run: () => Promise<void>;
}

const rows: Row[] = [
  {
    field: "TargetScan.failure",
    screen: "dev",
    what: "a tool cache folder that could not be read stays listed, named, with no size; the total is a floor",
    run: async () => {
      vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([NPM_LOCKED, target("pip_cache")]);
      inSettings(<CacheSection active />);
      await waitFor(() => expect(document.querySelector('[data-id="npm_cache"]')).not.toBeNull());
      const row = document.querySelector('[data-id="npm_cache"]') as HTMLElement;
      expect(textOf(row.querySelector(".cell-size"))).toBe("—");
      expect(within(row).getByRole("checkbox")).not.toBeChecked();
      expect(screen.getByTestId("dev-cache-unread")).toHaveTextContent(translate("clean.folderUnread", { path: NPM_LOCKED.path }));
      expect(document.querySelector(".dev-caches")).toHaveTextContent(translate("common.atLeast", { size: formatBytes(4_100) }));
      noRawKeys();
    },
  },
  says(
    "TargetScan.failure",
    "dashboard",
    "a developer cache folder the smart scan could not read is said beside the safe figure; the developer figure is a floor",
    () => {
      vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([NPM_LOCKED, target("gradle_cache", { risk: "medium", default_selected: false })]);
      return <DashboardScreen go={() => undefined} active />;
    },
    () => [translate("home.cachesNotRead", { count: 1 }), translate("common.atLeast", { size: formatBytes(4_100) })],
    [],
    "dashboard.smartScan",
  ),
  {
    field: "BreakdownItem.failure",
    screen: "dev",
    what: "a tool cache not wholly read is marked, no size drawn as read, not ticked",
    run: async () => {
      vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([
        target("user_caches", { rel_path: "Library/Caches", category: "system", children: [XCODE_LOCKED] }),
        target("pip_cache"),
      ]);
      inSettings(<CacheSection active />);
      await waitFor(() => expect(document.querySelector(`[data-id="${XCODE_LOCKED.id}"]`)).not.toBeNull());
      const row = document.querySelector(`[data-id="${XCODE_LOCKED.id}"]`) as HTMLElement;
      expect(row).toHaveTextContent(translate("clean.rowUnread"));
      expect(textOf(row.querySelector(".cell-size"))).not.toMatch(FIGURE);
      expect(within(row).getByRole("checkbox")).not.toBeChecked();
      expect(document.querySelector(".dev-caches")).toHaveTextContent(translate("common.atLeast", { size: formatBytes(4_100) }));
      noRawKeys();
    },
  },
  ...(
    [
      ["TrashBinListing.blocked", bin({ blocked: true }), "home.quickTrashBlocked"],
      [
        "TrashBinListing.unread",
        bin({ total_bytes: 602_000, count: 1, unread: [{ path: "/Volumes/X/.Trashes/501", location: "X", detail: "Permission denied" }] }),
        "home.quickTrashUnread",
      ],
    ] as const
  ).map(
    ([field, answer, hint]): Row => ({
      field,
      screen: "dashboard",
      what: "the Trash tile says why and draws no size (never 0 B)",
      run: async () => {
        // The Trash read before: its figure is what a mark must take away.
        const read = vi.spyOn(api, "scanTrashBin").mockResolvedValue(bin({ total_bytes: 602_000, count: 1 }));
        inSettings(<DashboardScreen go={() => undefined} active />);
        await act(async () => void (await trashReading.getState().read()));
        expect(screen.getByTestId("quick-trash")).toHaveTextContent(formatBytes(602_000));
        read.mockResolvedValue(answer);
        await act(async () => void (await trashReading.getState().read()));
        const tile = screen.getByTestId("quick-trash");
        expect(tile).toHaveTextContent(translate(hint));
        expect(textOf(tile.querySelector(".quick-value"))).toBe("—");
        noRawKeys();
      },
    }),
  ),
  {
    field: "HealthCheck.value",
    screen: "doctor",
    what: "crash reports that could not be read are said as such: no blank count, no key, no OK",
    run: async () => {
      vi.spyOn(api, "runDoctor").mockResolvedValue(
        doctor([
          { id: "crashes_app", level: "info", value: null },
          { id: "crashes_all", level: "info", value: null },
          { id: "memory_pressure", level: "ok", value: "normal" },
        ]),
      );
      render(<DoctorScreen active go={() => undefined} />);
      await waitFor(() => expect(document.querySelector('[data-check="crashes_app"]')).not.toBeNull());
      for (const id of ["crashes_app", "crashes_all"]) {
        const row = document.querySelector(`[data-check="${id}"]`) as HTMLElement;
        expect(row).toHaveTextContent(translate(`doctor.checks.${id}.notRead`));
        expect(row).toHaveTextContent(translate("doctor.level.notRead"));
        expect(row.querySelector(".doctor-text .muted")?.textContent).not.toMatch(/^\s/);
      }
      noRawKeys();
    },
  },
  {
    field: "HealthCheck.value",
    screen: "doctor",
    what: "Full Disk Access is not drawn as OK beside a Trash macOS would not let be read",
    run: async () => {
      vi.spyOn(api, "runDoctor").mockResolvedValue(
        doctor([
          { id: "full_disk_access", level: "ok", value: null },
          { id: "trash_access", level: "warn", value: null },
        ]),
      );
      render(<DoctorScreen active go={() => undefined} />);
      await waitFor(() => expect(document.querySelector('[data-check="full_disk_access"]')).not.toBeNull());
      const row = document.querySelector('[data-check="full_disk_access"]') as HTMLElement;
      expect(row).not.toHaveTextContent(translate("doctor.checks.full_disk_access.ok"));
      expect(textOf(row.querySelector(".badge"))).not.toBe(translate("doctor.level.ok"));
      expect(row).toHaveTextContent(translate("doctor.checks.full_disk_access.trashRefused"));
      noRawKeys();
    },
  },
  {
    field: "DiskMapNode.denied",
    screen: "disk",
    what: "a folder that could not be listed is named as not read in the largest items and the map's note, with no size or share",
    run: async () => {
      vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
      const tree = diskTree();
      diskMapStore.setState({ root: "~", tree, currentNode: null, scannedRoot: "~" });
      render(<DiskScreen />);
      await settle();
      const big = [...document.querySelectorAll(".disk-top-row")].find((row) => row.textContent?.includes("Big")) as HTMLElement;
      expect(big).toBeDefined();
      expect(big).toHaveTextContent(translate("disk.topNotRead"));
      expect(textOf(big)).not.toMatch(FIGURE);
      expect(document.querySelector(".treemap-denied")).toHaveTextContent("Big");
      noRawKeys();
    },
  },
  ...(
    [
      ["DiskMapNode.unreadable", () => translate("disk.unreadableNote", { count: 1 })],
      ["DiskMapNode.partial", () => translate("disk.partialNote", { count: "40" })],
    ] as const
  ).map(
    ([field, note]): Row => ({
      field,
      screen: "disk",
      what: "the map says it is short by what could not be read",
      run: async () => {
        vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
        diskMapStore.setState({ root: "~", tree: diskTree(), currentNode: null, scannedRoot: "~", isLoading: false });
        render(<DiskScreen />);
        await settle();
        expect(document.body).toHaveTextContent(note());
        noRawKeys();
      },
    }),
  ),
  ...(
    [
      ["InstalledApp.folder_unread", [app(), app({ name: "Applications", path: "/Applications", folder_unread: true, size_bytes: 0 })]],
      ["InstalledApp.size_unread", [app({ size_unread: true })]],
    ] as const
  ).flatMap(([field, answer]): Row[] => [
    {
      field,
      screen: "dashboard",
      what: "the Apps tile says what could not be read and its size is a floor",
      run: async () => {
        vi.spyOn(api, "listApps").mockResolvedValue(structuredClone([...answer]));
        inSettings(<DashboardScreen go={() => undefined} active />);
        await act(async () => void (await appsStore.loadApps(true)));
        const tile = screen.getByTestId("quick-uninstall");
        expect(tile).toHaveTextContent(translate("unread.one"));
        expect(tile).toHaveTextContent(translate("common.atLeast", { size: formatBytes(36_900) }));
        expect(tile).not.toHaveTextContent(translate("home.quickAppsCount", { count: 1 }));
        noRawKeys();
      },
    },
  ]),
  {
    field: "InstalledApp.folder_unread",
    screen: "uninstall",
    what: "the Apps tab names the folder it could not list and offers to read it again; the folder is no app",
    run: async () => {
      vi.spyOn(api, "listApps").mockResolvedValue([app(), app({ name: "Applications", path: "/Applications", folder_unread: true, size_bytes: 0 })]);
      inSettings(<UninstallScreen />);
      await waitFor(() => expect(screen.getByTestId("apps-folder-unread")).toBeInTheDocument());
      const note = screen.getByTestId("apps-folder-unread");
      expect(note).toHaveTextContent(translate("uninstall.folderNotListed", { path: "/Applications" }));
      expect(within(note).getByRole("button", { name: translate("common.retry") })).toBeEnabled();
      noRawKeys();
    },
  },
  says(
    "TrashBinListing.history_unread",
    "trash",
    "a history that could not be read is said: no item is taken as put there by someone else",
    () => {
      vi.spyOn(api, "scanTrashBin").mockResolvedValue(
        bin({ items: [trashItem({ origin: null })], total_bytes: 5_000, count: 1, history_unread: "/Users/a/Library/Application Support/Nimbra/history.json" }),
      );
      return <TrashScreen active go={() => undefined} />;
    },
    () => [translate("trash.historyUnread")],
  ),
  says(
    "TrashBinItem.size_unread",
    "trash",
    "an item measured in part: its size and the total are floors, and the header says how many",
    () => {
      vi.spyOn(api, "scanTrashBin").mockResolvedValue(bin({ items: [trashItem({ size_unread: true })], total_bytes: 5_000, count: 1 }));
      return <TrashScreen active go={() => undefined} />;
    },
    () => [translate("common.atLeast", { size: formatBytes(5_000) }), translate("trash.countSizesUnread", { count: 1, unread: 1 })],
  ),
  says(
    "TrashHistory.unreadable",
    "history",
    "a history that could not be read is said, never an empty history",
    () => {
      vi.spyOn(api, "trashHistory").mockResolvedValue({ sessions: [], home: "/Users/a", unreadable: true });
      return <HistoryScreen active />;
    },
    () => [translate("history.unreadable")],
  ),
  says(
    "StartupItem.not_read",
    "startup",
    "an agent that could not be read is neither on nor off, and offers no switch",
    () => {
      vi.spyOn(api, "listStartupItems").mockResolvedValue([
        { id: "com.a.agent", label: "com.a.agent", kind: "launch_agent", path: "/Users/a/Library/LaunchAgents/com.a.agent.plist", enabled: false, managed_by_system: false, not_read: true },
      ]);
      return <StartupScreen />;
    },
    () => [translate("startup.notRead"), translate("startup.notReadButton")],
  ),
  ...(["OptimizeEnv.unread", "OptimizeTaskState.unread"] as const).map((field) =>
    says(
      field,
      "optimize",
      field === "OptimizeEnv.unread" ? "a state that could not be read is said as unknown" : "items that could not be checked are counted, never 'nothing to do'",
      () => {
        vi.spyOn(api, "optimizeStatus").mockResolvedValue({
          env: { on_battery: false, battery_percent: null, vpn_connected: false, memory_pressure_critical: false, unread: ["power"] },
          tasks: [{ id: "broken_agents", admin: false, blocked: null, items: [], unread: ["/Users/a/Library/LaunchAgents/x.plist"] }],
        });
        return <OptimizeScreen active go={() => undefined} />;
      },
      () =>
        field === "OptimizeEnv.unread"
          ? [translate("optimize.envUnread.power")]
          : [translate("optimize.unreadItems", { count: 1 })],
    ),
  ),
  says(
    "OptimizeTaskState.blocked",
    "optimize",
    "a task held back by a reading that could not be made says so",
    () => {
      vi.spyOn(api, "optimizeStatus").mockResolvedValue({
        env: { on_battery: false, battery_percent: null, vpn_connected: false, memory_pressure_critical: false, unread: ["pressure"] },
        tasks: [{ id: "purge_memory", admin: true, blocked: "pressure_unread", items: [] }],
      });
      return <OptimizeScreen active go={() => undefined} />;
    },
    () => [translate("optimize.blocked.pressure_unread")],
  ),
  says(
    "DevtoolItem.failure",
    "dev",
    "a tool that is there but could not be asked is said, with no size",
    () => {
      vi.spyOn(api, "scanDevtools").mockResolvedValue({
        items: [
          { kind: "brew_cleanup", id: "brew_cleanup", available: false, reclaim_bytes: null, count: 0, detail: [], path: null, size_bytes: 0, failure: { kind: "timed_out", tool: "brew" }, error: "brew: no answer" },
        ],
      });
      return <ToolSection extraRoots={[]} active />;
    },
    () => [translate("devclean.toolsScanFailed", { reason: reasonText("timed_out", "brew") }), translate("devclean.toolsFailedBadge")],
  ),
  says(
    "DevtoolScan.not_read",
    "dev",
    "folders that were not searched are said",
    () => {
      vi.spyOn(api, "scanDevtools").mockResolvedValue({ items: [], not_read: ["/Users/a/Code/locked"] });
      return <ToolSection extraRoots={[]} active />;
    },
    () => [translate("unread.one")],
  ),
  says(
    "UninstallExtras.dock_unreadable",
    "uninstall",
    "a Dock that could not be read is said: its tile is not known to be there or not",
    () => <UninstallExtrasNotes extras={{ ...NO_EXTRAS, dock_unreadable: { kind: "tool_unavailable", tool: "defaults" } }} />,
    () => [translate("uninstall.dockUnreadable", { reason: reasonText("tool_unavailable", "defaults") })],
  ),
  says(
    "PersonalDataItem.unread",
    "uninstall",
    "a folder of the user's data that could not be listed is said, with no size",
    () => (
      <UninstallExtrasNotes
        extras={{ ...NO_EXTRAS, personal_data: [{ kind: "documents", path: "/Users/a/Documents/Notes", size_bytes: 0, unread: { kind: "permission" } }] }}
      />
    ),
    () => [translate("uninstall.personalUnread.documents", { reason: reasonText("permission") }), translate("uninstall.personalUnreadHint")],
    ['[data-testid="personal-unread"] > span'],
  ),
  says(
    "ReadList.notRead",
    "large",
    "a search that could not read some folders says so, and its count is a floor",
    () => {
      const found = Object.assign([{ path: "/Users/a/Movies/trip.mov", size_bytes: 300_000_000, modified_secs: 1_700_000_000 }], {
        notRead: ["/Users/a/Downloads/locked"],
      });
      vi.spyOn(api, "findLargeFiles").mockResolvedValue(found);
      return <LargeFilesScreen />;
    },
    () => [translate("unread.one"), atLeast(translate("large.filesFound", { count: 1 }), true, true)],
  ),
  says(
    "OrphanItem.size_unread",
    "uninstall",
    "a leftover measured in part makes its size a floor",
    () => {
      const groups = Object.assign(
        [
          {
            bundle_id: "com.gone.Editor",
            items: [{ path: "/Users/a/Library/Caches/com.gone.Editor", kind: "Cache", size_bytes: 5_000_000, modified_secs: 1, size_unread: true }],
            total_bytes: 5_000_000,
            last_modified_secs: 1,
            recently_used: false,
            may_contain_user_data: false,
          },
        ],
        { notRead: ["/Users/a/Library/Caches/com.gone.Editor"] },
      );
      vi.spyOn(api, "findOrphans").mockResolvedValue(groups);
      return <OrphansPanel />;
    },
    () => [translate("common.atLeast", { size: formatBytes(5_000_000) })],
  ),
  ...(["AppUpdatesReport.apps_not_read", "AppUpdatesReport.homebrew_failure"] as const).map((field) =>
    says(
      field,
      "uninstall",
      "what the update check could not read or ask is said, never 'all up to date'",
      () => {
        vi.spyOn(api, "checkAppUpdates").mockResolvedValue({
          updates: [],
          checked: 1,
          failed: 0,
          homebrew_available: true,
          ...(field === "AppUpdatesReport.apps_not_read"
            ? { apps_not_read: ["/Applications"] }
            : { homebrew_failure: { kind: "timed_out" as const, tool: "brew" }, homebrew_error: "brew: no answer" }),
        });
        return <UpdatesPanel />;
      },
      () => [
        field === "AppUpdatesReport.apps_not_read"
          ? translate("updates.folderNotChecked", { path: "/Applications" })
          : translate("updates.homebrewFailed", { reason: reasonText("timed_out", "brew") }),
        translate("updates.answeredCurrent"),
      ],
      [],
      "updates.check",
    ),
  ),
  says(
    "PrivacyTarget.not_read",
    "privacy",
    "traces that could not be read are counted as such, never as none",
    () => {
      vi.spyOn(api, "scanPrivacy").mockResolvedValue([
        {
          id: "safari_history",
          owner: "safari",
          app_name: "Safari",
          bundle_id: "com.apple.Safari",
          kind: "history",
          default_selected: true,
          running: false,
          paths: [],
          bytes: 0,
          not_read: ["/Users/a/Library/Safari/History.db"],
        },
      ]);
      return <PrivacyScreen />;
    },
    () => [translate("privacy.notRead", { count: 1 })],
  ),
  says(
    "InstalledApp.bundle_unread",
    "uninstall",
    "an app whose identifier could not be read says so, never as one without an identifier",
    () => {
      vi.spyOn(api, "listApps").mockResolvedValue([app({ bundle_id: null, bundle_unread: true })]);
      return <UninstallScreen />;
    },
    () => [translate("uninstall.bundleUnread")],
  ),
  ...(
    [
      ["WorktreeScan.not_read", () => [translate("devclean.wtNotRead", { count: 1 })]],
      [
        "WorktreeScan.not_read_places",
        () => [
          translate("devclean.wtNotRead", { count: 1 }),
          translate("devclean.wtNotReadPlace", { path: "/Users/a/locked", reason: reasonText("permission") }),
        ],
      ],
      ["WorktreeScan.git_failure", () => [translate("devclean.wtGitUnknown", { reason: reasonText("tool_failed", "xcode-select") })]],
      ["WorktreeRepo.unreadable", () => [translate("devclean.wtUnreadable", { reason: "" }).split(":")[0]]],
      ["WorktreeInfo.head_not_read", () => [translate("devclean.wtHeadNotRead")]],
      ["WorktreeInfo.status_not_read", () => [translate("devclean.wtStatusNotRead")]],
      ["WorktreeInfo.size_not_read", () => [translate("common.atLeast", { size: formatBytes(9_000) })]],
      ["WorktreeInfo.not_read", () => [translate("devclean.wtLeftOutBadge")]],
    ] as const
  ).map(([field, texts]) =>
    says(
      field,
      "dev",
      "the worktree section says what git or the disk would not let be read, and draws no figure of it",
      () => {
        vi.spyOn(api, "scanWorktrees").mockResolvedValue(worktreeScan(field));
        return <WorktreeSection extraRoots={[]} advanced active onRemoved={() => undefined} />;
      },
      texts,
    ),
  ),
  ...(["SimilarPhotosResult.not_read", "SimilarPhotosResult.unreadable"] as const).map((field) =>
    says(
      field,
      "duplicates",
      "photos and folders that could not be read are said: nothing found is 'none in what could be read'",
      () => {
        vi.spyOn(api, "findSimilarPhotos").mockResolvedValue({
          groups: [],
          scanned: 3,
          truncated: false,
          unreadable: field === "SimilarPhotosResult.unreadable" ? 2 : 0,
          not_read: field === "SimilarPhotosResult.not_read" ? ["/Users/a/Pictures/locked"] : [],
        });
        return <SimilarTab />;
      },
      () =>
        field === "SimilarPhotosResult.not_read"
          ? [translate("similar.noneInRead"), translate("unread.one")]
          : [translate("similar.unreadable", { count: 2 })],
      [],
      "similar.scanButton",
    ),
  ),
  says(
    "SnapshotList.failure",
    "disk",
    "a listing of snapshots that failed is said, never 'no snapshots'",
    () => {
      vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
      vi.spyOn(api, "listLocalSnapshots").mockResolvedValue({ available: false, snapshots: [], failure: { kind: "timed_out", tool: "tmutil" }, error: "tmutil: no answer" });
      return <DiskScreen />;
    },
    () => [translate("snapshots.failed", { reason: reasonText("timed_out", "tmutil") })],
    [],
    "snapshots.check",
  ),
  says(
    "SystemStatus.unread",
    "status",
    "a reading the status could not make is said as unavailable, never the neutral value it holds",
    () => {
      vi.spyOn(api, "systemStatus").mockResolvedValue({
        os_name: "Darwin",
        os_version: "15.1",
        host_name: null,
        uptime_secs: 3_600,
        cpu_brand: "M1",
        cpu_count: 8,
        cpu_usage_percent: 12,
        mem_total_bytes: 8_000_000_000,
        mem_used_bytes: 4_000_000_000,
        swap_total_bytes: 0,
        swap_used_bytes: 0,
        disks: [],
        memory: null,
        unread: ["hostName"],
      });
      return <StatusScreen active />;
    },
    () => [`${translate("status.hostname")}: ${translate("status.unavailable")}`],
  ),
  ...(["ProjectScan.not_read", "ProjectArtifact.size_unread"] as const).map((field) =>
    says(
      field,
      "dev",
      "build folders measured in part, or places not searched: said, and the sizes are floors",
      () => {
        vi.spyOn(api, "scanProjects").mockResolvedValue({
          artifacts: [
            nodeModules(field === "ProjectArtifact.size_unread"),
          ],
          roots: [{ path: "/Users/a/code", exists: true }],
          total_bytes: 7_000_000,
          ...(field === "ProjectScan.not_read" ? { not_read: ["/Users/a/code/locked"] } : {}),
        });
        return <DevScreen active go={() => undefined} />;
      },
      () =>
        field === "ProjectScan.not_read"
          ? [translate("unread.one")]
          : [translate("common.atLeast", { size: formatBytes(7_000_000) })],
    ),
  ),
  ...(["StatusExtras.unread", "StatusCounters.unread"] as const).map((field) =>
    says(
      field,
      "status",
      "rates that could not be read are said as unavailable, never a rate of 0",
      () => {
        const unread = ["network", "diskIo"] as const;
        const counters = { net_rx_total: 0, net_tx_total: 0, disk_read_bytes: 0, disk_written_bytes: 0, load_avg: [1, 1, 1] };
        if (field === "StatusExtras.unread")
          vi.spyOn(api, "statusExtras").mockResolvedValue({
            ...counters,
            battery_percent: null,
            on_battery: false,
            thermal: null,
            gpu_percent: null,
            processes: [],
            unread: [...unread],
          });
        else vi.spyOn(api, "statusCounters").mockResolvedValue({ ...counters, unread: [...unread] });
        return <StatusScreen active />;
      },
      () => [translate("status.unavailable")],
      ['[data-rate="netIn"]', '[data-rate="diskRead"]'],
    ),
  ),
  says(
    "ForgottenScan.not_read",
    "dashboard",
    "installers not all read: the row says how many places and draws no size from none found",
    () => {
      vi.spyOn(api, "scanForgotten").mockResolvedValue({
        installers: [],
        ios_backups: [],
        backups_need_full_disk_access: false,
        backups_outside_home: false,
        not_read: ["/Users/a/Downloads/locked"],
      });
      return <DashboardScreen go={() => undefined} active />;
    },
    () => [translate("dashboard.tileInstallersPartial", { count: 0, unread: 1 })],
    ['[data-row="installers"] .cell-size'],
    "dashboard.smartScan",
  ),
  // Answers drawn only after an action: the row presses it and confirms as the screen asks.
  ...(
    [
      // A simulation of emptying everything while macOS refuses the home Trash.
      ["a simulation says the refused Trash, never 'would free 0 B'", true, [], 0, [], false],
      // A real run: the reading after it is refused too, so the screen turns to its card.
      ["a real run says the refused Trash, never 'done' or 'nothing deleted'", false, [], 0, [], true],
      // Another volume's Trash was emptied meanwhile: what went is said beside what was refused.
      ["a real run that emptied another volume says what went beside the refused Trash", false, [OTHER_VOLUME], 3_000_000, [], true],
      ["a simulation that would empty another volume says what would go beside the refused Trash", true, [OTHER_VOLUME], 3_000_000, [], false],
      // An item of another volume that stayed is listed beside the refused Trash.
      ["a real run lists what stayed on another volume beside the refused Trash", false, [], 0, [`${OTHER_VOLUME}: Device busy`], true],
    ] as const
  ).map(
    ([what, dry, removed, bytes, errors, refusedAfter]): Row => ({
      field: "EmptyTrashReport.blocked",
      screen: "trash",
      what,
      run: async () => {
        // The Trash was read before: its figure and items are what the refusal must not be drawn as.
        const read = vi.spyOn(api, "scanTrashBin").mockResolvedValue(bin({ items: [trashItem()], total_bytes: 5_000, count: 1 }));
        vi.spyOn(api, "emptyTrashBin").mockImplementation(async () => {
          if (refusedAfter) read.mockResolvedValue(bin({ blocked: true }));
          return { dry_run: dry, removed: [...removed], bytes, errors: [...errors], blocked: true };
        });
        localStorage.setItem(SETTINGS_KEY, JSON.stringify({ dryRunDefault: dry }));
        inSettings(<TrashScreen active go={() => undefined} />);
        await pressAndConfirm(() => screen.getByTestId("trash-empty-all"), dry ? null : "trash.confirmEmptyLabel");
        await waitFor(() => expect(document.body).toHaveTextContent(translate("trash.fdaTitle")));
        await waitFor(() => expect(api.scanTrashBin).toHaveBeenCalledTimes(dry ? 1 : 2));
        const page = textOf(document.body);
        const values = { size: formatBytes(bytes), count: removed.length };
        // Never "done", and a real run never only "nothing was deleted" (a simulation's own sentence ends so).
        for (const key of dry ? ["trash.freed"] : ["trash.freed", "trash.nothingDeleted"]) expect(page).not.toContain(translate(key, values));
        if (removed.length > 0) expect(page).toContain(translate(dry ? "trash.wouldFree" : "trash.freedSome", values));
        // What says the run: its note, or the card of a Trash refused now.
        else if (errors.length === 0) expect(textOf(screen.queryByTestId("trash-empty-report") ?? screen.getByTestId("trash-fda"))).not.toMatch(FIGURE);
        for (const stayed of errors) expect(page).toContain(stayed.split(":")[0]);
        noRawKeys();
      },
    }),
  ),
  ...(
    [
      ["a task whose items could not be read again names them and why, and is not done", []],
      ["a task that moved one item and could not read another says both", ["/Users/a/Library/LaunchAgents/gone.plist"]],
    ] as const
  ).map(
    ([what, trashed]): Row => ({
      field: "OptimizeResult.unread",
      screen: "optimize",
      what,
      run: async () => {
        const locked = "/Users/a/Library/LaunchAgents/locked.plist";
        vi.spyOn(api, "optimizeStatus").mockResolvedValue({
          env: { on_battery: false, battery_percent: null, vpn_connected: false, memory_pressure_critical: false, unread: [] },
          tasks: [{ id: "broken_agents", admin: false, blocked: null, items: [locked, ...trashed] }],
        });
        vi.spyOn(api, "runOptimize").mockResolvedValue({
          dry_run: false,
          results: [{ id: "broken_agents", outcome: "error", detail: locked, trashed: [...trashed], reason_kind: "not_read", tool: null, unread: [locked] }],
          total_bytes: trashed.length * 1_000,
        });
        render(<OptimizeScreen active go={() => undefined} />);
        await waitFor(() => expect(document.querySelector('[data-task="broken_agents"]')).not.toBeNull());
        await act(async () => (document.querySelector('[data-task="broken_agents"]') as HTMLElement).click());
        const runLabel = translate("optimize.run", { count: 1 });
        await pressAndConfirm(() => screen.getByRole("button", { name: runLabel }), "optimize.run", { count: 1 });
        await waitFor(() => expect(document.querySelector(".optimize-done")).not.toBeNull());
        const card = document.querySelector(".optimize-done") as HTMLElement;
        const failures = card.querySelector(".removal-failures") as HTMLElement;
        expect(failures).toHaveTextContent(locked);
        expect(failures).toHaveTextContent(reasonText("not_read"));
        expect(textOf(card.querySelector(".card-head .badge"))).not.toBe(translate("outcome.badge.done"));
        expect(card).not.toHaveTextContent(translate("optimize.done", { ok: 0 }));
        if (trashed.length > 0) {
          // One went to the Trash: never "nothing was removed".
          expect(card).not.toHaveTextContent(translate("outcome.title.none"));
          expect(card).toHaveTextContent(translate("optimize.movedSome", { task: translate("optimize.tasks.broken_agents.title"), count: 1 }));
        }
        noRawKeys();
      },
    }),
  ),
  ...(["plan", "run"] as const).map(
    (when): Row => ({
      field: "UninstallReport.apps_not_read",
      screen: "uninstall",
      what:
        when === "plan"
          ? "the plan says what it left out because other apps could not be read"
          : "the run's report says what it left out because other apps could not be read, never only what went",
      run: async () => {
        const chosen = app({ name: "Editor", bundle_id: "com.acme.Editor", path: "/Applications/Editor.app" });
        const leftOut = "/Users/a/Library/Caches/com.acme.Editor.helper";
        const report = (dry: boolean) => ({
          dry_run: dry,
          keep_app: false,
          app_running: false,
          app: chosen,
          items: [{ path: chosen.path, kind: "Aplicativo", size_bytes: 36_900, default_selected: true }],
          total_bytes: 36_900,
          trashed: dry ? [] : [chosen.path],
          errors: [],
          extras: NO_EXTRAS,
          dock_removed: false,
          login_item_removed: false,
          left_out: [leftOut],
          apps_not_read: ["/Applications/Locked.app"],
        });
        vi.spyOn(api, "listApps").mockResolvedValue([chosen]);
        vi.spyOn(api, "uninstallApp").mockResolvedValue(report(true));
        vi.spyOn(api, "uninstallAppWithOptions").mockResolvedValue(report(false));
        inSettings(<UninstallScreen />);
        await act(async () => (await screen.findByText("Editor", { selector: ".app-name" })).click());
        const note = translate("uninstall.leftOutNotRead", { count: 1, apps: 1, first: "/Applications/Locked.app" });
        await waitFor(() => expect(document.body).toHaveTextContent(note));
        if (when === "run") {
          await pressAndConfirm(() => screen.getByRole("button", { name: translate("uninstall.moveN", { count: 1 }) }), "uninstall.moveToTrash");
          await waitFor(() => expect(screen.getByTestId("uninstall-result")).toBeInTheDocument());
          const result = screen.getByTestId("uninstall-result");
          expect(result).toHaveTextContent(translate("uninstall.resultN", { count: 1, size: formatBytes(36_900) }));
          expect(result).toHaveTextContent(note);
          expect(result).toHaveTextContent(leftOut);
        }
        noRawKeys();
      },
    }),
  ),
  // ---- The disk map: a folder not read has no figure and nothing offered on it ----
  {
    field: "DiskMapNode.denied",
    screen: "disk",
    what: "a folder not read, opened: no size, no share, no Move to Trash; the totals over it say 'at least', never 'counting everything inside'",
    run: async () => {
      vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
      const show = async (denied: boolean, open: "root" | "Big") => {
        cleanup();
        const tree = diskTree();
        tree.partial = false;
        tree.unreadable = 0;
        tree.children = tree.children!.map((child) => (child.name === "Big" ? { ...child, denied } : child));
        const big = tree.children.find((child) => child.name === "Big")!;
        diskMapStore.setState({ root: "~", tree, currentNode: open === "root" ? tree : big, scannedRoot: "~", isLoading: false });
        render(<DiskScreen />);
        await settle();
        return { size: textOf(screen.getByTestId("disk-size")), meaning: textOf(screen.getByTestId("disk-size-meaning")), page: textOf(document.body) };
      };
      const everything = translate("disk.sizeMeaning");
      // Read whole: the root's total is exact and counts everything; the folder has its size, share and action.
      let seen = await show(false, "root");
      expect(seen.size).toBe(formatBytes(12_604_100));
      expect(seen.meaning).toBe(everything);
      seen = await show(false, "Big");
      expect(seen.size).toBe(formatBytes(4_100));
      expect(seen.page).toContain(translate("disk.mapShare", { pct: 0 }));
      expect(document.querySelector("#disk-trash")).not.toBeNull();
      // Not read: the folder itself.
      seen = await show(true, "Big");
      expect(seen.size).not.toMatch(FIGURE);
      expect(seen.meaning).not.toBe(everything);
      expect(seen.page).not.toContain(formatBytes(4_100));
      expect(seen.page).not.toContain(translate("disk.mapShare", { pct: 0 }));
      expect(document.querySelector("#disk-trash")).toBeNull();
      // The total over it.
      seen = await show(true, "root");
      expect(seen.size).toBe(translate("common.atLeast", { size: formatBytes(12_604_100) }));
      expect(seen.meaning).not.toBe(everything);
      const movies = [...document.querySelectorAll(".disk-top-row")].find((row) => row.textContent?.includes("Movies")) as HTMLElement;
      expect(textOf(movies)).not.toContain("%");
      noRawKeys();
    },
  },
  {
    field: "DiskMapNode.unread_within",
    screen: "disk",
    what: "a folder holding what could not be read below the levels drawn: its size and the total over it say 'at least', with no share",
    run: async () => {
      vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
      const show = async (marked: boolean) => {
        cleanup();
        const mark = marked ? { unread_within: true } : {};
        const tree: DiskMapNode = {
          name: "a",
          path: "/Users/a",
          size_bytes: 12_604_100,
          scanned: 40,
          unreadable: 0,
          ...mark,
          children: [
            { name: "Movies", path: "/Users/a/Movies", size_bytes: 12_600_000 },
            { name: "Library", path: "/Users/a/Library", size_bytes: 4_100, ...mark },
          ],
        };
        diskMapStore.setState({ root: "~", tree, currentNode: tree, scannedRoot: "~", isLoading: false });
        render(<DiskScreen />);
        await settle();
        const library = [...document.querySelectorAll(".disk-top-row")].find((row) => row.textContent?.includes("Library")) as HTMLElement;
        return { size: textOf(screen.getByTestId("disk-size")), library: textOf(library) };
      };
      const healthy = await show(false);
      expect(healthy.size).toBe(formatBytes(12_604_100));
      expect(healthy.library).toContain(formatBytes(4_100));
      expect(healthy.library).toContain("%");
      const marked = await show(true);
      expect(marked.size).toBe(translate("common.atLeast", { size: formatBytes(12_604_100) }));
      expect(marked.library).toContain(translate("common.atLeast", { size: formatBytes(4_100) }));
      expect(marked.library).not.toContain("%");
      expect(screen.getByTestId("disk-size-meaning")).not.toHaveTextContent(translate("disk.sizeMeaning"));
      noRawKeys();
    },
  },
  // ---- Home: every figure built from a floor says "at least", as the screen of its own does ----
  {
    field: "TrashBinItem.size_unread",
    screen: "dashboard",
    what: "an item of the Trash read in part: the tile, the review row and the map's block say 'at least', never the floor as exact",
    run: async () => {
      vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([target("user_trash", { category: "system", size_bytes: 12_300 }), target("pip_cache")]);
      // Nothing else to review: the Trash's block stands on its own on the map.
      vi.spyOn(api, "findOrphans").mockResolvedValue(Object.assign([], { notRead: [] as string[] }));
      vi.spyOn(api, "scanForgotten").mockResolvedValue({ installers: [], ios_backups: [], backups_need_full_disk_access: false, backups_outside_home: false });
      vi.spyOn(api, "scanProjects").mockResolvedValue({ artifacts: [], roots: [], total_bytes: 0 });
      const read = vi.spyOn(api, "scanTrashBin").mockResolvedValue(bin({ items: [trashItem()], total_bytes: 12_300, count: 1 }));
      inSettings(<DashboardScreen go={() => undefined} active />);
      await act(async () => void (await trashReading.getState().read()));
      await pressAndConfirm(() => screen.getByRole("button", { name: translate("dashboard.smartScan") }), null);
      const exact = formatBytes(12_300);
      const floor = translate("common.atLeast", { size: exact });
      const places = () => ({
        tile: screen.getByTestId("quick-trash"),
        row: document.querySelector('[data-row="trash"]') as HTMLElement,
        block: document.querySelector('[data-path="block:user_trash"]') as HTMLElement,
      });
      // Read whole: each place draws the exact figure, which the mark must take away.
      await waitFor(() => {
        const { tile, row, block } = places();
        for (const place of [tile, row]) expect(place).toHaveTextContent(exact);
        expect(block.getAttribute("aria-label")).toContain(exact);
        for (const place of [tile, row]) expect(place).not.toHaveTextContent(floor);
      });
      read.mockResolvedValue(bin({ items: [trashItem({ size_unread: true })], total_bytes: 12_300, count: 1 }));
      await act(async () => void (await trashReading.getState().read()));
      await waitFor(() => {
        const { tile, row, block } = places();
        for (const place of [tile, row]) expect(place).toHaveTextContent(floor);
        expect(block.getAttribute("aria-label")).toContain(floor);
      });
      expect(screen.getByTestId("home-map").closest(".card")).toHaveTextContent(translate("home.mapTotalAtLeast", { size: formatBytes(16_400) }));
      noRawKeys();
    },
  },
  {
    field: "ReadList.notRead",
    screen: "dashboard",
    what: "large files searched in part: the map's block says 'at least', as the tile does",
    run: async () => {
      vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([target("pip_cache")]);
      const files = [{ path: "/Users/a/Movies/trip.mov", size_bytes: 440_000_000, modified_secs: 1_700_000_000 }];
      largeFilesStore.setState({ files, notRead: [] });
      inSettings(<DashboardScreen go={() => undefined} active />);
      const exact = formatBytes(440_000_000);
      const floor = translate("common.atLeast", { size: exact });
      const block = () => document.querySelector('[data-path="block:large"]') as HTMLElement;
      await waitFor(() => expect(block().getAttribute("aria-label")).toContain(exact));
      expect(block().getAttribute("aria-label")).not.toContain(floor);
      await act(async () => largeFilesStore.setState({ files, notRead: ["/Users/a/Downloads/locked"] }));
      await waitFor(() => expect(block().getAttribute("aria-label")).toContain(floor));
      expect(screen.getByTestId("quick-large")).toHaveTextContent(floor);
      noRawKeys();
    },
  },
  ...(
    [
      [
        "OrphanItem.size_unread",
        "orphans",
        () => {
          vi.spyOn(api, "findOrphans").mockResolvedValue(
            Object.assign(
              [
                {
                  bundle_id: "com.gone.Editor",
                  items: [{ path: "/Users/a/Library/Caches/com.gone.Editor", kind: "Cache", size_bytes: 5_000_000, modified_secs: 1, size_unread: true }],
                  total_bytes: 5_000_000,
                  last_modified_secs: 1,
                  recently_used: false,
                  may_contain_user_data: false,
                },
              ],
              { notRead: [] as string[] },
            ),
          );
        },
      ],
      [
        "ProjectArtifact.size_unread",
        "dev",
        () => {
          vi.spyOn(api, "scanProjects").mockResolvedValue({
            artifacts: [
              nodeModules(true),
            ],
            roots: [{ path: "/Users/a/code", exists: true }],
            total_bytes: 7_000_000,
          });
        },
      ],
      [
        "ProjectScan.not_read",
        "dev",
        () => {
          vi.spyOn(api, "scanProjects").mockResolvedValue({ artifacts: [], roots: [{ path: "/Users/a/code", exists: true }], total_bytes: 0, not_read: ["/Users/a/code/locked"] });
        },
      ],
      [
        "BreakdownItem.failure",
        "dev",
        () => {
          vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([
            target("user_caches", { rel_path: "Library/Caches", category: "system", children: [{ ...XCODE_LOCKED, size_bytes: 4_100 }] }),
            target("gradle_cache", { risk: "medium", default_selected: false }),
          ]);
        },
      ],
    ] as const
  ).map(
    ([field, row, arrange]): Row => ({
      field,
      screen: "dashboard",
      what: "a review row built from a part not read says so or draws its figure as a floor, never as exact",
      run: async () => {
        arrange();
        inSettings(<DashboardScreen go={() => undefined} active />);
        await pressAndConfirm(() => screen.getByRole("button", { name: translate("dashboard.smartScan") }), null);
        await waitFor(() => expect(document.querySelector(`[data-row="${row}"]`)).not.toBeNull());
        const size = textOf(document.querySelector(`[data-row="${row}"] .cell-size`));
        // Not a figure, or one that says it is a floor.
        if (FIGURE.test(size)) expect(size).toContain(translate("common.atLeast", { size: "" }).replace("{size}", "").trim());
        noRawKeys();
      },
    }),
  ),
  // ---- The Trash's own reading, wherever the Trash is drawn ----
  ...(
    [
      ["TrashBinListing.blocked", bin({ blocked: true })],
      ["TrashBinListing.unread", bin({ total_bytes: 602_000, count: 1, items: [trashItem({ size_bytes: 602_000 })], unread: [{ path: "/Volumes/X/.Trashes/501", location: "X", detail: "Permission denied" }] })],
      ["TrashBinItem.size_unread", bin({ total_bytes: 602_000, count: 1, items: [trashItem({ size_bytes: 602_000, size_unread: true })] })],
    ] as const
  ).map(
    ([field, answer]): Row => ({
      field,
      screen: "clean",
      what: "the Trash row of Clean follows the bin as read: refused or read in part, it draws no exact size",
      run: async () => {
        vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([target("user_trash", { category: "system", size_bytes: 602_000 }), target("pip_cache")]);
        const read = vi.spyOn(api, "scanTrashBin").mockResolvedValue(bin({ items: [trashItem({ size_bytes: 602_000 })], total_bytes: 602_000, count: 1 }));
        inSettings(<CleanScreen go={() => undefined} />);
        await act(async () => void (await trashReading.getState().read()));
        await waitFor(() => expect(screen.getByTestId("clean-trash-size")).toHaveTextContent(formatBytes(602_000)));
        expect(textOf(screen.getByTestId("clean-trash-size"))).toBe(formatBytes(602_000));
        read.mockResolvedValue(answer);
        await act(async () => void (await trashReading.getState().read()));
        const size = textOf(screen.getByTestId("clean-trash-size"));
        if (field === "TrashBinItem.size_unread") expect(size).toBe(translate("common.atLeast", { size: formatBytes(602_000) }));
        else {
          expect(size).not.toMatch(FIGURE);
          expect(screen.getByTestId("clean-trash-refused")).toHaveTextContent(translate(field === "TrashBinListing.blocked" ? "home.quickTrashBlocked" : "home.quickTrashUnread"));
        }
        noRawKeys();
      },
    }),
  ),
  says(
    "TrashBinListing.blocked",
    "trash",
    "a Trash macOS would not let be read says so and how to allow it, never an empty Trash",
    () => {
      vi.spyOn(api, "scanTrashBin").mockResolvedValue(bin({ blocked: true }));
      return <TrashScreen active go={() => undefined} />;
    },
    () => [translate("trash.fdaTitle")],
  ),
  says(
    "TrashBinListing.unread",
    "trash",
    "a Trash folder that could not be read is named, and the total is no figure",
    () => {
      vi.spyOn(api, "scanTrashBin").mockResolvedValue(
        bin({ items: [trashItem()], total_bytes: 5_000, count: 1, unread: [{ path: "/Volumes/X/.Trashes/501", location: "X", detail: "Permission denied" }] }),
      );
      return <TrashScreen active go={() => undefined} />;
    },
    () => [translate("trash.unreadTitle"), "/Volumes/X/.Trashes/501"],
  ),
  // ---- Clean's own notes on what it could not read ----
  {
    field: "TargetScan.failure",
    screen: "clean",
    what: "a folder that could not be read is named, with no size and no tick",
    run: async () => {
      vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([NPM_LOCKED, target("pip_cache")]);
      inSettings(<CleanScreen go={() => undefined} />);
      await waitFor(() => expect(screen.getAllByTestId("clean-folder-unread").length).toBeGreaterThan(0));
      expect(screen.getByTestId("clean-folder-unread")).toHaveTextContent(translate("clean.folderUnread", { path: NPM_LOCKED.path }));
      const row = document.querySelector('[data-id="npm_cache"]');
      if (row) {
        expect(textOf(row.querySelector(".cell-size"))).not.toMatch(FIGURE);
        expect(within(row as HTMLElement).queryByRole("checkbox", { checked: true })).toBeNull();
      }
      noRawKeys();
    },
  },
  {
    field: "BreakdownItem.failure",
    screen: "clean",
    what: "an app's cache not read whole is marked on its row, with no size drawn as read and no tick",
    run: async () => {
      vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([
        target("user_caches", { rel_path: "Library/Caches", category: "system", children: [{ ...XCODE_LOCKED, size_bytes: 4_100 }] }),
        target("pip_cache"),
      ]);
      inSettings(<CleanScreen go={() => undefined} />);
      await waitFor(() => expect(document.querySelector(`[data-id="${XCODE_LOCKED.id}"]`)).not.toBeNull());
      const row = document.querySelector(`[data-id="${XCODE_LOCKED.id}"]`) as HTMLElement;
      expect(row).toHaveTextContent(translate("clean.rowUnread"));
      expect(textOf(row.querySelector(".cell-size"))).not.toBe(formatBytes(4_100));
      expect(within(row).getByRole("checkbox")).not.toBeChecked();
      noRawKeys();
    },
  },
  // ---- Uninstall ----
  {
    field: "LeftoverItem.size_unread",
    screen: "uninstall",
    what: "a leftover the plan could not read whole says 'not read', draws no size and comes unticked; the selection's total is a floor",
    run: async () => {
      const chosen = app({ name: "Editor", bundle_id: "com.acme.Editor", path: "/Applications/Editor.app" });
      const support = "/Users/a/Library/Application Support/com.acme.Editor";
      const plan = (unread: boolean) => ({
        dry_run: true,
        keep_app: false,
        app_running: false,
        app: chosen,
        items: [
          { path: chosen.path, kind: "Aplicativo", size_bytes: 36_900, default_selected: true },
          { path: support, kind: "Cache", size_bytes: 4_100, default_selected: !unread, ...(unread ? { size_unread: true } : {}) },
        ],
        total_bytes: 41_000,
        trashed: [],
        errors: [],
        extras: NO_EXTRAS,
        dock_removed: false,
        login_item_removed: false,
      });
      vi.spyOn(api, "listApps").mockResolvedValue([chosen]);
      const planned = vi.spyOn(api, "uninstallApp").mockResolvedValue(plan(false));
      const rowOf = () => [...document.querySelectorAll(".plan-row")].find((row) => row.textContent?.includes("com.acme.Editor") && !row.textContent?.includes("Editor.app")) as HTMLElement;
      inSettings(<UninstallScreen />);
      await act(async () => (await screen.findByText("Editor", { selector: ".app-name" })).click());
      // Read whole: its size is drawn and it comes ticked.
      await waitFor(() => expect(rowOf()).toBeDefined());
      expect(within(rowOf()).getByTestId("plan-size")).toHaveTextContent(formatBytes(4_100));
      expect(within(rowOf()).getByRole("checkbox")).toBeChecked();
      cleanup();
      planned.mockResolvedValue(plan(true));
      inSettings(<UninstallScreen />);
      await act(async () => (await screen.findByText("Editor", { selector: ".app-name" })).click());
      await waitFor(() => expect(rowOf()).toBeDefined());
      const size = within(rowOf()).getByTestId("plan-size");
      expect(size).toHaveTextContent(translate("uninstall.leftoverNotRead"));
      expect(textOf(size)).not.toMatch(FIGURE);
      expect(within(rowOf()).getByRole("checkbox")).not.toBeChecked();
      // Ticked by the user, the selection's total is a floor.
      await act(async () => within(rowOf()).getByRole("checkbox").click());
      expect(document.body).toHaveTextContent(translate("uninstall.moveN", { count: 2 }));
      expect(document.body).toHaveTextContent(translate("common.atLeast", { size: formatBytes(41_000) }));
      noRawKeys();
    },
  },
  says(
    "InstalledApp.size_unread",
    "uninstall",
    "an app measured in part: its size is a floor",
    () => {
      vi.spyOn(api, "listApps").mockResolvedValue([app({ size_unread: true })]);
      return <UninstallScreen />;
    },
    () => [translate("common.atLeast", { size: formatBytes(36_900) })],
  ),
  says(
    "ReadList.notRead",
    "uninstall",
    "a leftovers search that could not read some places says so",
    () => {
      vi.spyOn(api, "findOrphans").mockResolvedValue(Object.assign([], { notRead: ["/Users/a/Library/Caches/locked"] }));
      return <OrphansPanel />;
    },
    () => [translate("unread.one")],
  ),
  // ---- Duplicates ----
  says(
    "ReadList.notRead",
    "duplicates",
    "a search that could not read some folders says so: nothing found is 'none in what could be read'",
    () => {
      vi.spyOn(api, "findDuplicates").mockResolvedValue(Object.assign([], { notRead: ["/Users/a/Downloads/locked"] }));
      return <DuplicatesScreen />;
    },
    () => [translate("unread.one"), translate("duplicates.noneInRead")],
    [],
    "duplicates.scanButton",
  ),
];

/**
 * Fields ("Record.field"), or one screen's reading of a field ("Record.field · screen"), not
 * in this table yet, each with why: the count of these is no goal, each one is work left. A
 * gap listed here and given rows fails the table.
 */
const GAPS: Record<string, string> = {
  "ListWithUnread.not_read": "the host's form of a list asked with its unread places: the api hands it on as ReadList.notRead, whose rows are above",
  "DiskMapProgress.unreadable": "the progress line of a walk draws only how many items were scanned; the map that ends the walk says it (DiskMapNode.unreadable)",
};

// ---- The table ----

const LOCALES = ["en", "pt-BR"] as const;

beforeEach(() => {
  localStorage.removeItem(SETTINGS_KEY);
  appsCache.clear("apps-list");
  appsStore.setState({ apps: null, error: null, isLoading: false, isStale: false, lastUpdated: null });
  trashReading.setState({ bin: null, error: null });
  diskMapStore.reset();
  largeFilesStore.reset();
  orphansStore.getState().reset();
  cleanItemsCache.clear();
  cleanStore.setState({ items: null, error: null, whitelistError: null });
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("every field that marks a part not read has rows", () => {
  const fields = FIELDS.map((marked) => marked.field);

  it("the fields are found by their type, whatever their name (a healthy sample)", () => {
    expect(fields).toEqual(expect.arrayContaining(["TargetScan.failure", "TrashBinListing.blocked", "DiskMapNode.denied", "ReadList.notRead", "LeftoverItem.size_unread"]));
    // A record of its own: the marked fields are found, a field named like a mark but of
    // another type is not, and a mark's figures are read from its type.
    const dir = mkdtempSync(join(tmpdir(), "not-read-"));
    try {
      const file = join(dir, "sample.ts");
      const types = resolve(process.cwd(), "src/api/types").replace(/\\/g, "/");
      writeFileSync(
        file,
        `import type { NotRead } from "${types}";\n` +
          "export interface Sample {\n  size_bytes: number;\n  skipped?: NotRead<string[]>;\n  read_errors: NotRead<number, 'size_bytes'> | null;\n  size_unread?: boolean;\n}\n" +
          "export type Listed<T> = T[] & { sizeUnread?: NotRead<boolean> };\n",
      );
      const found = markedFields(loadProgram([file]), file);
      expect(found).toEqual([
        { field: "Listed.sizeUnread", figures: [] },
        { field: "Sample.read_errors", figures: ["Sample.size_bytes"] },
        { field: "Sample.skipped", figures: [] },
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("the readers are found from the screens' code (a healthy sample)", () => {
    // Read by the screen's own files, by a store it uses, and through a figure the mark names.
    expect(READERS.get("DiskMapNode.denied")).toContain("disk");
    expect(READERS.get("SimilarPhotosResult.not_read")).toContain("duplicates");
    expect(READERS.get("TrashBinItem.size_unread")).toEqual(expect.arrayContaining(["trash", "dashboard"]));
    expect(READERS.get("LeftoverItem.size_unread")).toContain("uninstall");
  });

  it("each field has a row, or is a known gap that says why", () => {
    const withRows = new Set(rows.map((row) => row.field));
    const missing = fields.filter((field) => !withRows.has(field) && !(field in GAPS));
    expect(missing).toEqual([]);
  });

  it("each screen that reads a field has a row for it, or is a known gap that says why", () => {
    const withRows = new Set(rows.map((row) => `${row.field} · ${row.screen}`));
    const missing = [...READERS].flatMap(([field, screens]) =>
      screens.map((id) => `${field} · ${id}`).filter((pair) => !withRows.has(pair) && !(pair in GAPS)),
    );
    expect(missing).toEqual([]);
  });

  it("no gap is listed once it has rows, and no row is of a field the types no longer mark", () => {
    const fieldsWithRows = new Set(rows.map((row) => row.field));
    const pairsWithRows = new Set(rows.map((row) => `${row.field} · ${row.screen}`));
    expect(Object.keys(GAPS).filter((gap) => fieldsWithRows.has(gap) || pairsWithRows.has(gap))).toEqual([]);
    // A check with no value is named by the check's type, not by a mark of its own.
    expect(rows.map((row) => row.field).filter((field) => !fields.includes(field) && field !== "HealthCheck.value")).toEqual([]);
  });
});

describe.each(LOCALES)("%s", (locale) => {
  beforeEach(() => setLocale(locale));
  it.each(rows.map((row) => [`${row.field} · ${row.screen}: ${row.what}`, row] as const))("%s", async (_name, row) => {
    await row.run();
  });
});
