// The home screen's figures as plain functions: the smart-scan summary and its safe set,
// the capacity bar's segments, the tree of what can be reclaimed, the rows of the
// forgotten panel and how a removal from it turned out.
import type {
  ForgottenInstaller,
  ForgottenScan,
  IosBackup,
  OrphanGroup,
  TargetScan,
  TrashBinListing,
  TrashForgottenReport,
  VolumeSpace,
  Whitelist,
} from "../../api/types";
import type { TreemapNode } from "../../components";
import { isPreselectable, rowsFromScan, selectedBytes, TRASH_TARGET, type CleanRow } from "../../lib/cleanRows";
import { splitPath } from "../../lib/pathCut";
import { reportFailures, type RemovalFailure } from "../../lib/removalOutcome";
import { trashBytesRead, trashSizesUnread, withTrashTarget } from "../../lib/trashReading";

export const FORGOTTEN_MIN_AGE_DAYS = 7;
export const PURGEABLE_HINT_BYTES = 100_000_000;

export interface SmartScanSummary {
  safeIds: string[];
  safeBytes: number;
  orphanCount: number;
  orphanBytes: number;
  /** The leftovers could not be read (the scan failed): none is known, not none is there. */
  orphansNotRead: boolean;
  /** What the leftovers scan could not read: its count and bytes are lower bounds. */
  orphansUnread: string[];
  /** Cache items that could not be wholly read: never in the safe set, so said beside it. */
  cachesNotRead: number;
  /** A developer item could not be (wholly) read: `devBytes` is "at least". */
  devNotRead: boolean;
  /** A leftover's size counts an unread part: `orphanBytes` is "at least". */
  orphanSizesUnread: boolean;
  installerCount: number;
  installerBytes: number;
  backupCount: number;
  backupBytes: number;
  backupsNeedFda: boolean;
  backupsOutsideHome: boolean;
  trashBytes: number;
  devBytes: number;
  reviewBytes: number;
  /** Why `scan_forgotten` failed, or null: its installers and backups are not known, not none. */
  forgottenError: unknown;
  /**
   * Why the whitelist could not be read for the scan, or null: the items may then hold what
   * it protects, so no safe set is offered.
   */
  whitelistError: unknown;
  /** Some of the figures `reviewBytes` adds up could not be read: it is no total. */
  reviewPartial: boolean;
  /**
   * Why the cache scan failed, or null: nothing it measures is known (the safe set, the
   * developer items, the Trash as scanned), not none of it is there.
   */
  itemsError: unknown;
  /** The Trash's size is not known: neither the scan nor the bin's own reading measured it. */
  trashNotRead: boolean;
  /** An item in the Trash could not be read whole: `trashBytes` is "at least". */
  trashSizesUnread?: boolean;
  /** What `scan_forgotten` could not read, on the installers' side and the backups' side. */
  installersNotRead: string[];
  backupsNotRead: string[];
}

/** What failed beside the three results a summary is built from. */
export interface ScanFailures {
  forgotten?: unknown;
  whitelist?: unknown;
  /** The cache scan itself. */
  items?: unknown;
}

// Where device backups are kept: what could not be read under it hides backups, anything
// else hides installers.
const BACKUP_FOLDER = "/Library/Application Support/MobileSync/Backup";

/** What the forgotten-items scan could not read, split between installers and backups. */
export function forgottenNotRead(scan: ForgottenScan | null): { installers: string[]; backups: string[] } {
  const all = scan?.not_read ?? [];
  const isBackup = (path: string) => path.endsWith(BACKUP_FOLDER) || path.includes(`${BACKUP_FOLDER}/`);
  return { installers: all.filter((path) => !isBackup(path)), backups: all.filter(isBackup) };
}

export const noForgotten = (): ForgottenScan => ({
  installers: [],
  ios_backups: [],
  backups_need_full_disk_access: false,
  backups_outside_home: false,
});

const sum = (values: readonly number[]) => values.reduce((total, value) => total + value, 0);

export interface SafeSet {
  rows: CleanRow[];
  ids: string[];
  bytes: number;
}

/** What a safe clean takes: preselectable items in scan order, nested ones counted once. */
export function safeSetOf(items: readonly TargetScan[]): SafeSet {
  const rows = rowsFromScan(items);
  const ids = rows.filter(isPreselectable).map((row) => row.id);
  return { rows, ids, bytes: selectedBytes(rows, new Set(ids)) };
}

