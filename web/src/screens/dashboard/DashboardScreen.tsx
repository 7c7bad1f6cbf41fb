// The home screen: the startup disk at a glance, the smart scan and the safe clean after
// a dry run and a confirmation, a map of what can be reclaimed, quick ways to the other
// screens and what needs a review. It moves nothing on its own.
import { useEffect, useMemo, useState } from "react";
import type { TargetScan } from "../../api/types";
import { ConfirmDialog, ErrorNote, LoadFailed, PageHeader, WhitelistNotRead, notReadText } from "../../components";
import { useStore, useVolumeSpace } from "../../hooks";
import { getLocale, translate, translateOr } from "../../i18n";
import { volumeSpaceStore } from "../../api/volume";
import { appsStore, listedApps, unreadAppFolders } from "../../lib/appsStore";
import { orphansStore } from "../../lib/orphansStore";
import { RESTORED_EVENT, TRASHED_EVENT, TRASH_EMPTIED_EVENT } from "../../lib/trashDisplay";
import { cleanStore } from "../../lib/cleanStore";
import { rowLabelWithBucket } from "../../lib/cleanRowView";
import { rowsFromScan, type CleanRow } from "../../lib/cleanRows";
import { formatBytes } from "../../lib/format";
import { daysSince, isReminderDue } from "../../lib/lastClean";
import { largeFilesStore } from "../../lib/largeFilesStore";
import { trashBytesRead, trashReading, trashSizesUnread } from "../../lib/trashReading";
import { useSettings } from "../../settings/settings";
import { SMART_SCAN_EVENT, takeSmartScanRequest } from "../../shell/smartScan";
import { buildReclaimTree, safeSetOf, withTrashReading, type SmartScanSummary } from "./dashboardModel";
import { createDashboardStore, dashboardBackend, type DashboardState } from "./dashboardStore";
import { Hero } from "./Hero";
import { QUICK_ICONS, QuickTiles, ReclaimCard, type QuickTile } from "./HomeCards";
import { ReviewCard } from "./ReviewCard";
import "./dashboard.css";

export const FIRST_TRASH_READ_MS = 300;

type Go = (id: "clean" | "large" | "trash" | "uninstall" | "dev") => void;

export interface DashboardScreenProps {
  go: Go;
  active: boolean;
  /** Tests hand in their own store. */
  store?: ReturnType<typeof createDashboardStore>;
}

