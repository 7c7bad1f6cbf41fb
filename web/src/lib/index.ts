// Shared stores and helpers of the interface.
export { ScanCache, DEFAULT_MAX_TTL, DEFAULT_STALE_TTL } from "./scanCache";
export type { CacheEntry } from "./scanCache";
export { JobManager, jobManager, JOB_POLL_MS } from "./jobManager";
export type { Job, JobRecord, JobStatus, JobListener } from "./jobManager";
export { createCachedLoader } from "./cachedLoader";
export type { CachedLoaderState } from "./cachedLoader";
export { createCachedScanStore } from "./cachedScanStore";
export type { CachedScanState, CachedScanOptions } from "./cachedScanStore";
export { orphansStore } from "./orphansStore";
export { formatBytes, formatGb, formatPercent, formatUptime, localizeDecimal } from "./format";
export { LAST_CLEAN_KEY, daysSince, isReminderDue, markLastClean, readLastClean } from "./lastClean";
export { APPEARANCES, applyTheme, isAppearance, readAppearance, resolveAppearance, watchSystemScheme } from "./appearance";
export type { Appearance } from "./appearance";
export { lockScroll, unlockScroll } from "./scrollLock";
export {
  WhitelistUnreadableError,
  emptyWhitelist,
  getWhitelistForClean,
  getWhitelistOrEmpty,
  readWhitelist,
} from "./whitelist";
export type { WhitelistRead } from "./whitelist";
export {
  FAILED_RESTORE,
  TRASHED_EVENT,
  hasSomethingToUndo,
  lastName,
  originFolder,
  reportedSkips,
  restoreOutcome,
} from "./trashDisplay";
export type { RestoreOutcome } from "./trashDisplay";
export { CLEAN_ITEMS_KEY, SCAN_CACHES_JOB, cleanItemsCache, cleanStore, createCleanStore } from "./cleanStore";
export type { CleanBackend, CleanStoreState } from "./cleanStore";
