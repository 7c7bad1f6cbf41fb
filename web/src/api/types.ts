// Records exchanged with the back end, as the commands write them (snake_case fields).

declare const notReadMark: unique symbol;
/**
 * The type of every field by which an answer marks a part it could not read, wholly or in
 * part (a flag, the paths, a reason, a count): what that part holds is not known, and no
 * screen draws it as a figure, a 0, "none" or "all is well". `Figures` names the figures
 * built from the part ("size_bytes" of the same record, or "Record.field" of one holding it):
 * they are floors or unknown while the mark is set, so whoever draws them says the mark too.
 * The mark lives only in the type: the value is the plain JSON value. A nullable mark is
 * written `NotRead<T> | null`.
 */
export type NotRead<T, Figures extends string = never> = T & { readonly [notReadMark]?: Figures };

export interface ApiError {
  code: string;
  message: string;
  params?: Record<string, string>;
}

/** Why one item failed, as a kind the interface words itself; the engine's text stays beside it. */
export type ReasonKind =
  | "permission"
  | "in_use"
  | "missing"
  | "not_a_folder"
  | "not_a_file"
  | "not_empty"
  | "other_volume"
  | "changed"
  | "link"
  | "link_loop"
  | "tool_unavailable"
  | "tool_failed"
  | "timed_out"
  | "unconfined"
  | "not_read"
  | "other_repository"
  | "no_git_file"
  | "other";
/** One per text of an `errors` list, in the same order (`error_reasons`); `tool` names a program that failed. */
export interface FailureReason {
  kind: ReasonKind;
  tool?: string;
  /** The entry the engine's own words named ("worktrees/a/HEAD"), worded here in the language shown. */
  entry?: string;
}

export interface Whitelist {
  excluded_target_ids: string[];
  excluded_rel_paths: string[];
}

export interface TrayLabels {
  diskFree: string;
  memory: string;
  pressureNormal: string;
  pressureWarn: string;
  pressureCritical: string;
  open: string;
  smartScan: string;
  quit: string;
}

// Trash, history and picked files
export interface TrashedEntry {
  original: string;
  trashed: string | null;
  restored: boolean;
  /** The `original` of the entry of the same session this one is part of (git's record of a worktree). */
  part_of?: string;
  /**
   * In the history command's answer only: whether the item is in the Trash, not put back;
   * null when the Trash could not be read, which says nothing either way.
   */
  in_trash?: boolean | null;
  /** In the history command's answer only: whether it can still come back (its way back holds no link). */
  restorable?: boolean;
  /** In the history command's answer only, when it is not back and cannot come back: the reason a restore would give now. */
  restore_reason?: RestoreReason;
  /** With `restore_reason` "failed": what refuses it (a link on the way back, another item under its name...). */
  restore_cause?: FailureReason;
  /** In the history command's answer only: the path that could not be read or walked while checking it. */
  restore_failed_at?: string;
}
export interface TrashSession {
  id: string;
  ts: number;
  source: string;
  bytes: number;
  entries: TrashedEntry[];
}
export interface TrashHistory {
  sessions: TrashSession[];
  /** The user's home folder as the host names it. */
  home?: string | null;
  /** The stored history could not be read: `sessions` then holds none of its actions. */
  unreadable?: NotRead<boolean>;
}
export type RestoreReason = "already_restored" | "unknown" | "not_in_trash" | "original_occupied" | "invalid" | "failed";
export interface RestoreSkip {
  original: string;
  trashed: string | null;
  reason: RestoreReason;
  /** The skipped entry is part of the item with this `original`. */
  part_of?: string;
  /** With reason "failed": what refused it, when known. */
  cause?: FailureReason;
}
export interface RestoreReport {
  restored: string[];
  skipped: RestoreSkip[];
}
export interface TrashBinItem {
  path: string;
  name: string;
  size_bytes: number;
  is_dir: boolean;
  moved_secs: number | null;
  location: string;
  origin: string | null;
  session_id: string | null;
  /** Put Back would take it to `origin` now (the rule a restore follows); false without an origin. */
  restorable?: boolean;
  /** Only for a part (git's record of a worktree): the item it belongs with, and whether that one came back without it. */
  part_of?: string;
  part_of_restored?: boolean;
  /** Something in it could not be looked at or listed: `size_bytes` counts only what was. */
  size_unread?: NotRead<boolean, "size_bytes" | "TrashBinListing.total_bytes">;
  /** With `restorable` false: the path that could not be read or walked to tell where it goes back. */
  restore_failed_at?: string;
}
/** A Trash folder that is there but could not be read: what it holds is not listed. */
export interface UnreadTrash {
  path: string;
  location: string;
  detail: string;
}
export interface TrashBinListing {
  items: TrashBinItem[];
  total_bytes: number;
  count: number;
  blocked: NotRead<boolean>;
  /** Only when a Trash folder could not be read. */
  unread?: NotRead<UnreadTrash[]>;
  /** Only when the undo history could not be read (its path): no item then has an origin, which says nothing. */
  history_unread?: NotRead<string>;
}
export interface EmptyTrashReport {
  dry_run: boolean;
  removed: string[];
  bytes: number;
  errors: string[];
  error_reasons?: FailureReason[];
  blocked: NotRead<boolean>;
}
export interface TrashFilesReport {
  trashed: string[];
  errors: string[];
  error_reasons?: FailureReason[];
  rejected?: ApiError[];
}