export function DashboardScreen({ go, active, store: given }: DashboardScreenProps) {
  const [store] = useState(() => given ?? createDashboardStore(dashboardBackend));
  const state = useStore(store);
  const items = useStore(cleanStore, (s) => s.items);
  const whitelistError = useStore(cleanStore, (s) => s.whitelistError);
  const itemsLoading = useStore(cleanStore, (s) => s.isLoading);
  const itemsError = useStore(cleanStore, (s) => s.error);
  const orphansError = useStore(orphansStore, (s) => s.error);
  const listed = useStore(appsStore, (s) => s.apps);
  // A later reading of the apps (in the background, once the kept list is stale, or by the
  // uninstall screen) that fails takes their figures too.
  const appsListError = useStore(appsStore, (s) => s.error);
  const apps = useMemo(() => (listed ? listedApps(listed) : null), [listed]);
  // Folders that could not be listed, and apps measured only in part: the figure is a floor.
  const appsNotRead = useMemo(
    () => (listed ? [...unreadAppFolders(listed), ...listedApps(listed).filter((app) => app.size_unread).map((app) => app.path)] : []),
    [listed],
  );
  const largeFiles = useStore(largeFilesStore, (s) => s.files);
  const largeNotRead = useStore(largeFilesStore, (s) => s.notRead);
  const largeError = useStore(largeFilesStore, (s) => s.error);
  const volume = useVolumeSpace(active);
  const volumeError = useStore(volumeSpaceStore, (s) => s.error);
  const { settings } = useSettings();

  useEffect(() => {
    void cleanStore.getState().loadItems();
    const readTrash = () => void store.getState().readTrash();
    const first = setTimeout(readTrash, FIRST_TRASH_READ_MS);
    window.addEventListener(TRASHED_EVENT, readTrash);
    window.addEventListener(TRASH_EMPTIED_EVENT, readTrash);
    const onRestored = () => void store.getState().afterRestore();
    window.addEventListener(RESTORED_EVENT, onRestored);
    // A scan asked for from the menu bar before this screen existed runs now.
    const onSmartScan = () => {
      if (takeSmartScanRequest()) void store.getState().smartScan();
    };
    onSmartScan();
    window.addEventListener(SMART_SCAN_EVENT, onSmartScan);
    // The Trash screen reads the bin too: its latest reading, failed or not, is the one shown here.
    const unfollow = trashReading.subscribe((now, before) => {
      if (now.bin !== before.bin || now.error !== before.error) store.setState({ trashBin: now.bin, trashError: now.error });
    });
    return () => {
      unfollow();
      clearTimeout(first);
      window.removeEventListener(TRASHED_EVENT, readTrash);
      window.removeEventListener(TRASH_EMPTIED_EVENT, readTrash);
      window.removeEventListener(RESTORED_EVENT, onRestored);
      window.removeEventListener(SMART_SCAN_EVENT, onSmartScan);
    };
  }, [store]);

  // Figures of a reading that failed are not known: "—", never the last or a zero.
  const appsError = state.appsError ?? appsListError;
  const appsFailed = appsError !== null && appsError !== undefined;
  const appsBytes = apps && !appsFailed ? apps.reduce((total, app) => total + app.size_bytes, 0) : null;
  const largeBytes = largeFiles ? largeFiles.reduce((total, file) => total + file.size_bytes, 0) : null;
  // The tiles' names are texts: the tree is built again when the language changes.
  const locale = getLocale();
  const tree = useMemo(
    () => reclaimTree(items, state, largeBytes ?? 0, largeFiles !== null && largeNotRead.length > 0),
    [items, state, largeBytes, largeFiles, largeNotRead, locale],
  );
  // Every figure that counts the Trash takes it as last read.
  const summary = useMemo(
    () => (state.summary ? withTrashReading(state.summary, state.trashBin, state.trashError) : null),
    [state.summary, state.trashBin, state.trashError],
  );
  const busy = state.scanning || state.cleaning || itemsLoading;
  const scanAgain = () => void (state.summary ? state.smartScan() : cleanStore.getState().loadItems(true));
  const failures: ReadFailure[] = [
    { key: "items", what: "failedStep.cleanScan", error: itemsError, retry: scanAgain },
    { key: "trash", what: "failedStep.trash", error: state.trashError, retry: () => void state.readTrash() },
    // The leftovers and build folders are read by the smart scan only.
    ...(state.summary
      ? [
          { key: "orphans", what: "failedStep.leftoversScan", error: state.summary.orphansNotRead ? orphansError ?? new Error("find_orphans") : null, retry: scanAgain },
          { key: "projects", what: "failedStep.buildScan", error: state.projectsError, retry: scanAgain },
        ]
      : []),
    // The apps and the large files may be read elsewhere too: their tiles say when they fail.
    { key: "apps", what: "failedStep.appsList", error: appsError, retry: state.summary ? scanAgain : () => void appsStore.loadApps(true) },
    { key: "large", what: "failedStep.largeScan", error: largeError, retry: () => void largeFilesStore.scan(true) },
  ];
  const reminder = state.summary === null && isReminderDue(settings.reminderDays, state.lastClean);

  return (
    <div className="page home-screen">
      <PageHeader title={translate("dashboard.greeting")} subtitle={translate("dashboard.subtitleSafe")} />
      <ErrorNote error={state.error} />
      <WhitelistNotRead
        error={whitelistError}
        hint={translate("home.whitelistNotReadHint")}
        busy={busy}
        onRetry={scanAgain}
      />
      {reminder && (
        <p className="note info" data-testid="home-reminder">
          {state.lastClean === null
            ? translate("dashboard.reminderNever")
            : translate("dashboard.reminderDays", { days: daysSince(state.lastClean) ?? 0 })}
        </p>
      )}
      <Hero
        volume={volume}
        volumeError={volumeError}
        summary={summary}
        appsBytes={appsBytes}
        appsPartial={appsNotRead.length > 0}
        scanning={state.scanning}
        cleaning={state.cleaning}
        lastClean={state.lastClean}
        onScan={() => void state.smartScan()}
        onClean={() => void state.startSafeClean()}
      />
      <ReadFailures failures={failures} busy={busy} />
      {tree && (
        <ReclaimCard
          tree={tree}
          go={go}
          partial={
            (summary !== null && (summary.reviewPartial || summary.trashNotRead || state.devArtifactBytes === null || state.devArtifactPartial)) ||
            (largeFiles !== null && largeNotRead.length > 0) ||
            trashSizesUnread(state.trashBin) ||
            (largeError !== null && largeError !== undefined) ||
            (summary?.orphansUnread?.length ?? 0) > 0
          }
        />
      )}
      <QuickTiles
        tiles={quickTiles(
          state,
          summary,
          items,
          whitelistError ?? itemsError,
          largeFiles?.length ?? null,
          largeBytes,
          appsFailed ? null : (apps?.length ?? null),
          appsBytes,
          largeNotRead,
          appsNotRead,
        )}
        go={go}
      />
      {state.cleanResult && <CleanResultNote state={state} go={go} />}
      {summary && (
        <ReviewCard
          summary={summary}
          forgotten={state.forgotten}
          panel={state.panel}
          selection={state.selection}
          busy={state.forgottenBusy}
          outcome={state.forgottenOutcome}
          error={state.forgottenError}
          go={go}
          onTogglePanel={state.togglePanel}
          onToggleRow={state.toggleForgotten}
          onTrash={() => void state.trashSelectedForgotten()}
          devUnread={state.projectsError !== null && state.projectsError !== undefined}
          devPartial={state.devArtifactPartial}
        />
      )}
      <SafeCleanDialog state={state} items={items} />
    </div>
  );
}

