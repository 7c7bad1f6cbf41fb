// The call table: one method per back-end command, camelCase arguments, results passed
// on unchanged except for the rejected-item and skip-reason texts.
import { invokeCommand, isDesktopHost, loadEventModule } from "./bridge";
import { callBackend, runDestructive } from "./call";
import { withRejectedErrors, withSkipReasons } from "./errors";
import { hostHomeFolder, noteHostHome } from "./home";
import { scheduleVolumeRefresh } from "./volume";
import type * as T from "./types";
import * as apps from "../mock/apps";
import * as analysis from "../mock/analysis";
import * as caches from "../mock/caches";
import * as disk from "../mock/diskmap";
import * as host from "../mock/host";
import * as projects from "../mock/projects";
import * as system from "../mock/system";
import * as trash from "../mock/trash";
import { nothing, withUnread } from "../mock/state";

// Whatever a restore did, figures shown before it may be wrong now: every screen that
// shows what came back listens for this announcement and loads again.
async function afterRestore<R>(request: Promise<R>): Promise<R> {
  try {
    return await request;
  } finally {
    scheduleVolumeRefresh();
    if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent("nimbra:restored"));
  }
}

// A list asked with what could not be read beside it, handed on as the list with those paths
// attached: callers that only list go on as before, screens that count say what is missing.
async function readList<I>(request: Promise<T.ListWithUnread<I>>): Promise<T.ReadList<I>> {
  const answer = await request;
  return Object.assign([...answer.items], { notRead: [...answer.not_read] });
}

const trashHistory = () =>
  callBackend<T.TrashHistory>("trash_history", undefined, trash.trashHistory).then((history) => {
    noteHostHome(history?.home);
    return history;
  });

// The Trash figures shown elsewhere (the home screen's tile) are read again after an emptying.
async function afterEmpty<R>(dryRun: boolean, request: Promise<R>): Promise<R> {
  try {
    return await request;
  } finally {
    if (!dryRun && typeof window !== "undefined") window.dispatchEvent(new CustomEvent("nimbra:trash-emptied"));
  }
}

