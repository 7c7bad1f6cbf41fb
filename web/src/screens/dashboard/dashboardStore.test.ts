import { beforeEach, describe, expect, it, vi } from "vitest";
import type { CleanReport, ForgottenScan, TargetScan, TrashForgottenReport, Whitelist } from "../../api/types";
import { WhitelistUnreadableError } from "../../lib/whitelist";
import { createDashboardStore, type DashboardBackend } from "./dashboardStore";

const target = (id: string, size: number): TargetScan => ({
  id,
  label: id,
  description: id,
  rel_path: id,
  category: "system",
  risk: "low",
  default_selected: true,
  path: `/Users/a/${id}`,
  exists: size > 0,
  size_bytes: size,
  entries: 1,
  nested_in: null,
  safety: "safe",
});
const FORGOTTEN: ForgottenScan = {
  installers: [
    { path: "/Users/a/Downloads/a.dmg", name: "a.dmg", size_bytes: 10, modified_secs: 1, source: "downloads" },
    { path: "/Users/a/Downloads/b.pkg", name: "b.pkg", size_bytes: 20, modified_secs: 1, source: "downloads" },
  ],
  ios_backups: [],
  backups_need_full_disk_access: false,
  backups_outside_home: false,
};
const report = (dryRun: boolean, bytes = 100): CleanReport => ({
  dry_run: dryRun,
  total_bytes: bytes,
  items: [],
  trashed_bytes: bytes,
  permanent_bytes: 0,
});
const WL = (ids: string[] = []): Whitelist => ({ excluded_target_ids: ids, excluded_rel_paths: [] });

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

type Fake = { [K in keyof DashboardBackend]: ReturnType<typeof vi.fn> };
let backend: Fake;
let items: TargetScan[];

function make() {
  return createDashboardStore(backend as unknown as DashboardBackend);
}

beforeEach(() => {
  items = [target("npm_cache", 100)];
  backend = {
    loadItems: vi.fn(async () => items),
    loadOrphans: vi.fn(async () => []),
    whitelistError: vi.fn(() => null),
    itemsError: vi.fn(() => null),
    appsError: vi.fn(() => null),
    scanForgotten: vi.fn(async () => FORGOTTEN),
    scanProjects: vi.fn(async () => ({
      artifacts: [
        { path: "/p/old", kind: "node_modules", project_name: "p", project_path: "/p", size_bytes: 7, modified_secs: 0, recent: false },
        { path: "/p/new", kind: "target", project_name: "p", project_path: "/p", size_bytes: 50, modified_secs: 0, recent: true },
      ],
      roots: [],
      total_bytes: 57,
    })),
    projectRoots: vi.fn(() => ["~/work"]),
    loadApps: vi.fn(async () => undefined),
    scanTrashBin: vi.fn(async () => ({ items: [], total_bytes: 5, count: 1, blocked: false })),
    cleanWhitelist: vi.fn(async () => WL()),
    clean: vi.fn(async (_ids: string[], dryRun: boolean) => report(dryRun)),
    trashForgotten: vi.fn(async (paths: string[]): Promise<TrashForgottenReport> => ({
      dry_run: false,
      total_bytes: 0,
      trashed: paths,
      errors: [],
      rejected: [],
    })),
    markLastClean: vi.fn(),
    readLastClean: vi.fn(() => null),
  };
});