function reclaimTree(items: TargetScan[] | null, state: DashboardState, largeBytes: number, largePartial: boolean) {
  // A scan that failed maps nothing: the items held from before are no longer known.
  if (!items || cleanStore.getState().error) return null;
  const summary = state.summary;
  const bin = state.trashBin;
  return buildReclaimTree(
    items,
    {
      // A bin that failed or was not let read is not known: it maps nothing, not the scan's figure.
      trashBytes: state.trashError || (bin !== null && trashBytesRead(bin) === null) ? 0 : trashBytesRead(bin),
      largeBytes,
      installerBytes: summary?.installerBytes ?? 0,
      backupBytes: summary?.backupBytes ?? 0,
      orphanBytes: summary?.orphanBytes ?? 0,
      devArtifactBytes: summary ? (state.devArtifactBytes ?? 0) : 0,
      // Blocks whose reading was short: their figure is "at least", as on their tiles and rows.
      floors: new Set(
        [
          ["user_trash", trashSizesUnread(bin)],
          ["large", largePartial],
          ["orphans", summary !== null && (summary.orphanSizesUnread || summary.orphansUnread.length > 0)],
          ["forgotten_installers", summary !== null && summary.installersNotRead.length > 0],
          ["ios_backups", summary !== null && summary.backupsNotRead.length > 0],
          ["dev_artifacts", state.devArtifactPartial === true],
        ]
          .filter(([, floor]) => floor)
          .map(([key]) => key as string),
      ),
    },
    {
      target: (target) => translateOr(`targets.${target.id}`, target.label),
      otherCaches: translate("home.blockOtherCaches"),
      large: translate("home.blockLarge"),
      installers: translate("home.blockInstallers"),
      backups: translate("home.blockBackups"),
      orphans: translate("home.blockOrphans"),
      dev: translate("home.blockDev"),
    },
  );
}

