// What the home screen does, apart from drawing it: the smart scan (three loads together,
// two more in the background), the safe clean (dry run, confirmation, real run, rescan),
// the Trash figures and the removal of forgotten installers and backups.
import { createStore, type StoreApi } from "zustand/vanilla";
import { api } from "../../api/api";
import type {
  CleanReport,
  ForgottenScan,
  OrphanGroup,
  ProjectScan,
  ReadList,
  TargetScan,
  TrashBinListing,
  TrashForgottenReport,
  Whitelist,
} from "../../api/types";
import { appsStore } from "../../lib/appsStore";
import { cleanStore } from "../../lib/cleanStore";
import { markLastClean, readLastClean } from "../../lib/lastClean";
import { orphansStore } from "../../lib/orphansStore";
import { readRoots } from "../../lib/projectRoots";
import { trashReading } from "../../lib/trashReading";
import { getWhitelistForClean } from "../../lib/whitelist";
import {
  FORGOTTEN_MIN_AGE_DAYS,
  forgottenOutcome,
  strictestWhitelist,
  summarizeSmartScan,
  type ForgottenKind,
  type ForgottenOutcome,
  type SmartScanSummary,
} from "./dashboardModel";

export interface DashboardBackend {
  /** The clean items, from the cache when `fresh` is false; resolves to what the store holds. */
  loadItems: (fresh: boolean) => Promise<TargetScan[] | null>;
  /** Why the whitelist could not be read for the last load of the items, or null. */
  whitelistError: () => unknown;
  /** Why the last load of the items failed, or null. */
  itemsError: () => unknown;
  /** The leftover groups, with what their scan could not read; null when they could not be read. */
  loadOrphans: (fresh: boolean) => Promise<ReadList<OrphanGroup> | null>;
  scanForgotten: (minAgeDays: number) => Promise<ForgottenScan>;
  scanProjects: (extraRoots: string[]) => Promise<ProjectScan>;
  projectRoots: () => string[];
  loadApps: () => Promise<void>;
  /** Why the last load of the installed apps failed, or null. */
  appsError: () => unknown;
  scanTrashBin: () => Promise<TrashBinListing>;
  /** Read right before each clean; rejects when the saved list cannot be read. */
  cleanWhitelist: () => Promise<Whitelist>;
  clean: (ids: string[], dryRun: boolean, wl: Whitelist) => Promise<CleanReport>;
  trashForgotten: (paths: string[], dryRun: boolean) => Promise<TrashForgottenReport>;
  markLastClean: () => void;
  readLastClean: () => number | null;
}

export interface PendingClean {
  report: CleanReport;
  ids: string[];
  wl: Whitelist;
}

export interface DashboardState {
  trashBin: TrashBinListing | null;
  summary: SmartScanSummary | null;
  forgotten: ForgottenScan | null;
  /** The old build folders of the last project scan; null while not read. */
  devArtifactBytes: number | null;
  /** Part of the last project scan was not read: `devArtifactBytes` is a floor. */
  devArtifactPartial: boolean;
  /** Why the last reading of the Trash failed, or null. */
  trashError: unknown;
  /** Why the last project scan failed, or null. */
  projectsError: unknown;
  /** Why the installed apps could not be read for the last scan, or null. */
  appsError: unknown;
  scanning: boolean;
  cleaning: boolean;
  pending: PendingClean | null;
  cleanResult: CleanReport | null;
  panel: ForgottenKind | null;
  lastClean: number | null;
  error: unknown;
  selection: ReadonlySet<string>;
  forgottenBusy: boolean;
  forgottenOutcome: ForgottenOutcome | null;
  forgottenError: unknown;

  smartScan: () => Promise<void>;
  readTrash: () => Promise<void>;
  /** After a restore: drops the reports of removals and reads the figures again. */
  afterRestore: () => Promise<void>;
  startSafeClean: () => Promise<void>;
  cancelSafeClean: () => void;
  confirmSafeClean: () => Promise<void>;
  togglePanel: (kind: ForgottenKind) => void;
  toggleForgotten: (path: string) => void;
  trashSelectedForgotten: () => Promise<void>;
}