describe("smart scan", () => {
  it("starts the three loads together, then the projects and applications without waiting for them", async () => {
    const caches = deferred<TargetScan[]>();
    backend.loadItems.mockReturnValueOnce(caches.promise);
    const never = new Promise<never>(() => undefined);
    backend.loadApps.mockReturnValueOnce(never);
    const store = make();
    const scan = store.getState().smartScan();
    expect(store.getState().scanning).toBe(true);
    expect([backend.loadItems, backend.loadOrphans, backend.scanForgotten].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
    expect(backend.loadItems).toHaveBeenCalledWith(false);
    expect(backend.scanForgotten).toHaveBeenCalledWith(7);
    expect(backend.scanProjects).not.toHaveBeenCalled();
    caches.resolve(items);
    await scan;
    expect(store.getState()).toMatchObject({ scanning: false, error: null });
    expect(store.getState().summary).toMatchObject({ safeIds: ["npm_cache"], safeBytes: 100, installerCount: 2 });
    expect(backend.scanProjects).toHaveBeenCalledWith(["~/work"]);
    await flush();
    expect(store.getState().devArtifactBytes).toBe(7);
  });

  // What failed beside the scan: a failed forgotten scan is no "none", an unread whitelist
  // leaves nothing to offer as safe. [case, set up, what the summary says]
  const failures: [string, () => void, Record<string, unknown>][] = [
    [
      "a failed forgotten scan",
      () => backend.scanForgotten.mockRejectedValueOnce({ code: "io", message: "x" }),
      { forgottenError: { code: "io" }, installerCount: 0, installerBytes: 0, reviewPartial: true, safeIds: ["npm_cache"], whitelistError: null },
    ],
    [
      "an unread whitelist",
      () => backend.whitelistError.mockReturnValue({ code: "io", message: "wl" }),
      { whitelistError: { code: "io" }, safeIds: [], safeBytes: 0, forgottenError: null, installerCount: 2, reviewPartial: false },
    ],
  ];
  it.each(failures)("keeps %s as not read", async (_name, arrange, summary) => {
    arrange();
    const store = make();
    await store.getState().smartScan();
    expect(store.getState().summary).toMatchObject(summary);
    expect(store.getState().forgotten === null).toBe(summary.forgottenError !== null);
    expect(store.getState().error).toBeNull();
  });
});

describe("safe clean", () => {
  async function scannedAndConfirming() {
    const store = make();
    await store.getState().smartScan();
    await store.getState().startSafeClean();
    return store;
  }

  it("runs a dry run, waits for the confirmation, cleans for real, records the time and rescans fresh", async () => {
    const store = await scannedAndConfirming();
    expect(backend.clean.mock.calls.map((c) => c.slice(0, 2))).toEqual([[["npm_cache"], true]]);
    expect(store.getState().pending?.report.dry_run).toBe(true);
    store.getState().cancelSafeClean();
    expect(store.getState().pending).toBeNull();
    await store.getState().startSafeClean();
    backend.loadItems.mockClear();
    await store.getState().confirmSafeClean();
    expect(backend.clean.mock.calls.map((c) => c.slice(0, 2))).toEqual([
      [["npm_cache"], true],
      [["npm_cache"], true],
      [["npm_cache"], false],
    ]);
    expect(backend.markLastClean).toHaveBeenCalledTimes(1);
    expect(backend.loadItems).toHaveBeenCalledWith(true);
    expect(backend.loadOrphans).toHaveBeenLastCalledWith(true);
    expect(store.getState()).toMatchObject({ cleaning: false, pending: null, cleanResult: { dry_run: false } });
  });

  it("after a restore drops the clean's report and reads the Trash and the figures again", async () => {
    const store = await scannedAndConfirming();
    items = [target("npm_cache", 0)];
    await store.getState().confirmSafeClean();
    expect(store.getState().summary?.safeBytes).toBe(0);
    expect(store.getState().cleanResult).not.toBeNull();
    backend.loadItems.mockClear();
    backend.scanTrashBin.mockClear();
    // The undo put the cache back.
    items = [target("npm_cache", 100)];
    await store.getState().afterRestore();
    expect(store.getState().cleanResult).toBeNull();
    expect(backend.scanTrashBin).toHaveBeenCalledTimes(1);
    expect(backend.loadItems).toHaveBeenCalledWith(true);
    expect(store.getState().summary?.safeBytes).toBe(100);
  });

  it("reads no whitelist until a clean runs", () => {
    make();
    expect(backend.cleanWhitelist).not.toHaveBeenCalled();
  });

  // The saved whitelist as read before the dry run and before the real run.
  const cases: [string, (Whitelist | "unreadable")[], Whitelist | null][] = [
    ["unchanged", [WL(["a"]), WL(["a"])], WL(["a"])],
    ["protected more since the dry run: the new exclusion holds", [WL(["a"]), WL(["a", "b"])], WL(["a", "b"])],
    ["protected less since the dry run: never more than confirmed", [WL(["a"]), WL([])], WL(["a"])],
    ["unreadable at the real run: nothing runs", [WL(["a"]), "unreadable"], null],
  ];
  it.each(cases)("whitelist %s", async (_name, reads, used) => {
    for (const read of reads) {
      if (read === "unreadable") backend.cleanWhitelist.mockRejectedValueOnce(new WhitelistUnreadableError("EACCES"));
      else backend.cleanWhitelist.mockResolvedValueOnce(read);
    }
    const store = await scannedAndConfirming();
    await store.getState().confirmSafeClean();
    expect(backend.cleanWhitelist).toHaveBeenCalledTimes(2);
    const real = backend.clean.mock.calls.filter((c) => c[1] === false);
    if (used === null) {
      expect(real).toEqual([]);
      expect(store.getState().error).toBeInstanceOf(WhitelistUnreadableError);
      expect(backend.markLastClean).not.toHaveBeenCalled();
    } else {
      expect(real.map((c) => c[2])).toEqual([used]);
    }
  });

  it("does not even run the dry run when the whitelist cannot be read", async () => {
    backend.cleanWhitelist.mockRejectedValueOnce(new WhitelistUnreadableError("EACCES"));
    const store = await scannedAndConfirming();
    expect(backend.clean).not.toHaveBeenCalled();
    expect(store.getState().pending).toBeNull();
    expect(store.getState().error).toBeInstanceOf(WhitelistUnreadableError);
  });

  it("never shows figures of a scan that began before the clean ended", async () => {
    const store = await scannedAndConfirming();
    // A smart scan from the menu bar starts while the dialog is open and answers late,
    // with the figures from before the clean.
    const late = deferred<TargetScan[]>();
    backend.loadItems.mockReturnValueOnce(late.promise);
    const trayScan = store.getState().smartScan();
    items = [target("npm_cache", 0)];
    await store.getState().confirmSafeClean();
    expect(store.getState().summary?.safeBytes).toBe(0);
    late.resolve([target("npm_cache", 100)]);
    await trayScan;
    expect(store.getState().summary?.safeBytes).toBe(0);
    expect(store.getState().scanning).toBe(false);
    expect(store.getState().cleanResult).toMatchObject({ dry_run: false });
  });

  it("shows a failed real run and keeps the summary", async () => {
    backend.clean.mockImplementation(async (_ids: string[], dryRun: boolean) => {
      if (dryRun) return report(true);
      throw { code: "io", message: "disco" };
    });
    const store = await scannedAndConfirming();
    const before = store.getState().summary;
    await store.getState().confirmSafeClean();
    expect(store.getState()).toMatchObject({ error: { code: "io" }, cleaning: false, cleanResult: null });
    expect(store.getState().summary).toBe(before);
  });
});

describe("forgotten removal", () => {
  const [A, B] = FORGOTTEN.installers.map((i) => i.path);

  async function selected(paths: string[]) {
    const store = make();
    await store.getState().smartScan();
    store.getState().togglePanel("installers");
    for (const path of paths) store.getState().toggleForgotten(path);
    return store;
  }

  it("reports a partial removal, keeps what stayed selected and the panel open after the rescan", async () => {
    backend.trashForgotten.mockResolvedValueOnce({
      dry_run: false,
      total_bytes: 10,
      trashed: [A],
      errors: [`${B}: Operation not permitted`],
      rejected: [],
    });
    backend.scanForgotten.mockResolvedValue({ ...FORGOTTEN, installers: FORGOTTEN.installers.slice(1) });
    const store = await selected([A, B]);
    await store.getState().trashSelectedForgotten();
    expect(backend.trashForgotten).toHaveBeenCalledWith([A, B], false);
    expect(store.getState()).toMatchObject({
      forgottenBusy: false,
      panel: "installers",
      forgottenOutcome: {
        requested: 2,
        moved: 1,
        movedBytes: 10,
        failed: [B],
        failures: [{ path: B, reason: "Operation not permitted" }],
      },
    });
    expect([...store.getState().selection]).toEqual([B]);
    expect(store.getState().summary?.installerCount).toBe(1);
  });

  it("shows a refused removal and keeps the selection and the list", async () => {
    backend.trashForgotten.mockRejectedValueOnce({ code: "no_home", message: "sem pasta" });
    const store = await selected([A]);
    const scans = backend.scanForgotten.mock.calls.length;
    await store.getState().trashSelectedForgotten();
    expect(store.getState()).toMatchObject({ forgottenError: { code: "no_home" }, forgottenBusy: false, forgottenOutcome: null });
    expect([...store.getState().selection]).toEqual([A]);
    expect(backend.scanForgotten.mock.calls.length).toBe(scans);
  });

  it("clears the outcome and the panel on the next scan the user starts", async () => {
    const store = await selected([A]);
    await store.getState().trashSelectedForgotten();
    expect(store.getState().forgottenOutcome).toMatchObject({ moved: 1, failed: [] });
    await store.getState().smartScan();
    expect(store.getState()).toMatchObject({ forgottenOutcome: null, panel: null });
  });
});