// Cleaning
export type Safety = "safe" | "review" | "caution";
export interface BreakdownItem {
  id: string;
  bucket: string;
  key: string;
  label: string;
  kb: string | null;
  category: string;
  safety: Safety;
  default_selected: boolean;
  size_bytes: number;
  members: string[];
  member_count: number;
  path: string;
  cleans?: string[];
  keeps?: [string, string][];
  sensitive?: string[];
  app_path: string | null;
  bundle_hint: string | null;
  running: string | null;
  /** A member (or what the item keeps) could not be wholly read: `size_bytes` counts only what was; `error` names it. */
  failure?: NotRead<FailureReason, "size_bytes">;
  error?: string | null;
}
export interface TargetScan {
  id: string;
  label: string;
  description: string;
  rel_path: string;
  category: string;
  risk: "low" | "medium";
  default_selected: boolean;
  path: string;
  exists: boolean;
  size_bytes: number;
  entries: number;
  nested_in: string | null;
  safety: Safety;
  children?: BreakdownItem[];
  /** The row's tool is there but could not be asked (Docker's rows): why, naming it; `exists` is false then. */
  failure?: NotRead<FailureReason, "size_bytes">;
  /** The failure's text. */
  error?: string | null;
}
export interface CleanItemReport {
  id: string;
  path: string;
  bytes: number;
  entries_removed: number;
  errors: string[];
  error_reasons?: FailureReason[];
  skipped_reason?: string;
  to_trash: boolean;
  trash_failed: string[];
  skipped?: ApiError | null;
  rejected?: ApiError[];
  /** Why, one for each of `trash_failed`. */
  trash_failed_reasons?: FailureReason[];
}
export interface CleanReport {
  dry_run: boolean;
  total_bytes: number;
  items: CleanItemReport[];
  trashed_bytes: number;
  permanent_bytes: number;
}
export type PrivacyKind = "cache" | "recent_items" | "history" | "cookies" | "sessions" | "passwords";
export interface PrivacyTarget {
  id: string;
  owner: string;
  app_name: string;
  bundle_id: string;
  kind: PrivacyKind;
  default_selected: boolean;
  running: boolean;
  paths: string[];
  bytes: number;
  /** What is there but could not be read, wholly or in part: its traces are not listed or not counted. */
  not_read?: NotRead<string[]>;
}
export interface PrivacyCleanItem {
  id: string;
  bytes: number;
  paths: string[];
  trashed: string[];
  errors: string[];
  skipped_running: boolean;
  error_reasons?: FailureReason[];
}
export interface PrivacyCleanReport {
  dry_run: boolean;
  total_bytes: number;
  items: PrivacyCleanItem[];
}
export type DevtoolKind = "simctl_unavailable" | "brew_cleanup" | "docker_prune" | "git_gc";
export interface DevtoolItem {
  kind: DevtoolKind;
  id: string;
  available: boolean;
  reclaim_bytes: number | null;
  count: number;
  detail: string[];
  path: string | null;
  size_bytes: number;
  /** The tool is there but its scan failed (`available` is false then too). */
  failure: NotRead<FailureReason, "reclaim_bytes"> | null;
  /** The failure's text, naming the tool. */
  error: string | null;
}
export interface DevtoolScan {
  items: DevtoolItem[];
  /** Only when some were not searched: folders where large repositories may be left unfound. */
  not_read?: NotRead<string[]>;
}
export interface DevtoolRunResult {
  id: string;
  dry_run: boolean;
  ok: boolean;
  output: string;
  reclaim_bytes: number | null;
  /** Why it failed, when it did; `output` is then the tool's or the engine's own words. */
  reason?: FailureReason | null;
  /** git gc: the worktree records it pruned, and those it was kept from (as the prune names them). */
  stale?: string[];
  not_examined?: RecordNotExamined[];
  /** When git was stopped at its time limit: the lock files it left that were not there before. */
  locks_left?: string[];
}
export interface ScanRoot {
  path: string;
  exists: boolean;
}
export interface ProjectArtifact {
  path: string;
  kind: string;
  project_name: string;
  project_path: string;
  size_bytes: number;
  modified_secs: number;
  recent: boolean;
  /** Something in it could not be read: `size_bytes` counts only what was. */
  size_unread?: NotRead<boolean, "size_bytes" | "ProjectScan.total_bytes">;
}
export interface ProjectScan {
  artifacts: ProjectArtifact[];
  roots: ScanRoot[];
  total_bytes: number;
  /** Only when something was not read: the places, whose build folders may be missing from `artifacts`. */
  not_read?: NotRead<string[]>;
}
export interface TrashPathsReport {
  dry_run: boolean;
  total_bytes: number;
  trashed: string[];
  errors: string[];
  error_reasons?: FailureReason[];
  rejected: ApiError[];
}
export type TrashProjectsReport = TrashPathsReport;
export interface WorktreeInfo {
  path: string;
  branch: string | null;
  head: string | null;
  exists: boolean;
  size_bytes: number;
  last_commit_secs: number | null;
  dirty: boolean;
  changed_files: number;
  no_commits: boolean;
  merged: boolean | null;
  locked: boolean;
  prunable: boolean;
  /** Its folder is gone, yet git's prune leaves its record (the user locked it): the engine's words. */
  prune_passes_by?: string | null;
  has_env_files: boolean;
  /** git could not give the status (its words, and their kind): `dirty` then means "not known", never changes. */
  status_not_read?: NotRead<string> | null;
  status_not_read_reason?: FailureReason | null;
  /** Not examined: its .git leads to another repository than the one listing it (the engine's words, and their kind). Never removable. */
  left_out?: string | null;
  left_out_reason?: FailureReason | null;
  /** Left out because its folder or its .git could not be read: the engine's words, naming the path. */
  not_read?: NotRead<string> | null;
  /** Part of the folder could not be read: `size_bytes` counts only what was (the engine's words). */
  size_not_read?: NotRead<string, "size_bytes"> | null;
  /** git failed to say which commit HEAD is (its words): last commit and merged are unknown. */
  head_not_read?: NotRead<string> | null;
}
export interface WorktreeRepo {
  name: string;
  main_path: string | null;
  git_dir: string;
  default_branch: string | null;
  worktrees: WorktreeInfo[];
  total_bytes: number;
  prunable_count: number;
  // Why git could not describe it (the engine's words, and their kind); then no worktree is listed.
  unreadable: NotRead<string> | null;
  unreadable_reason?: FailureReason | null;
  /** Not looked at: git itself gave no answer in time earlier in the scan, which then ran it no more. */
  not_examined?: boolean;
  /** git's records of it that a prune is kept from, each with why. */
  records_not_examined?: RecordNotExamined[];
}
export interface WorktreeScan {
  git_available: boolean;
  repos: WorktreeRepo[];
  count: number;
  total_bytes: number;
  roots: string[];
  /** Whether git is there could not be told (xcode-select failed): why, naming that tool. */
  git_failure?: NotRead<FailureReason> | null;
  /** The failure's text. */
  git_error?: string | null;
  /** Set when git itself gave no answer in time and the scan ran it no more: the failure, naming git. */
  git_stopped?: string | null;
  git_stopped_reason?: FailureReason | null;
  /** How many repositories were left unexamined after it (each marked `not_examined`). */
  not_examined_count?: number;
  /** Roots and folders on the way to a repository that could not be read (the engine's words, naming each path). */
  not_read?: NotRead<string[]>;
  /** The same places, each once, with why as a kind worded here in the language shown. */
  not_read_places?: NotRead<PlaceNotRead[]>;
}
/** A place a search could not read: why as a kind; `detail` is the system's words, when it gave them. */
export interface PlaceNotRead {
  path: string;
  reason_kind: ReasonKind;
  detail?: string | null;
}
export interface RemoveWorktreesReport extends TrashPathsReport {
  pruned_repos: string[];
  /** What the prune after the moves removed (a dry run: would remove), and was kept from. */
  pruned_records?: PrunedRepo[];
  /** When the prune's git was stopped at its time limit: the lock files it left. */
  locks_left?: string[];
}
/** A worktree record git was kept from pruning: its folder could not be proven gone. */
export interface RecordNotExamined {
  name: string;
  reason: string;
  reason_kind: ReasonKind;
}
export interface PrunedRepo {
  git_dir: string;
  name: string;
  stale: string[];
  not_examined?: RecordNotExamined[];
}
export interface PruneWorktreesReport {
  dry_run: boolean;
  repos: PrunedRepo[];
  errors: string[];
  error_reasons?: FailureReason[];
  rejected: ApiError[];
  /** When git was stopped at its time limit: the lock files it left that were not there before. */
  locks_left?: string[];
}