interface ScanOptions {
  /** After a real removal: never join a load that began before it. */
  fresh: boolean;
  /** Keeps the open panel and the outcome of the removal that asked for this scan. */
  keepPanel: boolean;
}

export function createDashboardStore(backend: DashboardBackend): StoreApi<DashboardState> {
  return createStore<DashboardState>()((set, get) => {
    // Only the newest scan's answers are shown: an older one that ends later would bring
    // back figures from before a clean.
    let generation = 0;

    const runScan = async ({ fresh, keepPanel }: ScanOptions): Promise<void> => {
      const mine = ++generation;
      set({
        scanning: true,
        error: null,
        cleanResult: null,
        ...(keepPanel ? {} : { panel: null, forgottenOutcome: null, forgottenError: null }),
      });
      try {
        // A forgotten scan that failed is no answer of "none": the failure is kept with it.
        let forgottenFailure: unknown = null;
        // The Trash is read with the rest: a scan started to read again reads it too.
        void get().readTrash();
        const [items, orphans, forgotten] = await Promise.all([
          backend.loadItems(fresh).then((items) => items ?? []),
          backend.loadOrphans(fresh),
          backend.scanForgotten(FORGOTTEN_MIN_AGE_DAYS).then(
            (scan) => scan,
            (failure: unknown) => {
              forgottenFailure = failure ?? new Error("scan_forgotten");
              return null;
            },
          ),
        ]);
        if (mine !== generation) return;
        const still = new Set([...(forgotten?.installers ?? []), ...(forgotten?.ios_backups ?? [])].map((entry) => entry.path));
        set({
          forgotten,
          summary: summarizeSmartScan(items, orphans, forgotten, {
            forgotten: forgottenFailure,
            whitelist: backend.whitelistError(),
            items: backend.itemsError(),
          }),
          selection: new Set([...get().selection].filter((path) => still.has(path))),
        });
        backend.scanProjects(backend.projectRoots()).then(
          (scan) => {
            if (mine !== generation) return;
            const old = scan.artifacts.filter((artifact) => !artifact.recent);
            set({
              devArtifactBytes: old.reduce((total, artifact) => total + artifact.size_bytes, 0),
              devArtifactPartial: (scan.not_read?.length ?? 0) > 0 || old.some((artifact) => artifact.size_unread === true),
              projectsError: null,
            });
          },
          // No build folders known is not none there: the figure goes, the failure is said.
          (failure: unknown) => {
            if (mine === generation) set({ devArtifactBytes: null, devArtifactPartial: false, projectsError: failure ?? new Error("scan_projects") });
          },
        );
        backend.loadApps().then(
          () => {
            if (mine === generation) set({ appsError: backend.appsError() });
          },
          (failure: unknown) => {
            if (mine === generation) set({ appsError: failure ?? new Error("list_apps") });
          },
        );
      } catch (error) {
        if (mine === generation) set({ error });
      } finally {
        if (mine === generation) set({ scanning: false });
      }
    };

    return {
      trashBin: null,
      summary: null,
      forgotten: null,
      devArtifactBytes: null,
      devArtifactPartial: false,
      trashError: null,
      projectsError: null,
      appsError: null,
      scanning: false,
      cleaning: false,
      pending: null,
      cleanResult: null,
      panel: null,
      lastClean: backend.readLastClean(),
      error: null,
      selection: new Set(),
      forgottenBusy: false,
      forgottenOutcome: null,
      forgottenError: null,

      smartScan: () => runScan({ fresh: false, keepPanel: false }),

      afterRestore: async () => {
        set({ cleanResult: null, forgottenOutcome: null });
        // The scan reads the Trash with the rest; without one, the Trash alone is read.
        if (get().summary !== null && !get().scanning) await runScan({ fresh: true, keepPanel: true });
        else await get().readTrash();
      },

      readTrash: async () => {
        try {
          set({ trashBin: await backend.scanTrashBin(), trashError: null });
        } catch (failure) {
          // A bin that could not be read has no size: what was shown before is no longer known.
          set({ trashBin: null, trashError: failure ?? new Error("scan_trash_bin") });
        }
      },

      startSafeClean: async () => {
        const { summary, scanning, cleaning } = get();
        if (!summary || scanning || cleaning || summary.safeIds.length === 0 || summary.safeBytes <= 0) return;
        const ids = [...summary.safeIds];
        set({ cleaning: true, error: null });
        try {
          const wl = await backend.cleanWhitelist();
          const report = await backend.clean(ids, true, wl);
          set({ pending: { report, ids, wl } });
        } catch (error) {
          set({ error });
        } finally {
          set({ cleaning: false });
        }
      },

      cancelSafeClean: () => set({ pending: null }),

      confirmSafeClean: async () => {
        const pending = get().pending;
        if (!pending || get().cleaning) return;
        set({ pending: null, cleaning: true, error: null });
        try {
          // The list as saved now: an unreadable one stops the clean before anything moves.
          const wl = strictestWhitelist(pending.wl, await backend.cleanWhitelist());
          const report = await backend.clean(pending.ids, false, wl);
          set({ cleanResult: report });
          backend.markLastClean();
          set({ lastClean: backend.readLastClean() });
          await runScan({ fresh: true, keepPanel: false });
          set({ cleanResult: report });
        } catch (error) {
          set({ error });
        } finally {
          set({ cleaning: false });
        }
      },

      togglePanel: (kind) => set({ panel: get().panel === kind ? null : kind }),

      toggleForgotten: (path) => {
        const next = new Set(get().selection);
        if (next.has(path)) next.delete(path);
        else next.add(path);
        set({ selection: next });
      },

      trashSelectedForgotten: async () => {
        const paths = [...get().selection];
        if (paths.length === 0 || get().forgottenBusy) return;
        set({ forgottenBusy: true, forgottenOutcome: null, forgottenError: null });
        try {
          const outcome = forgottenOutcome(paths, await backend.trashForgotten(paths, false));
          // What could not go stays selected, so a retry takes exactly those.
          set({ forgottenOutcome: outcome, selection: new Set(outcome.failed) });
          await runScan({ fresh: true, keepPanel: true });
        } catch (error) {
          set({ forgottenError: error });
        } finally {
          set({ forgottenBusy: false });
        }
      },
    };
  });
}

