import { afterEach, describe, expect, it } from "vitest";
import type { InstalledApp, LeftoverItem, OrphanGroup, UninstallReport } from "../../api/types";
import { setLocale } from "../../i18n";
import { failureLine } from "../../lib";
import {
  failedResult,
  filterApps,
  headerFreshness,
  initialUnticked,
  leftForTheApp,
  oldOrphanGroupIds,
  riskyItems,
  runFailures,
  runRequest,
  selectedItems,
  selectedOrphanPaths,
  takeStoredTab,
  uninstallBlocked,
} from "./uninstallPlan";

afterEach(() => setLocale("pt-BR"));

const app: InstalledApp = {
  name: "Notes",
  bundle_id: "com.acme.Notes",
  version: "3.0",
  path: "/Applications/Notes.app",
  size_bytes: 100,
  protected: false,
  icon_base64: null,
};
const item = (kind: string, path: string, default_selected = true): LeftoverItem => ({ kind, path, size_bytes: 10, default_selected });
const plan = (items: LeftoverItem[], extra: Partial<UninstallReport> = {}): UninstallReport => ({
  dry_run: true,
  keep_app: false,
  app_running: false,
  app,
  items,
  total_bytes: items.length * 10,
  trashed: [],
  errors: [],
  extras: { in_dock: false, dock_unreadable: null, system_launch_items: [], personal_data: [], vendor_uninstaller: null, security_software: false },
  dock_removed: false,
  login_item_removed: false,
  ...extra,
});
const sample = plan([
  item("Aplicativo", app.path),
  item("Cache", "/h/Library/Caches/com.acme.Notes"),
  item("Preferências", "/h/Library/Preferences/com.acme.Notes.plist"),
  item("Group Container (pode ser compartilhado)", "/h/Library/Group Containers/group.com.acme", false),
  item("Logs", "/h/Library/Logs/Notes", false),
]);

describe("uninstall plan rules", () => {
  it("ticks only safe default items", () => {
    expect(initialUnticked(sample)).toEqual([
      "/h/Library/Preferences/com.acme.Notes.plist",
      "/h/Library/Group Containers/group.com.acme",
      "/h/Library/Logs/Notes",
    ]);
  });

  it("selects without the bundle in reset mode and lists the risky ones", () => {
    const unticked = ["/h/Library/Logs/Notes"];
    expect(selectedItems(sample, unticked, "uninstall").map((i) => i.kind)).toEqual([
      "Aplicativo",
      "Cache",
      "Preferências",
      "Group Container (pode ser compartilhado)",
    ]);
    const reset = selectedItems(sample, unticked, "reset");
    expect(reset.map((i) => i.kind)).toEqual(["Cache", "Preferências", "Group Container (pode ser compartilhado)"]);
    expect(riskyItems(reset).map((i) => i.kind)).toEqual(["Preferências", "Group Container (pode ser compartilhado)"]);
    expect(selectedItems(null, [], "uninstall")).toEqual([]);
  });

  it.each([
    ["nothing unticked", [], {}, false],
    ["the bundle unticked", [app.path], {}, true],
    ["the app running", [], { app_running: true }, true],
  ] as const)("blocks uninstalling with %s", (_name, unticked, extra, blocked) => {
    const p = plan(sample.items, extra);
    expect(uninstallBlocked(p, selectedItems(p, unticked, "uninstall"), unticked)).toBe(blocked);
  });

  it("blocks uninstalling with nothing selected", () => {
    const p = plan([item("Cache", "/c")]);
    expect(uninstallBlocked(p, [], ["/c"])).toBe(true);
  });

  it.each([
    ["uninstall with the Dock", "uninstall", true, true, true, { skipPaths: ["/b", "/a"], keepApp: false, removeFromDock: true, removeLoginItem: true }],
    ["uninstall, app not in the Dock", "uninstall", true, false, false, { skipPaths: ["/b", "/a"], keepApp: false, removeFromDock: false, removeLoginItem: false }],
    ["reset", "reset", true, true, true, { skipPaths: ["/b", "/a", app.path], keepApp: true, removeFromDock: false, removeLoginItem: false }],
  ] as const)("sends the run's options: %s", (_name, mode, dock, inDock, login, expected) => {
    const p = plan(sample.items, { extras: { ...sample.extras, in_dock: inDock } });
    expect(runRequest(app, p, ["/b", "/a"], mode, dock, login)).toEqual({ path: app.path, ...expected });
  });

  it("shows a failed run as the plan with nothing moved", () => {
    expect(failedResult(sample, "boom")).toMatchObject({ dry_run: false, trashed: [], total_bytes: 0, errors: ["boom"] });
  });

  // The failure is kept as it came and written when shown, so it follows a language switch.
  it("writes a failed run's failure in the language shown", () => {
    const run = failedResult(sample, { code: "app_open_close_first", params: { name: "Notes" }, message: "Notes está aberto" });
    setLocale("en");
    expect(runFailures(run).map(failureLine)).toEqual(["Notes is open — quit the app and try again"]);
    setLocale("pt-BR");
    expect(runFailures(run).map(failureLine)).toEqual(["Notes está aberto — feche o app e tente de novo"]);
  });

  it("filters applications by name and identifier", () => {
    const other = { ...app, name: "Calc", bundle_id: null, path: "/Applications/Calc.app" };
    expect(filterApps([app, other], "ACME").map((a) => a.name)).toEqual(["Notes"]);
    expect(filterApps([app, other], "calc").map((a) => a.name)).toEqual(["Calc"]);
    expect(filterApps([app, other], "").length).toBe(2);
  });
});