function quickTiles(
  state: DashboardState,
  summary: SmartScanSummary | null,
  items: TargetScan[] | null,
  /** The whitelist's or the scan's failure: the safe set is not known. */
  whitelistError: unknown,
  largeCount: number | null,
  largeBytes: number | null,
  appCount: number | null,
  appsBytes: number | null,
  largeNotRead: readonly string[] = [],
  appsNotRead: readonly string[] = [],
): QuickTile[] {
  // The safe set is unknown while the whitelist is unread: "—", not what it may protect.
  const whitelistUnread = whitelistError !== null && whitelistError !== undefined;
  const junk =
    whitelistUnread || (summary !== null && summary.itemsError !== null)
      ? null
      : summary
        ? summary.safeBytes
        : items
          ? safeSetOf(items).bytes
          : null;
  const bin = state.trashBin;
  const trashFailed = state.trashError !== null && state.trashError !== undefined;
  // The scan's figure stands in only until the bin is read: a bin macOS or a Trash folder
  // would not let be read is "—", as is a scan that could not read it.
  const trashBytes = trashFailed
    ? null
    : bin !== null
      ? trashBytesRead(bin)
      : summary && !summary.trashNotRead
        ? summary.trashBytes
        : null;
  const trashHint = trashFailed
    ? translate("home.quickTrashHint")
    : bin?.blocked
    ? translate("home.quickTrashBlocked")
    : bin?.unread?.length
      ? translate("home.quickTrashUnread")
      : bin
        ? translate("home.quickTrashCount", { count: bin.count })
        : summary?.trashNotRead
          ? translate("home.quickTrashUnread")
          : translate("home.quickTrashHint");
  return [
    { id: "clean", icon: QUICK_ICONS.clean, tint: "var(--accent)", title: translate("home.quickJunk"), hint: translate("home.quickJunkHint"), bytes: junk },
    {
      id: "large",
      icon: QUICK_ICONS.large,
      tint: "#bf5af2",
      title: translate("home.quickLarge"),
      // Folders the search could not read may hold more: said, with the figure a lower bound.
      hint:
        largeCount === null
          ? translate("home.quickLargeHint")
          : largeNotRead.length > 0
            ? notReadText(largeNotRead.length)
            : translate("home.quickLargeCount", { count: largeCount }),
      hintTitle: largeCount !== null && largeNotRead.length > 0 ? largeNotRead.join("\n") : undefined,
      bytes: largeBytes,
      partial: largeCount !== null && largeNotRead.length > 0,
    },
    {
      id: "trash",
      icon: QUICK_ICONS.trash,
      tint: "#8e8e93",
      title: translate("home.quickTrash"),
      hint: trashHint,
      bytes: trashBytes,
      // An item read in part: the bin's figure is a floor, as the Trash screen says.
      partial: trashBytes !== null && bin !== null && trashSizesUnread(bin),
    },
    {
      id: "uninstall",
      icon: QUICK_ICONS.uninstall,
      tint: "#ff9f0a",
      title: translate("home.quickApps"),
      // An Applications folder not listed, or an app measured in part: said, the figure a floor.
      hint:
        appCount === null
          ? translate("home.quickAppsHint")
          : appsNotRead.length > 0
            ? notReadText(appsNotRead.length)
            : translate("home.quickAppsCount", { count: appCount }),
      hintTitle: appCount !== null && appsNotRead.length > 0 ? appsNotRead.join("\n") : undefined,
      bytes: appsBytes,
      partial: appCount !== null && appsNotRead.length > 0,
    },
  ];
}

interface ReadFailure {
  key: string;
  /** Key of what was being read. */
  what: string;
  error: unknown;
  retry: () => void;
}