// Disk and file analysis
export interface DiskMapNode {
  name: string;
  path: string;
  size_bytes: number;
  children?: DiskMapNode[];
  other_bytes?: number;
  partial?: NotRead<boolean, "size_bytes">;
  scanned?: number;
  unreadable?: NotRead<number, "size_bytes">;
  denied?: NotRead<boolean, "size_bytes">;
  /** Something below it (a folder not listed, an entry not looked at) could not be read: `size_bytes` counts only what was. */
  unread_within?: NotRead<boolean, "size_bytes">;
}
export interface DiskMapProgress {
  root: string;
  scanned: number;
  unreadable: NotRead<number>;
  current: string;
  elapsed_ms: number;
}
/**
 * A list the back end answered with the paths it could not read beside it: the list may be
 * short by what those hold. `notRead` is absent where nothing was said (taken as all read).
 */
export type ReadList<T> = T[] & { notRead?: NotRead<string[]> };

/** The back end's answer to a list asked with `reportUnread`. */
export interface ListWithUnread<T> {
  items: T[];
  not_read: NotRead<string[]>;
}

export interface LargeFile {
  path: string;
  size_bytes: number;
  modified_secs: number;
}
export interface DuplicateGroup {
  size_bytes: number;
  hash: string;
  paths: string[];
  /** Sets of the paths that are one file (hard links); absent when there are none. */
  hard_links?: string[][];
}
export interface SimilarPhoto {
  path: string;
  size_bytes: number;
  modified_secs: number;
  width: number;
  height: number;
}
export interface SimilarGroup {
  id: string;
  photos: SimilarPhoto[];
  suggested_keep: string;
  max_distance: number;
  reclaimable_bytes: number;
}
export interface SimilarPhotosResult {
  groups: SimilarGroup[];
  scanned: number;
  unreadable: NotRead<number>;
  truncated: boolean;
  /** Folders and photos that could not be listed or opened: what they hold was not compared. */
  not_read: NotRead<string[]>;
}
export interface ForgottenInstaller {
  path: string;
  name: string;
  size_bytes: number;
  modified_secs: number;
  source: string;
}
export interface IosBackup {
  path: string;
  device_name: string | null;
  product_type: string | null;
  ios_version: string | null;
  last_backup_secs: number;
  size_bytes: number;
}
export interface ForgottenScan {
  installers: ForgottenInstaller[];
  ios_backups: IosBackup[];
  backups_need_full_disk_access: boolean;
  /** The backup folder leads out of the home folder: its backups are not listed. */
  backups_outside_home: boolean;
  /** Folders, installers and backups that are there but could not be (wholly) read: not listed or not counted whole. */
  not_read?: NotRead<string[]>;
}
export type TrashForgottenReport = TrashPathsReport;