describe("leftover groups", () => {
  const group = (id: string, kinds: string[], recent: boolean, userData: boolean): OrphanGroup => ({
    bundle_id: id,
    items: kinds.map((kind, i) => ({ path: `/h/${id}/${i}`, kind, size_bytes: 1, modified_secs: 0 })),
    total_bytes: kinds.length,
    last_modified_secs: 0,
    recently_used: recent,
    may_contain_user_data: userData,
  });
  const groups = [
    group("old.cache", ["Cache", "Logs"], false, false),
    group("user.data", ["Cache"], false, true),
    group("recent.cache", ["Cache"], true, false),
    group("old.prefs", ["Preferências"], false, false),
  ];

  it("checks only old, safe groups without user data", () => {
    expect(oldOrphanGroupIds(groups)).toEqual(["old.cache"]);
  });

  it("sends every item of the selected groups, group by group", () => {
    expect(selectedOrphanPaths(groups, new Set(["old.prefs", "old.cache"]))).toEqual(["/h/old.cache/0", "/h/old.cache/1", "/h/old.prefs/0"]);
  });
});

describe("the stored tab", () => {
  it.each([
    ["orphans", "orphans"],
    ["updates", "updates"],
    ["apps", "apps"],
    ["other", "apps"],
    [null, "apps"],
  ])("%s opens %s and is removed", (stored, tab) => {
    sessionStorage.clear();
    if (stored !== null) sessionStorage.setItem("nimbra.uninstallTab", stored);
    expect(takeStoredTab(sessionStorage)).toBe(tab);
    expect(sessionStorage.getItem("nimbra.uninstallTab")).toBeNull();
  });
});

describe("leftForTheApp", () => {
  const items = [item("Aplicativo", app.path), item("Cache", "/h/c"), item("Preferências", "/h/p.plist")];
  const stop = `${app.path}: Operation not permitted`;
  it.each([
    ["the bundle refused: every other item", { dry_run: false, errors: [stop] }, ["/h/c", "/h/p.plist"]],
    ["an item that failed on its own is listed with the failures", { dry_run: false, errors: [stop, "/h/c: busy"] }, ["/h/p.plist"]],
    ["the bundle went", { dry_run: false, trashed: [app.path, "/h/c"], errors: ["/h/p.plist: busy"] }, []],
    ["a reset keeps the app", { dry_run: false, keep_app: true, errors: [stop] }, []],
    ["a dry run moves nothing", { errors: [stop] }, []],
  ] as [string, Partial<UninstallReport>, string[]][])("%s", (_label, extra, left) => {
    expect(leftForTheApp(plan(items, extra)).map((i) => i.path)).toEqual(left);
  });
});

describe("headerFreshness", () => {
  const apps = { isLoading: false, isStale: true, lastUpdated: 1_000 };
  it.each([
    ["the leftovers reloaded last", { isLoading: false, lastUpdated: 5_000 }, { isLoading: false, isStale: false, lastUpdated: 5_000 }],
    ["the applications reloaded last", { isLoading: false, lastUpdated: 500 }, { isLoading: false, isStale: true, lastUpdated: 1_000 }],
    ["the leftovers never loaded", { isLoading: true, lastUpdated: null }, { isLoading: true, isStale: true, lastUpdated: 1_000 }],
  ] as const)("%s", (_label, leftovers, expected) => {
    expect(headerFreshness(apps, leftovers)).toEqual(expected);
  });
  it("has no time before either list loaded", () => {
    expect(headerFreshness({ isLoading: true, isStale: false, lastUpdated: null }, { isLoading: false, lastUpdated: null }).lastUpdated).toBeNull();
  });
});
