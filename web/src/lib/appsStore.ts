// The installed applications, shared by the home screen and the uninstall screen: a cached
// scan store over `listApps` (the call measures every bundle and draws every icon, so the
// list is served from memory for 5 minutes and refreshed in the background after that).
import { api } from "../api/api";
import type { InstalledApp } from "../api/types";
import { createCachedScanStore } from "./cachedScanStore";
import { ScanCache } from "./scanCache";

export const APPS_CACHE_KEY = "apps-list";
export const APPS_JOB_ID = "list-apps";

export const appsCache = new ScanCache();

const store = createCachedScanStore<"apps", InstalledApp[]>({
  field: "apps",
  cache: appsCache,
  cacheKey: APPS_CACHE_KEY,
  jobId: APPS_JOB_ID,
  fetch: () => api.listApps(),
});

/** The apps of a `listApps` answer, without the folders it names as not read. */
export function listedApps(apps: InstalledApp[]): InstalledApp[] {
  return apps.filter((app) => !app.folder_unread);
}

/** The Applications folders a `listApps` answer names as not read. */
export function unreadAppFolders(apps: InstalledApp[] | null): string[] {
  return (apps ?? []).filter((app) => app.folder_unread).map((app) => app.path);
}

export const appsStore = Object.assign(store, {
  loadApps: (force = false) => store.getState().load(force),
  /** Forgets the list (after an uninstall); loading and error stay as they are. */
  invalidate: () => {
    appsCache.clear(APPS_CACHE_KEY);
    store.setState({ apps: null, isStale: false, lastUpdated: null });
  },
});
