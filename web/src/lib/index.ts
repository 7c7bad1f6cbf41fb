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
export { appsStore, appsCache, APPS_CACHE_KEY, APPS_JOB_ID, listedApps, unreadAppFolders } from "./appsStore";
export {
  KIND_LABELS_EN,
  LEFTOVER_CLASS_SAFETY,
  leftoverExplanation,
  leftoverIconSpec,
  leftoverKindClass,
  leftoverSafety,
  orphanGroupSafety,
  translateLeftoverKind,
  worstSafety,
} from "./leftoverKinds";
export type { LeftoverClass, LeftoverExplanation, Safety } from "./leftoverKinds";
export { formatBytes, formatBytesRead, formatGb, formatPercent, formatUptime, localizeDecimal } from "./format";
export { LAST_CLEAN_KEY, daysSince, isReminderDue, markLastClean, readLastClean } from "./lastClean";
export { APPEARANCES, applyTheme, isAppearance, readAppearance, resolveAppearance, watchSystemScheme } from "./appearance";
export type { Appearance } from "./appearance";
export { lockScroll, unlockScroll } from "./scrollLock";
export {
  WhitelistUnreadableError,
  emptyWhitelist,
  getWhitelistForClean,
  readWhitelist,
} from "./whitelist";
export type { WhitelistRead } from "./whitelist";
export { diskMapStore, createDiskMapStore, clampDepth, rootOf, DISK_MAP_STORAGE_KEY } from "./diskMapStore";
export type { DiskMapState, DiskMapStore, DiskMapParams } from "./diskMapStore";
export { findNode, removeNode, replaceNode, breadcrumb, parentOf, holdsPartial } from "./diskTree";
export { folderHint, needsCaution, RISK_LABEL_KEYS } from "./diskFolderKinds";
export type { FolderKind, FolderRisk } from "./diskFolderKinds";
export { largeFilesStore, createLargeFilesStore, homeRelative, largeFilesKey, MIB } from "./largeFilesStore";
export type { LargeFilesState, LargeFilesStore, LargeFilesQuery } from "./largeFilesStore";
export {
  FAILED_RESTORE,
  RESTORED_EVENT,
  TRASH_EMPTIED_EVENT,
  TRASHED_EVENT,
  hasSomethingToUndo,
  stuckInTrash,
  lastName,
  originFolder,
  reportedSkips,
  restoreOutcome,
} from "./trashDisplay";
export type { RestoreOutcome } from "./trashDisplay";
export { TRASH_CHANGE_EVENTS, createTrashReading, trashBytesRead, trashReading, trashSizesUnread, withTrashTarget } from "./trashReading";
export type { TrashReadingState } from "./trashReading";
export { CLEAN_ITEMS_KEY, SCAN_CACHES_JOB, cleanItemsCache, cleanStore, createCleanStore } from "./cleanStore";
export type { CleanBackend, CleanStoreState } from "./cleanStore";
export { isReasonKind, reasonAt, reasonText } from "./failureReason";
export { engineWordsText } from "./engineWords";
export {
  NOTE_TONE,
  REMOVAL_TONE,
  cleanRemovalOutcome,
  errorFailure,
  failureDetails,
  failurePath,
  failureLine,
  failureLinesOf,
  failureOf,
  failureReasonText,
  failuresOf,
  refusalFailure,
  removalOutcome,
  removalState,
  reportFailures,
  skipReasonText,
  stayedFailures,
} from "./removalOutcome";
export type { NoteTone, RemovalFailure, RemovalOutcome, RemovalState } from "./removalOutcome";