export const api = {
  setTrayLabels: (labels: T.TrayLabels) => callBackend<void>("set_tray_labels", { labels }, nothing),
  scanCaches: () => callBackend<T.TargetScan[]>("scan_caches", undefined, caches.sampleTargetScan),
  cleanSelected: (ids: string[], dryRun: boolean) =>
    runDestructive(
      dryRun,
      async () =>
        withSkipReasons(
          await callBackend<T.CleanReport>("clean_selected", { ids, dryRun }, () => caches.sampleCleanReport(ids, dryRun)),
        ),
      "clean",
    ),
  listApps: () => callBackend<T.InstalledApp[]>("list_apps", undefined, apps.sampleApps),
  appIcon: (path: string | null, bundleHint: string | null): Promise<string | null> =>
    isDesktopHost ? (invokeCommand("app_icon", { path, bundleHint }) as Promise<string | null>) : Promise.resolve(null),
  uninstallApp: (path: string, dryRun: boolean) =>
    runDestructive(
      dryRun,
      () => callBackend<T.UninstallReport>("uninstall_app", { path, dryRun }, () => apps.sampleUninstall(path, { dryRun })),
      "uninstall",
    ),
  uninstallAppWithOptions: (
    path: string,
    dryRun: boolean,
    skipPaths: string[],
    keepApp: boolean,
    removeFromDock = false,
    removeLoginItem = false,
  ) =>
    runDestructive(
      dryRun,
      () =>
        callBackend<T.UninstallReport>(
          "uninstall_app_with_options",
          { path, dryRun, skipPaths, keepApp, removeFromDock, removeLoginItem },
          () => apps.sampleUninstall(path, { dryRun, skipPaths, keepApp, removeFromDock }),
        ),
      "uninstall",
    ),
  systemStatus: () => callBackend<T.SystemStatus>("system_status", undefined, system.sampleSystemStatus),
  runDoctor: () => callBackend<T.DoctorReport>("run_doctor", undefined, system.sampleDoctor),
  statusExtras: () => callBackend<T.StatusExtras>("status_extras", undefined, system.sampleStatusExtras),
  statusCounters: () => callBackend<T.StatusCounters>("status_counters", undefined, system.sampleStatusCounters),
  killProcess: (pid: number, name: string) =>
    callBackend<T.KillOutcome>("kill_process", { pid, name }, () => system.sampleKillProcess(pid, name)),
  volumeSpace: () => callBackend<T.VolumeSpace | null>("volume_space", undefined, system.sampleVolumeSpace),
  getWhitelist: () => callBackend<T.Whitelist>("get_whitelist", undefined, caches.sampleWhitelist),
  setWhitelist: (wl: T.Whitelist) => callBackend<void>("set_whitelist", { wl }, nothing),
  scanCachesWithWhitelist: (wl: T.Whitelist) =>
    callBackend<T.TargetScan[]>("scan_caches_with_whitelist", { wl }, caches.sampleTargetScan),
  cleanSelectedWithWhitelist: (ids: string[], dryRun: boolean, wl: T.Whitelist) =>
    runDestructive(
      dryRun,
      async () =>
        withSkipReasons(
          await callBackend<T.CleanReport>("clean_selected_with_whitelist", { ids, dryRun, wl }, () =>
            caches.sampleCleanReport(ids, dryRun),
          ),
        ),
      "clean",
    ),
  cleanDeletePermanently: (ids: string[], paths: string[], wl: T.Whitelist) =>
    runDestructive(false, async () =>
      withSkipReasons(
        await callBackend<T.CleanReport>("clean_delete_permanently", { ids, paths, wl }, () =>
          caches.sampleDeletePermanently(paths),
        ),
      ),
    ),
  findLargeFiles: (roots: string[], minBytes: number, minAgeDays?: number) =>
    readList(
      callBackend<T.ListWithUnread<T.LargeFile>>(
        "find_large_files",
        { roots, minBytes, minAgeDays, reportUnread: true },
        () => withUnread(analysis.sampleLargeFiles()),
      ),
    ),
  trashFiles: (paths: string[], dryRun: boolean) =>
    runDestructive(
      dryRun,
      async () =>
        withRejectedErrors(
          await callBackend<T.TrashFilesReport>("trash_files", { paths, dryRun }, () => trash.trashFiles(paths)),
        ),
      "files",
    ),
  buildDiskMap: (root: string, maxDepth: number, wl: T.Whitelist, force = false) =>
    callBackend<T.DiskMapNode>("build_disk_map", { root, maxDepth, wl, force }, () =>
      disk.sampleBuildDiskMap(root, maxDepth, force),
    ),
  cancelDiskMap: () => callBackend<void>("cancel_disk_map", undefined, disk.sampleCancelDiskMap),
  forgetDiskMapPath: (path: string) => callBackend<void>("disk_map_forget", { path }, nothing),
  onDiskMapProgress: async (callback: (progress: T.DiskMapProgress) => void): Promise<() => void> => {
    if (isDesktopHost) {
      const events = await loadEventModule();
      return events.listen<T.DiskMapProgress>("disk-map-progress", (envelope) => callback(envelope.payload));
    }
    const listener = (event: Event) => callback((event as CustomEvent<T.DiskMapProgress>).detail);
    window.addEventListener("nimbra:mock-disk-progress", listener);
    return () => window.removeEventListener("nimbra:mock-disk-progress", listener);
  },
  listStartupItems: () => callBackend<T.StartupItem[]>("list_startup_items", undefined, apps.sampleStartupItems),
  setLaunchAgentEnabled: (path: string, enabled: boolean) =>
    callBackend<void>("set_launch_agent_enabled", { path, enabled }, nothing),
  findDuplicates: (roots: string[], maxHashBytes: number) =>
    readList(
      callBackend<T.ListWithUnread<T.DuplicateGroup>>("find_duplicates", { roots, maxHashBytes, reportUnread: true }, () =>
        withUnread(analysis.sampleDuplicates()),
      ),
    ),
  findSimilarPhotos: (roots: string[], maxDistance?: number) =>
    callBackend<T.SimilarPhotosResult>("find_similar_photos", { roots, maxDistance }, analysis.sampleSimilarPhotos),
  photoThumbnail: (path: string, maxSide?: number) =>
    callBackend<string>("photo_thumbnail", { path, maxSide }, () => analysis.samplePhotoThumbnail(path)),
  listLocalSnapshots: () => callBackend<T.SnapshotList>("list_local_snapshots", undefined, system.sampleSnapshots),
  findOrphans: () =>
    readList(
      callBackend<T.ListWithUnread<T.OrphanGroup>>("find_orphans", { reportUnread: true }, () =>
        withUnread(apps.sampleOrphans()),
      ),
    ),
  trashOrphans: (paths: string[], dryRun: boolean) =>
    runDestructive(
      dryRun,
      async () =>
        withRejectedErrors(
          await callBackend<T.TrashOrphansReport>("trash_orphans", { paths, dryRun }, () =>
            apps.sampleTrashOrphans(paths, dryRun),
          ),
        ),
      "orphans",
    ),
  scanForgotten: (minAgeDays: number) =>
    callBackend<T.ForgottenScan>("scan_forgotten", { minAgeDays }, analysis.sampleForgotten),
  trashForgotten: (paths: string[], dryRun: boolean) =>
    runDestructive(
      dryRun,
      async () =>
        withRejectedErrors(
          await callBackend<T.TrashForgottenReport>("trash_forgotten", { paths, dryRun }, () =>
            analysis.sampleTrashForgotten(paths, dryRun),
          ),
        ),
      "forgotten",
    ),
  scanProjects: (extraRoots: string[]) =>
    callBackend<T.ProjectScan>("scan_projects", { extraRoots }, projects.sampleProjectScan),
  trashProjects: (paths: string[], extraRoots: string[], dryRun: boolean) =>
    runDestructive(
      dryRun,
      async () =>
        withRejectedErrors(
          await callBackend<T.TrashProjectsReport>("trash_projects", { paths, extraRoots, dryRun }, () =>
            projects.sampleTrashProjects(paths, dryRun),
          ),
        ),
      "projects",
    ),
  scanWorktrees: (extraRoots: string[]) =>
    callBackend<T.WorktreeScan>("scan_worktrees", { extraRoots }, projects.sampleWorktreeScan),
  removeWorktrees: (paths: string[], allowDirty: boolean, dryRun: boolean) =>
    runDestructive(
      dryRun,
      async () =>
        withRejectedErrors(
          await callBackend<T.RemoveWorktreesReport>("remove_worktrees", { paths, allowDirty, dryRun }, () =>
            projects.sampleRemoveWorktrees(paths, allowDirty, dryRun),
          ),
        ),
      "projects",
    ),
  pruneWorktrees: (gitDirs: string[], dryRun: boolean) =>
    runDestructive(dryRun, async () =>
      withRejectedErrors(
        await callBackend<T.PruneWorktreesReport>("prune_worktrees", { gitDirs, dryRun }, () =>
          projects.samplePruneWorktrees(gitDirs, dryRun),
        ),
      ),
    ),
  scanDevtools: (extraRoots: string[]) =>
    callBackend<T.DevtoolScan>("scan_devtools", { extraRoots }, projects.sampleDevtoolScan),
  runDevtool: (id: string, dryRun: boolean) =>
    runDestructive(dryRun, () =>
      callBackend<T.DevtoolRunResult>("run_devtool", { id, dryRun }, () => projects.sampleRunDevtool(id, dryRun)),
    ),
  optimizeStatus: () => callBackend<T.OptimizeStatus>("optimize_status", undefined, system.sampleOptimizeStatus),
  runOptimize: (tasks: string[], items: string[], dryRun: boolean) =>
    runDestructive(
      dryRun,
      () =>
        callBackend<T.OptimizeRun>("run_optimize", { tasks, items, dryRun }, () =>
          system.sampleRunOptimize(tasks, items, dryRun),
        ),
      "optimize",
    ),
  setKeepInMenuBar: (enabled: boolean) => callBackend<void>("set_keep_in_menu_bar", { enabled }, nothing),
  launchAtLoginStatus: () => callBackend<boolean>("launch_at_login_status", undefined, host.sampleLaunchAtLogin),
  setLaunchAtLogin: (enabled: boolean) =>
    callBackend<boolean>("set_launch_at_login", { enabled }, () => host.sampleSetLaunchAtLogin(enabled)),
  scanPrivacy: () => callBackend<T.PrivacyTarget[]>("scan_privacy", undefined, caches.samplePrivacyTargets),
  cleanPrivacy: (ids: string[], dryRun: boolean) =>
    runDestructive(
      dryRun,
      () =>
        callBackend<T.PrivacyCleanReport>("clean_privacy", { ids, dryRun }, () => caches.samplePrivacyClean(ids, dryRun)),
      "privacy",
    ),
  trashHistory,
  /** The home folder as the host names it; asks the host once more while it is not known. */
  homeFolder: async (): Promise<string | null> => {
    if (hostHomeFolder() === null) await trashHistory().catch(() => undefined);
    return hostHomeFolder();
  },
  scanTrashBin: () => callBackend<T.TrashBinListing>("scan_trash_bin", undefined, trash.scanTrashBin),
  emptyTrashBin: (paths: string[] | null, dryRun: boolean) =>
    afterEmpty(
      dryRun,
      runDestructive(dryRun, () =>
        callBackend<T.EmptyTrashReport>("empty_trash_bin", { paths, dryRun }, () => trash.emptyTrashBin(paths, dryRun)),
      ),
    ),
  restoreTrashItems: (paths: string[]) =>
    afterRestore(
      callBackend<T.RestoreReport>("restore_trash_items", { paths }, () => trash.restoreTrashItems(paths)),
    ),
  openFullDiskAccessSettings: () => callBackend<void>("open_full_disk_access_settings", undefined, nothing),
  appUpdateCheck: () => callBackend<T.UpdateInfo | null>("app_update_check", undefined, host.sampleAppUpdateCheck),
  appUpdateInstall: () => callBackend<void>("app_update_install", undefined, nothing),
  restoreTrashSession: (id: string) =>
    afterRestore(callBackend<T.RestoreReport>("restore_trash_session", { id }, () => trash.restoreTrashSession(id))),
  revealInFinder: (path: string) => callBackend<void>("reveal_in_finder", { path }, nothing),
  checkAppUpdates: () => callBackend<T.AppUpdatesReport>("check_app_updates", undefined, apps.sampleAppUpdates),
  openApp: (path: string) => callBackend<void>("open_app", { path }, nothing),
  assistantKeySet: (key: string, provider?: string) =>
    callBackend<void>("assistant_key_set", { key, provider }, () => host.sampleKeySet(key, provider)),
  assistantKeyGet: (provider?: string) =>
    callBackend<string | null>("assistant_key_get", { provider }, () => host.sampleKeyGet(provider)),
  assistantKeyDelete: (provider?: string) =>
    callBackend<void>("assistant_key_delete", { provider }, () => host.sampleKeyDelete(provider)),
  assistantKeyStatus: (provider?: string) =>
    callBackend<boolean>("assistant_key_status", { provider }, () => host.sampleKeyStatus(provider)),
  getAssistantPrefs: () =>
    callBackend<T.AssistantPrefsDto>("get_assistant_prefs", undefined, host.sampleAssistantPrefs),
  setAssistantPrefs: (prefs: T.AssistantPrefsDto) =>
    callBackend<void>("set_assistant_prefs", { prefs }, () => host.sampleSetAssistantPrefs(prefs)),
};

export type Api = typeof api;