/** Each reading that failed, named, with a way to read it again; its figures show "—". */
function ReadFailures({ failures, busy }: { failures: ReadFailure[]; busy: boolean }) {
  const failed = failures.filter((failure) => failure.error !== null && failure.error !== undefined);
  if (failed.length === 0) return null;
  return (
    <div className="home-read-failures" data-testid="home-read-failures">
      {failed.map((failure) => (
        <LoadFailed key={failure.key} what={translate(failure.what)} error={failure.error}>
          {" "}
          <button type="button" className="link-btn" disabled={busy} onClick={failure.retry}>
            {translate("common.retry")}
          </button>
        </LoadFailed>
      ))}
    </div>
  );
}

function CleanResultNote({ state, go }: { state: DashboardState; go: Go }) {
  const report = state.cleanResult!;
  const failed = report.items.reduce((total, item) => total + item.trash_failed.length, 0);
  // Nothing went: no "done", and no Trash to look in.
  const moved = report.total_bytes > 0 || report.items.some((item) => item.entries_removed > 0);
  return (
    <div className="home-clean-result" data-testid="home-clean-result">
      {moved ? (
        <div className="note ok home-clean-done">
          <span>{translate("dashboard.cleanedSafe", { size: formatBytes(report.total_bytes) })}</span>
          <button type="button" className="btn small" onClick={() => go("trash")}>
            {translate("home.openTrash")}
          </button>
        </div>
      ) : (
        <p className="note error">{translate("outcome.nothingMoved")}</p>
      )}
      {failed > 0 && (
        <p className="note warn" data-testid="home-trash-failed">
          {translate("dashboard.trashFailed", { count: failed })}
        </p>
      )}
    </div>
  );
}

/**
 * One list holds the rows of every bucket, and an app has a row in several (its cache, its
 * logs, its internal caches): each app's row names its kind. Rows named for what they are
 * (a downloaded update, crash reports) need nothing more.
 */
function confirmRowLabel(row: CleanRow): string {
  const label = rowLabelWithBucket(row);
  if (!row.child || row.kb === "updater" || row.kb === "crash_reports") return label;
  if (row.section === "caches") return translate("dashboard.confirmRowCache", { app: label });
  if (row.section === "logs") return translate("dashboard.confirmRowLogs", { app: label });
  return label;
}

function SafeCleanDialog({ state, items }: { state: DashboardState; items: TargetScan[] | null }) {
  // Rows, not their texts, are kept: the labels follow the language shown. A cache and an
  // app's internal caches share the app's name, so the label says which one it is.
  const rows = useMemo(() => new Map(rowsFromScan(items ?? []).map((row) => [row.id, row])), [items]);
  const report = state.pending?.report ?? null;
  const shown = report ? report.items.filter((item) => !item.skipped_reason) : [];
  const skipped = report ? report.items.some((item) => Boolean(item.skipped_reason)) : false;
  const label = (id: string) => {
    const row = rows.get(id);
    return translateOr(`targets.${id}`, row ? confirmRowLabel(row) : id);
  };
  return (
    <ConfirmDialog
      open={report !== null}
      danger
      title={translate("dashboard.confirmSafeTitle")}
      confirmLabel={translate("dashboard.confirmSafeLabel")}
      onConfirm={() => void state.confirmSafeClean()}
      onCancel={state.cancelSafeClean}
      body={
        report && (
          <>
            <p>{translate("dashboard.confirmSafeBody", { size: formatBytes(report.total_bytes) })}</p>
            <ul className="list compact home-confirm-list" data-testid="home-confirm-items">
              {shown.map((item, i) => (
                <li key={`${item.id}-${i}`} className="list-row">
                  <span>{label(item.id)}</span>
                  <span className="cell-size muted">{formatBytes(item.bytes)}</span>
                </li>
              ))}
            </ul>
            {skipped && <p className="muted small">{translate("dashboard.someSkipped")}</p>}
          </>
        )
      }
    />
  );
}