export function summarizeSmartScan(
  items: readonly TargetScan[],
  orphansRead: (readonly OrphanGroup[] & { notRead?: readonly string[] }) | null,
  forgottenRead: ForgottenScan | null,
  failures: ScanFailures = {},
): SmartScanSummary {
  const orphans = orphansRead ?? [];
  const forgotten = forgottenRead ?? noForgotten();
  const forgottenError = forgottenRead === null ? (failures.forgotten ?? new Error("scan_forgotten")) : null;
  const whitelistError = failures.whitelist ?? null;
  const itemsError = failures.items ?? null;
  // A failed scan measured nothing: the items held from before stand for no figure.
  if (itemsError !== null) items = [];
  const found = safeSetOf(items);
  // Without the whitelist nothing is known to be left out of the safe set: none is offered.
  const safe = whitelistError === null ? found : { ...found, ids: [], bytes: 0 };
  const inSafe = new Set(safe.ids);
  const devBytes = sum(
    safe.rows
      .filter(
        (row) =>
          row.category === "developer" &&
          row.exists &&
          !inSafe.has(row.id) &&
          !(row.nested_in !== null && inSafe.has(row.nested_in)),
      )
      .map((row) => row.size_bytes),
  );
  const trash = items.find((target) => target.id === TRASH_TARGET);
  const orphanBytes = sum(orphans.map((group) => group.total_bytes));
  const installerBytes = sum(forgotten.installers.map((installer) => installer.size_bytes));
  const backupBytes = sum(forgotten.ios_backups.map((backup) => backup.size_bytes));
  // A Trash the scan could not read answers "not there" beside its failure: not known, never 0.
  const trashUnread = trash?.failure !== undefined;
  const trashBytes = trash && !trashUnread ? trash.size_bytes : 0;
  const unread = forgottenNotRead(forgotten);
  const orphanSizesUnread = orphans.some((group) => group.items.some((item) => item.size_unread === true));
  return {
    safeIds: safe.ids,
    safeBytes: safe.bytes,
    orphanCount: orphans.length,
    orphanBytes,
    orphansNotRead: orphansRead === null,
    orphansUnread: [...(orphansRead?.notRead ?? [])],
    orphanSizesUnread,
    // A cache folder that could not be read at all answers "not there" beside its failure.
    cachesNotRead: found.rows.filter((row) => row.unread || (row.target?.failure?.kind === "not_read" && row.id !== TRASH_TARGET)).length,
    devNotRead: found.rows.some((row) => row.category === "developer" && (row.unread || row.target?.failure !== undefined)),
    installerCount: forgotten.installers.length,
    installerBytes,
    backupCount: forgotten.ios_backups.length,
    backupBytes,
    backupsNeedFda: forgotten.backups_need_full_disk_access,
    backupsOutsideHome: forgotten.backups_outside_home === true,
    trashBytes,
    devBytes,
    reviewBytes: orphanBytes + installerBytes + backupBytes + trashBytes + devBytes,
    forgottenError,
    whitelistError,
    reviewPartial:
      orphansRead === null ||
      orphanSizesUnread ||
      forgottenError !== null ||
      itemsError !== null ||
      trashUnread ||
      unread.installers.length + unread.backups.length > 0,
    itemsError,
    trashNotRead: itemsError !== null || trashUnread,
    installersNotRead: unread.installers,
    backupsNotRead: unread.backups,
  };
}

/**
 * The summary with the Trash as last read: the Trash is emptied and filled from other
 * screens after the scan, and the bin's own reading follows every such change.
 */
export function withTrashReading(summary: SmartScanSummary, bin: TrashBinListing | null, binError: unknown = null): SmartScanSummary {
  // The bin's own reading failed, or macOS or a Trash folder would not let it be read: the
  // Trash is not known, whatever the scan measured of it (the scan could read no more).
  if ((binError !== null && binError !== undefined) || (bin !== null && trashBytesRead(bin) === null)) {
    return { ...summary, trashNotRead: true, reviewPartial: true, reviewBytes: summary.reviewBytes - summary.trashBytes, trashBytes: 0 };
  }
  const trashBytes = trashBytesRead(bin);
  if (trashBytes === null) return summary;
  const sizesUnread = trashSizesUnread(bin);
  return {
    ...summary,
    trashBytes,
    trashNotRead: false,
    trashSizesUnread: sizesUnread,
    reviewBytes: summary.reviewBytes - summary.trashBytes + trashBytes,
    reviewPartial: summary.orphansNotRead || summary.forgottenError !== null || summary.itemsError !== null || sizesUnread,
  };
}