// Applications
export interface InstalledApp {
  name: string;
  bundle_id: string | null;
  /** The bundle's Info.plist is there but could not be read: `bundle_id`, `version` and `protected` say nothing. */
  bundle_unread?: NotRead<boolean>;
  /**
   * Not an app: an Applications folder that is there but could not be listed (a disk not
   * connected, a folder that cannot be opened), at the list's end; `path` is the folder.
   */
  folder_unread?: NotRead<boolean>;
  version: string | null;
  path: string;
  size_bytes: number;
  protected: boolean;
  icon_base64: string | null;
  /** Something in the bundle could not be looked at or listed: `size_bytes` counts only what was. */
  size_unread?: NotRead<boolean, "size_bytes">;
}
export interface LeftoverItem {
  path: string;
  kind: string;
  size_bytes: number;
  default_selected: boolean;
  /** Part of it could not be looked at or listed: `size_bytes` counts only what was; it never comes ticked. */
  size_unread?: NotRead<boolean, "size_bytes" | "UninstallReport.total_bytes">;
}
export interface PersonalDataItem {
  kind: "icloud" | "documents" | "large_support";
  path: string;
  size_bytes: number;
  /** Only when the folder could not be listed: why. It may hold the user's data, size unknown. */
  unread?: NotRead<FailureReason, "size_bytes">;
}
export interface UninstallExtras {
  in_dock: boolean;
  /** Why the Dock's preferences could not be read; then `in_dock` tells nothing. */
  dock_unreadable: NotRead<FailureReason> | null;
  system_launch_items: string[];
  personal_data: PersonalDataItem[];
  vendor_uninstaller: string | null;
  security_software: boolean;
}
export interface UninstallReport {
  dry_run: boolean;
  keep_app: boolean;
  app_running: boolean;
  app: InstalledApp;
  items: LeftoverItem[];
  total_bytes: number;
  trashed: string[];
  errors: string[];
  error_reasons?: FailureReason[];
  extras: UninstallExtras;
  /** The Dock's preferences were rewritten without the app's tiles and imported. */
  dock_removed: boolean;
  login_item_removed: boolean;
  /** Why the running Dock could not be restarted to show that (it does when it next starts). */
  dock_restart_failed?: FailureReason | null;
  /** Named after one of the app's helpers, so perhaps another app's, one of `apps_not_read`: left out of the plan. */
  left_out?: string[];
  /** Installed apps (or folders of them) whose identifiers could not be read; given when something was left out. */
  apps_not_read?: NotRead<string[]>;
}
export interface StartupItem {
  id: string;
  label: string;
  kind: "launch_agent" | "login_item";
  path: string;
  enabled: boolean;
  managed_by_system: boolean;
  /** The file is there but could not be read: `enabled` (then false) is not known. */
  not_read?: NotRead<boolean>;
}
export interface AppUpdate {
  name: string;
  bundle_id: string | null;
  path: string;
  installed_version: string;
  latest_version: string;
  source: "sparkle" | "homebrew";
  command: string | null;
}
export interface AppUpdatesReport {
  updates: AppUpdate[];
  checked: number;
  failed: number;
  homebrew_available: boolean;
  /** Homebrew is there and its check failed (could not run, no answer in time, failed, unreadable): why, naming brew. */
  homebrew_failure?: NotRead<FailureReason> | null;
  /** The failure's text. */
  homebrew_error?: string | null;
  /** Applications folders that are there but could not be listed: their apps were not checked. */
  apps_not_read?: NotRead<string[]>;
}
export interface OrphanItem {
  path: string;
  kind: string;
  size_bytes: number;
  modified_secs: number;
  /** Part of it could not be looked at or listed: `size_bytes` counts only what was. */
  size_unread?: NotRead<boolean, "size_bytes" | "OrphanGroup.total_bytes">;
}
export interface OrphanGroup {
  bundle_id: string;
  items: OrphanItem[];
  total_bytes: number;
  last_modified_secs: number;
  recently_used: boolean;
  may_contain_user_data: boolean;
}
export type TrashOrphansReport = TrashPathsReport;