export const dashboardBackend: DashboardBackend = {
  loadItems: async (fresh) => {
    const store = cleanStore.getState();
    await (fresh ? store.reloadAfterClean() : store.loadItems(true));
    return cleanStore.getState().items;
  },
  whitelistError: () => cleanStore.getState().whitelistError,
  itemsError: () => cleanStore.getState().error,
  loadOrphans: async (fresh) => {
    const groups = await (fresh ? orphansStore.getState().reload() : orphansStore.getState().load(true));
    // A scan that failed is no list of leftovers, not even the one read before it.
    return orphansStore.getState().error ? null : groups;
  },
  scanForgotten: (days) => api.scanForgotten(days),
  scanProjects: (roots) => api.scanProjects(roots),
  projectRoots: () => readRoots(),
  // A scan reads what is installed now, not the list kept for a few minutes.
  loadApps: () => appsStore.loadApps(true),
  appsError: () => appsStore.getState().error,
  // Through the shared reading, so the other screens showing the Trash keep it too.
  scanTrashBin: () => trashReading.getState().read(),
  cleanWhitelist: getWhitelistForClean,
  clean: (ids, dryRun, wl) => api.cleanSelectedWithWhitelist(ids, dryRun, wl),
  trashForgotten: (paths, dryRun) => api.trashForgotten(paths, dryRun),
  markLastClean: () => markLastClean(),
  readLastClean,
};