// ---- Capacity ----

export type SegmentId = "system" | "apps" | "reclaim" | "purgeable" | "free";

export interface Segment {
  id: SegmentId;
  bytes: number;
}

export function percentUsed(volume: VolumeSpace | null): number {
  if (!volume || !(volume.total_bytes > 0)) return 0;
  return Math.round(((volume.total_bytes - volume.available_bytes) / volume.total_bytes) * 100);
}

/** The bar from left to right; empty segments are dropped except the free one. */
export function capacitySegments(volume: VolumeSpace, safeBytes: number | null, appsBytes: number | null): Segment[] {
  const total = Math.max(0, volume.total_bytes);
  const available = Math.min(total, Math.max(0, volume.available_bytes));
  const purgeable = Math.min(available, Math.max(0, volume.purgeable_bytes));
  const free = available - purgeable;
  const used = total - available;
  const reclaim = Math.min(used, Math.max(0, safeBytes ?? 0));
  const apps = Math.min(used - reclaim, Math.max(0, appsBytes ?? 0));
  const system = used - reclaim - apps;
  const all: Segment[] = [
    { id: "system", bytes: system },
    { id: "apps", bytes: apps },
    { id: "reclaim", bytes: reclaim },
    { id: "purgeable", bytes: purgeable },
    { id: "free", bytes: free },
  ];
  return all.filter((segment) => segment.bytes > 0 || segment.id === "free");
}

/** Space available once the safe set is gone; never more than the disk. */
export function availableAfterClean(volume: VolumeSpace, safeBytes: number): number {
  return Math.min(volume.total_bytes, volume.available_bytes + Math.max(0, safeBytes));
}

// ---- Reclaim tree ----

export const BLOCK_PREFIX = "block:";

export interface ReclaimExtras {
  /** The Trash as last read, in place of its scanned size; null while unread. */
  trashBytes: number | null;
  largeBytes: number;
  installerBytes: number;
  backupBytes: number;
  orphanBytes: number;
  devArtifactBytes: number;
  /** Block keys ("user_trash", "large"...) whose figure counts only what could be read. */
  floors?: ReadonlySet<string>;
}

export interface ReclaimNames {
  target: (target: TargetScan) => string;
  otherCaches: string;
  large: string;
  installers: string;
  backups: string;
  orphans: string;
  dev: string;
}

function coveredByBreakdown(target: TargetScan, broken: ReadonlySet<string>): boolean {
  return (
    (target.nested_in === "user_caches" && broken.has("user_caches")) ||
    (target.rel_path.startsWith("Library/Application Support/") && broken.has("app_support_caches"))
  );
}

const BUCKETS = new Set(["user_caches", "user_logs", "app_support_caches"]);

export function buildReclaimTree(scanned: readonly TargetScan[], extras: ReclaimExtras, names: ReclaimNames): TreemapNode {
  const items = withTrashTarget(scanned, extras.trashBytes);
  const broken = new Set(items.filter((t) => BUCKETS.has(t.id) && t.children).map((t) => t.id));
  const visible = items.filter((t) => t.exists && t.size_bytes > 0 && !coveredByBreakdown(t, broken));
  const nestedSum = new Map<string, number>();
  for (const target of visible) {
    if (target.nested_in) nestedSum.set(target.nested_in, (nestedSum.get(target.nested_in) ?? 0) + target.size_bytes);
  }
  const hasNestedCaches = visible.some((t) => t.nested_in === "user_caches");
  const blocks: TreemapNode[] = [];
  for (const target of visible) {
    const own = target.size_bytes - (nestedSum.get(target.id) ?? 0);
    if (own <= 0) continue;
    const name = target.id === "user_caches" && hasNestedCaches ? names.otherCaches : names.target(target);
    blocks.push({ name, path: BLOCK_PREFIX + target.id, size_bytes: own, ...(extras.floors?.has(target.id) ? { floor: true } : {}) });
  }
  const more: [string, string, number][] = [
    ["large", names.large, extras.largeBytes],
    ["forgotten_installers", names.installers, extras.installerBytes],
    ["ios_backups", names.backups, extras.backupBytes],
    ["orphans", names.orphans, extras.orphanBytes],
    ["dev_artifacts", names.dev, extras.devArtifactBytes],
  ];
  for (const [key, name, bytes] of more) {
    if (bytes > 0) blocks.push({ name, path: BLOCK_PREFIX + key, size_bytes: bytes, ...(extras.floors?.has(key) ? { floor: true } : {}) });
  }
  blocks.sort((a, b) => b.size_bytes - a.size_bytes);
  return { name: "", path: `${BLOCK_PREFIX}root`, size_bytes: sum(blocks.map((b) => b.size_bytes)), children: blocks };
}