// System status and maintenance
export type Pressure = "normal" | "warn" | "critical";
export interface MemoryBreakdown {
  total_bytes: number;
  app_bytes: number;
  wired_bytes: number;
  compressed_bytes: number;
  cached_files_bytes: number;
  used_bytes: number;
  free_bytes: number;
  pressure: Pressure | null;
}
export interface DiskInfo {
  name: string;
  mount_point: string;
  file_system: string;
  total_bytes: number;
  available_bytes: number;
  removable: boolean;
}
// A reading of `system_status` the back end could not make; its field then holds a neutral
// value ("Darwin", 0, null, an empty list) that is no figure of the machine.
export type StatusReading =
  | "osName"
  | "osVersion"
  | "hostName"
  | "uptime"
  | "cpu"
  | "cpuUsage"
  | "memory"
  | "swap"
  | "disk"
  | "breakdown"
  | "pressure";
export interface SystemStatus {
  os_name: string | null;
  os_version: string | null;
  host_name: string | null;
  uptime_secs: number;
  cpu_brand: string;
  cpu_count: number;
  cpu_usage_percent: number | null;
  mem_total_bytes: number;
  mem_used_bytes: number;
  swap_total_bytes: number;
  swap_used_bytes: number;
  disks: DiskInfo[];
  memory: MemoryBreakdown | null;
  unread: NotRead<StatusReading[]>;
}
export interface ProcessRow {
  pid: number;
  name: string;
  cpu_percent: number | null;
  mem_bytes: number;
  disk_bytes: number;
  mine: boolean;
}
// The same for `status_extras`.
export type ExtrasReading = "network" | "diskIo" | "load" | "power" | "thermal" | "gpu" | "processes";
export interface StatusExtras {
  net_rx_total: number;
  net_tx_total: number;
  disk_read_bytes: number;
  disk_written_bytes: number;
  load_avg: (number | null)[];
  battery_percent: number | null;
  on_battery: boolean;
  thermal: "nominal" | "throttled" | null;
  gpu_percent: number | null;
  processes: ProcessRow[];
  unread: NotRead<ExtrasReading[]>;
}
// The extras' counters and load alone (`status_counters`), which no tool holds back.
export interface StatusCounters {
  net_rx_total: number;
  net_tx_total: number;
  disk_read_bytes: number;
  disk_written_bytes: number;
  load_avg: (number | null)[];
  unread: NotRead<("network" | "diskIo" | "load")[]>;
}
export type KillOutcome = "sent" | "not_found" | "name_mismatch" | "not_yours" | "protected" | "failed";
export interface VolumeSpace {
  mount_point: string;
  total_bytes: number;
  available_bytes: number;
  free_bytes: number;
  purgeable_bytes: number;
}
export interface LocalSnapshot {
  name: string;
  kind: "time_machine" | "os_update" | "other";
  date: string | null;
}
export interface SnapshotList {
  available: boolean;
  snapshots: LocalSnapshot[];
  /** tmutil is there and its listing failed: why, naming it (none when tmutil is not installed). */
  failure?: NotRead<FailureReason> | null;
  /** The failure's text. */
  error?: string | null;
}
export type CheckLevel = "ok" | "warn" | "error" | "info";
export interface HealthCheck {
  id: string;
  level: CheckLevel;
  value: string | null;
}
export interface DoctorReport {
  checks: HealthCheck[];
  os: string;
  arch: string;
  generated_secs: number;
}
export interface OptimizeEnv {
  on_battery: boolean;
  battery_percent: number | null;
  vpn_connected: boolean;
  memory_pressure_critical: boolean;
  // The readings the probe could not make; their fields hold false or null.
  unread: NotRead<("power" | "vpn" | "pressure")[]>;
}
export interface OptimizeTaskState {
  id: string;
  admin: boolean;
  /** The `_unread` reasons: the reading that guards the task could not be made. */
  blocked: NotRead<"low_battery" | "memory_pressure" | "vpn_active" | "power_unread" | "pressure_unread" | "vpn_unread"> | null;
  items: string[];
  /** Only when some could not be checked (a program on a disk not connected): never offered. */
  unread?: NotRead<string[]>;
}
export interface OptimizeStatus {
  env: OptimizeEnv;
  tasks: OptimizeTaskState[];
}
export interface OptimizeResult {
  id: string;
  outcome: "ok" | "error" | "skipped" | "cancelled";
  detail: string | null;
  trashed: string[];
  /** Why an "error": the kind, and the program that could not run or failed. */
  reason_kind?: ReasonKind | null;
  tool?: string | null;
  /** Only when some could not be read again by the fresh check: the task is then an "error". */
  unread?: NotRead<string[]>;
}
export interface OptimizeRun {
  dry_run: boolean;
  results: OptimizeResult[];
  total_bytes: number;
}

// Host
export interface UpdateInfo {
  version: string;
  current_version: string;
  notes: string | null;
  date: string | null;
}
export interface AssistantPrefsDto {
  provider: string;
  model: string;
  effort: string;
  persistTranscripts: boolean;
}