export type BlockScreen = "large" | "trash" | "uninstall" | "dev" | "clean";

export function blockScreen(path: string): BlockScreen {
  const key = path.startsWith(BLOCK_PREFIX) ? path.slice(BLOCK_PREFIX.length) : path;
  switch (key) {
    case "large":
      return "large";
    case TRASH_TARGET:
      return "trash";
    case "orphans":
      return "uninstall";
    case "dev_artifacts":
      return "dev";
    default:
      return "clean";
  }
}

// ---- Forgotten panel ----

export type ForgottenKind = "installers" | "backups";

export interface ForgottenRow {
  path: string;
  title: string;
  /** The second line, whole. */
  sub: string;
  /** The same line in three parts when it holds the path (shown as a path in the middle). */
  subParts: [before: string, path: string, after: string] | null;
  size_bytes: number;
}

export interface ForgottenTexts {
  source: (source: string) => string;
  downloadedOn: (date: string) => string;
  unknownDevice: string;
  lastBackup: (date: string) => string;
  date: (secs: number) => string;
}

export function installerRow(installer: ForgottenInstaller, texts: ForgottenTexts): ForgottenRow {
  const source = installer.source ? `${texts.source(installer.source)} · ` : "";
  const after = ` — ${texts.downloadedOn(texts.date(installer.modified_secs))}`;
  // The title names the file: the line under it says where it sits.
  const folder = splitPath(installer.path).head.replace(/\/+$/, "") || installer.path;
  return {
    path: installer.path,
    title: installer.name,
    sub: `${source}${folder}${after}`,
    subParts: [source, folder, after],
    size_bytes: installer.size_bytes,
  };
}

export function backupRow(backup: IosBackup, texts: ForgottenTexts): ForgottenRow {
  const parts = [
    backup.product_type ?? "",
    backup.ios_version ? `iOS ${backup.ios_version}` : "",
    texts.lastBackup(texts.date(backup.last_backup_secs)),
  ];
  return {
    path: backup.path,
    title: backup.device_name || texts.unknownDevice,
    sub: parts.filter((part) => part !== "").join(" · "),
    subParts: null,
    size_bytes: backup.size_bytes,
  };
}

export interface ForgottenOutcome {
  requested: number;
  moved: number;
  movedBytes: number;
  /** Requested paths that are still in place. */
  failed: string[];
  /**
   * Why, one per problem the back end reported: the path and the kind of refusal, which the
   * screen writes in its own language (the back end's words kept only as details).
   */
  failures: RemovalFailure[];
}

/** How a real removal went: every requested path that was not trashed counts as failed. */
export function forgottenOutcome(requested: readonly string[], report: TrashForgottenReport): ForgottenOutcome {
  const trashed = new Set(report.trashed);
  return {
    requested: requested.length,
    moved: requested.filter((path) => trashed.has(path)).length,
    movedBytes: report.total_bytes,
    failed: requested.filter((path) => !trashed.has(path)),
    failures: reportFailures(report),
  };
}

// ---- Whitelist ----

/**
 * The whitelist a real run uses: what was excluded when the user confirmed plus what is
 * excluded now, so the run never takes more than was shown nor anything protected since.
 */
export function strictestWhitelist(shown: Whitelist, now: Whitelist): Whitelist {
  const union = (a: string[], b: string[]) => [...new Set([...a, ...b])];
  return {
    excluded_target_ids: union(shown.excluded_target_ids, now.excluded_target_ids),
    excluded_rel_paths: union(shown.excluded_rel_paths, now.excluded_rel_paths),
  };
}
