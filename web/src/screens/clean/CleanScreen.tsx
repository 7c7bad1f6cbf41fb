// The clean screen: the cache scan by section with sizes, safety and explanations; only
// safe items preselected; a simulation by default, a confirmation before a real run, and
// a report that names every item that failed, offering permanent deletion for those the
// Trash refused.
import { RefreshCw, Trash2, TriangleAlert } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { failedStep } from "../../api";
import type { CleanReport } from "../../api/types";
import {
  Card,
  CleanRowItem,
  ConfirmDialog,
  ErrorNote,
  LoadFailed,
  PageHeader,
  SafetyBadge,
  Spinner,
  StatusBadge,
  RemovalReportCard,
  Toggle,
  WhitelistNotRead,
} from "../../components";
import { useAnimatedNumber, useStore, useTrashReading } from "../../hooks";
import { translate, translateCount } from "../../i18n";
import {
  SECTIONS,
  TRASH_TARGET,
  idsToClean,
  isVisibleRow,
  rowsFromScan,
  safeIds,
  sectionRows,
  selectedBytes,
  shownRows,
  type CleanRow,
  type CleanSection,
} from "../../lib/cleanRows";
import { cleanStore } from "../../lib/cleanStore";
import { engineWordsText } from "../../lib/engineWords";
import { reasonText } from "../../lib/failureReason";
import { formatBytes, formatBytesRead } from "../../lib/format";
import { cleanRemovalOutcome, skipReasonText } from "../../lib/removalOutcome";
import { trashBytesRead, trashReading, trashSizesUnread, withTrashTarget } from "../../lib/trashReading";
import { markLastClean } from "../../lib/lastClean";
import { useSettings } from "../../settings/settings";
import { PERM_PATH_LIMIT, cleanSummary, rowLabel, trashFailures } from "./cleanView";
import {
  AssistantBar,
  WhatIsThisButton,
  appliedOf,
  buildContextPack,
  cleanPackItems,
  cleanSelectionFor,
  dockerSafeTargetIds,
  isAutoSelectableCleanRow,
  registerAssistantToolSources,
  useInlineAssistant,
} from "../../assistant";
import "./clean.css";

// The assistant reads the Trash as last read too, not as the scan found it.
registerAssistantToolSources({
  cleanItems: () => {
    const items = cleanStore.getState().items;
    return items && [...withTrashTarget(items, trashBytesRead(trashReading.getState().bin))];
  },
  flattenCleanItems: rowsFromScan,
});

export interface CleanScreenProps {
  go?: (id: "trash") => void;
}

const NO_DOCKER = ["docker_safe"] as const;

const sameSet = (a: ReadonlySet<string>, b: ReadonlySet<string>) => a.size === b.size && [...a].every((x) => b.has(x));

export function CleanScreen({ go }: CleanScreenProps) {
  const { settings } = useSettings();
  const store = useStore(cleanStore);
  const [dryRun, setDryRun] = useState(settings.dryRunDefault);
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [openId, setOpenId] = useState<string | null>(null);
  const [openSmall, setOpenSmall] = useState<ReadonlySet<CleanSection>>(new Set());
  const [working, setWorking] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [permOpen, setPermOpen] = useState(false);
  const [actionError, setActionError] = useState<unknown>(null);

  useEffect(() => {
    void cleanStore.getState().loadItems();
  }, []);

  const rows = useMemo(() => (store.items ? rowsFromScan(store.items) : []), [store.items]);
  const shown = useMemo(() => shownRows(rows, settings.showMediumRisk), [rows, settings.showMediumRisk]);
  // With the whitelist unread the rows may hold what it protects: nothing is chosen for the user.
  const whitelistUnread = store.whitelistError !== null && store.whitelistError !== undefined;
  const safe = useMemo(() => (whitelistUnread ? new Set<string>() : safeIds(shown)), [shown, whitelistUnread]);
  const byId = useMemo(() => new Map(rows.map((row) => [row.id, row])), [rows]);

  // Every new scan answer starts again from the safe preselection.
  useEffect(() => {
    setSelection(safe);
  }, [store.items]); // eslint-disable-line react-hooks/exhaustive-deps

  const bytes = selectedBytes(shown, selection);
  const animatedBytes = useAnimatedNumber(bytes, 600);
  const toSend = idsToClean(shown, selection);
  const selectedRows = toSend.map((id) => byId.get(id)!).filter(Boolean);
  // The Trash row follows the Trash as last read: it is emptied and filled elsewhere.
  const bin = useTrashReading(store.items);
  const trashError = useStore(trashReading, (s) => s.error);
  // A bin that could not be read, or that macOS or a Trash folder would not let be read whole,
  // has no size here, not even the one the scan measured.
  const binRefused = bin !== null && trashBytesRead(bin) === null;
  const trashUnread = (trashError !== null && trashError !== undefined) || binRefused;
  const trashRow = trashUnread
    ? (store.items ?? []).find((t) => t.id === TRASH_TARGET) ?? null
    : withTrashTarget(store.items ?? [], trashBytesRead(bin)).find((t) => t.id === TRASH_TARGET && t.exists) ?? null;
  const failures = trashFailures(store.report);

  const toggle = (id: string) =>
    setSelection((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const runClean = async () => {
    setConfirmOpen(false);
    setWorking(true);
    setActionError(null);
    try {
      await cleanStore.getState().cleanSelected(toSend, dryRun);
      if (!dryRun) markLastClean();
    } catch (e) {
      setActionError(failedStep(dryRun ? "cleanSimulated" : "clean", e));
    } finally {
      setWorking(false);
    }
  };

  const runDelete = async () => {
    setPermOpen(false);
    setWorking(true);
    setActionError(null);
    try {
      await cleanStore.getState().deletePermanently(failures.ids, failures.paths);
    } catch (e) {
      setActionError(failedStep("deletePermanently", e));
    } finally {
      setWorking(false);
    }
  };

  const onMain = () => {
    if (dryRun || !settings.confirmBeforeDelete) void runClean();
    else setConfirmOpen(true);
  };

  const summary = cleanSummary(selectedRows);
  // Safe Docker only where Docker has something listed.
  const dockerListed = shown.some((row) => row.exists && dockerSafeTargetIds.includes(row.id));
  // Rows whose tool is there but could not be asked: nothing is known of them, so they are
  // not listed, and the screen says why instead of leaving them out in silence.
  const unread = shown.find((row) => row.target?.failure && row.target.failure.kind !== "not_read")?.target ?? null;
  // Folders that could not be looked at or listed: what they hold is not known, so each is
  // named, whatever rows are shown.
  const foldersUnread = rows.filter((row) => row.target?.failure?.kind === "not_read");

  const assistant = useInlineAssistant({
    screen: "clean",
    buildPack: (focused) =>
      buildContextPack({
        screen: "clean",
        items: cleanPackItems(shown, rowLabel),
        selectedIds: toSend,
        selectedPaths: selectedRows.map((row) => row.path),
        selectionBytes: bytes,
        focused,
      }),
    // Only rows the screen would select on its own: the assistant never widens the choice.
    applySelection: (wanted) => {
      const picked = whitelistUnread ? null : cleanSelectionFor(shown, wanted, isAutoSelectableCleanRow);
      if (picked === null || working) return { ids: [], paths: [] };
      setSelection(new Set(picked.map((row) => row.id)));
      return appliedOf(picked);
    },
    openConfirm: () => {
      if (working || toSend.length === 0) return false;
      setConfirmOpen(true);
    },
    listItems: () => shown.map((row) => ({ id: row.id, path: row.path, exists: row.exists })),
  });

  return (
    <div className="page clean-screen">
      <PageHeader
        title={translate("clean.title")}
        subtitle={translate("clean.subtitleAllowlist")}
        right={
          <div className="row clean-head-actions">
            <StatusBadge
              isLoading={store.isLoading}
              isStale={store.isStale}
              lastUpdated={store.lastUpdated}
              error={store.error}
            />
            <button
              type="button"
              className="btn"
              data-testid="clean-rescan"
              disabled={store.isLoading}
              onClick={() => void cleanStore.getState().loadItems(true)}
            >
              {store.isLoading ? <Spinner /> : <RefreshCw size={14} aria-hidden />}
              {translate(store.isLoading ? "clean.rescanning" : "clean.rescan")}
            </button>
          </div>
        }
      />
      <ErrorNote error={failedStep("cleanScan", store.error)} />
      <WhitelistNotRead
        error={store.whitelistError}
        hint={translate("clean.whitelistNotReadHint")}
        busy={store.isLoading}
        onRetry={() => void cleanStore.getState().loadItems(true)}
      />
      <ErrorNote error={actionError} />
      <div className={dryRun ? "dry-banner" : "dry-banner off"}>
        <Toggle
          checked={dryRun}
          onChange={setDryRun}
          label={translate(dryRun ? "clean.dryOnLabel" : "clean.dryOffLabel")}
          hint={translate(dryRun ? "clean.dryOnHint" : "clean.dryOffHint")}
        />
      </div>
      <AssistantBar screen="clean" assistant={assistant} hidden={dockerListed ? [] : NO_DOCKER} />
      {unread?.failure && (
        <div className="note warn small" role="status" title={engineWordsText(unread.error)} data-testid="clean-tool-failed">
          {translate("clean.dockerFailed", { reason: reasonText(unread.failure.kind, unread.failure.tool) })}
        </div>
      )}
      {foldersUnread.map((row) => (
        <div key={row.id} className="note warn small" role="status" title={engineWordsText(row.target?.error)} data-testid="clean-folder-unread">
          {translate("clean.folderUnread", { path: row.path })}
        </div>
      ))}
      <div className="safety-legend">
        {(["safe", "review", "caution"] as const).map((level) => (
          <span key={level} className="safety-legend-item">
            <SafetyBadge safety={level} /> <span className="muted small">{translate(`safety.hint.${level}`)}</span>
          </span>
        ))}
      </div>
      {store.items === null ? (
        // A scan that failed ends the waiting (until the next one): the note above says why.
        (store.isLoading || !store.error) && (
          <Card title={translate("clean.section.caches")}>
            <div className="empty-state">
              <Spinner />
              <span>{translate(store.isLoading ? "clean.analyzing" : "clean.loadingCache")}</span>
            </div>
          </Card>
        )
      ) : (
        SECTIONS.map((section) => {
          const all = sectionRows(shown, section);
          if (all.length === 0) return null;
          const existing = all.filter((row) => row.exists);
          // Nothing in it to clean: no group of "0 items".
          if (existing.length === 0) return null;
          const small = openSmall.has(section);
          const hidden = all.filter((row) => !isVisibleRow(row, selection));
          const visible = small ? all : all.filter((row) => isVisibleRow(row, selection));
          return (
            <Card
              key={section}
              className="clean-section"
              title={translate(`clean.section.${section}`)}
              actions={
                <span className="muted small">
                  {translateCount("clean.sectionMeta", existing.length, {
                    size: formatBytesRead(
                      existing.reduce((sum, row) => sum + row.size_bytes, 0),
                      existing.some((row) => row.unread),
                    ),
                  })}
                </span>
              }
            >
              <p className="muted small clean-section-hint">{translate(`clean.sectionHint.${section}`)}</p>
              <ul className="list selectable clean-list" data-section={section}>
                {visible.map((row) => (
                  <CleanRowItem
                    key={row.id}
                    row={row}
                    label={rowLabel(row)}
                    selected={selection.has(row.id)}
                    parent={row.nested_in && selection.has(row.nested_in) ? byId.get(row.nested_in) ?? null : null}
                    open={openId === row.id}
                    onToggle={() => toggle(row.id)}
                    onExplain={() => setOpenId((current) => (current === row.id ? null : row.id))}
                    extra={
                      <WhatIsThisButton
                        {...assistant.linkProps}
                        item={{ id: row.id, path: row.path, size_bytes: row.size_bytes }}
                      />
                    }
                  />
                ))}
              </ul>
              {hidden.length > 0 && (
                <button
                  type="button"
                  className="link-btn clean-small-toggle"
                  onClick={() =>
                    setOpenSmall((current) => {
                      const next = new Set(current);
                      if (next.has(section)) next.delete(section);
                      else next.add(section);
                      return next;
                    })
                  }
                >
                  {small ? translate("clean.hideSmall") : translateCount("clean.showSmall", hidden.length)}
                </button>
              )}
            </Card>
          );
        })
      )}
      {trashRow && (
        <Card className="clean-trash-row">
          <div className="list-row has-size">
            <div className="cell-main">
              <span className="item-ico" aria-hidden="true">
                <Trash2 size={16} />
              </span>
              <div className="clean-row-text">
                <strong>{translate("nav.trash")}</strong>
                <span className="muted small">{translate("clean.trashMovedHint")}</span>
              </div>
              {go && (
                <button type="button" className="btn small" onClick={() => go("trash")}>
                  {translate("clean.openTrash")}
                </button>
              )}
            </div>
            <span className={trashUnread ? "cell-size muted" : "cell-size"} data-testid="clean-trash-size">
              {trashUnread ? "—" : formatBytesRead(trashRow.size_bytes, trashSizesUnread(bin))}
            </span>
          </div>
          {binRefused && (
            <p className="note warn small" role="status" data-testid="clean-trash-refused">
              {`${translate("nav.trash")}: ${translate(bin?.blocked ? "home.quickTrashBlocked" : "home.quickTrashUnread")}`}
            </p>
          )}
          {trashUnread && !binRefused && (
            <LoadFailed what={translate("failedStep.trash")} error={trashError}>
              {" "}
              <button type="button" className="link-btn" onClick={() => void trashReading.getState().read().catch(() => undefined)}>
                {translate("common.retry")}
              </button>
            </LoadFailed>
          )}
        </Card>
      )}
      <div className="action-bar">
        <span data-testid="clean-selected-bytes">
          {translate("clean.selected")}{" "}
          <strong>{formatBytesRead(animatedBytes, selectedRows.some((row) => row.unread))}</strong>
        </span>
        <div className="row">
          <button
            type="button"
            className="btn"
            disabled={working || whitelistUnread || sameSet(selection, safe)}
            onClick={() => setSelection(new Set(safe))}
          >
            {translate("clean.onlySafe")}
          </button>
          <button
            type="button"
            className={dryRun ? "btn primary" : "btn danger"}
            data-testid="clean-main"
            disabled={working || toSend.length === 0}
            onClick={onMain}
          >
            {working && <Spinner />}
            {translate(working ? "clean.working" : dryRun ? "clean.simulate" : "clean.moveToTrashNow")}
          </button>
        </div>
      </div>
      {store.report && <ReportCard report={store.report} rows={store.reportRows} />}
      {failures.paths.length > 0 && (
        <div className="note warn clean-trash-failed" data-testid="clean-trash-failed">
          <span>{translate("clean.trashFailedBody", { count: failures.paths.length })}</span>
          <button type="button" className="btn small danger" disabled={working} onClick={() => setPermOpen(true)}>
            {translate("clean.deletePermanentlyCta", { count: failures.paths.length })}
          </button>
        </div>
      )}
      <ConfirmDialog
        open={confirmOpen}
        danger
        title={translate("clean.confirmTrashTitle")}
        confirmLabel={translate("clean.confirmTrashLabel")}
        onConfirm={() => void runClean()}
        onCancel={() => setConfirmOpen(false)}
        body={
          <>
            <p>
              {translate(summary.allSafe ? "clean.summarySafe" : "clean.summaryMixed", { size: formatBytes(bytes) })}
              {summary.undoable && (
                <>
                  {" "}
                  {translate("clean.summaryUndo")}
                </>
              )}
            </p>
            {summary.risky.length > 0 && (
              <div className="clean-risky">
                <strong>
                  {translate("clean.summaryRiskyTitle", { count: summary.risky.length + summary.moreRisky })}
                </strong>
                <ul>
                  {summary.risky.map(({ row, loses }) => (
                    <li key={row.id}>
                      <span className="clean-risky-head">
                        <span>{rowLabel(row)}</span> <SafetyBadge safety={row.safety} />{" "}
                        <span className="muted">{formatBytes(row.size_bytes)}</span>
                      </span>
                      <span className="muted small">{loses}</span>
                    </li>
                  ))}
                </ul>
                {summary.moreRisky > 0 && (
                  <span className="muted small">{translate("clean.andMore", { count: summary.moreRisky })}</span>
                )}
              </div>
            )}
            {summary.permanent && <p className="note warn small">{translate("clean.confirmTrashPermanentPart")}</p>}
          </>
        }
      />
      <ConfirmDialog
        open={permOpen}
        danger
        title={translate("clean.permTitle", { count: failures.paths.length })}
        confirmLabel={translate("clean.permConfirmLabel")}
        onConfirm={() => void runDelete()}
        onCancel={() => setPermOpen(false)}
        body={
          <>
            <p>
              <strong>{translate("clean.permBodyStrong")}</strong>
            </p>
            <p>{translate("clean.permBody")}</p>
            <ul className="mono small clean-perm-paths">
              {failures.paths.slice(0, PERM_PATH_LIMIT).map((path) => (
                <li key={path}>{path}</li>
              ))}
            </ul>
            {failures.paths.length > PERM_PATH_LIMIT && (
              <span className="muted small">
                {translate("clean.andMore", { count: failures.paths.length - PERM_PATH_LIMIT })}
              </span>
            )}
          </>
        }
      />
    </div>
  );
}

function ReportCard({ report, rows }: { report: CleanReport; rows: ReadonlyMap<string, CleanRow> }) {
  const outcome = cleanRemovalOutcome(report, {
    skipped: translate("clean.skipped"),
    trashFailed: translate("clean.trashFailedReason"),
  });
  const onlyToTrash = !report.dry_run && report.trashed_bytes > 0 && report.permanent_bytes === 0;
  return (
    <RemovalReportCard
      className="clean-report"
      outcome={outcome}
      titles={{ simulated: translate("clean.reportDryTitle"), done: translate("clean.reportDoneTitle") }}
    >
      <div data-testid="clean-report" data-dry={String(report.dry_run)}>
        {outcome.state !== "none" && !onlyToTrash && (
          <p>{translate(report.dry_run ? "clean.wouldFree" : "clean.freed", { size: formatBytes(report.total_bytes) })}</p>
        )}
        {report.trashed_bytes > 0 && (
          // A clean that only moved items to the Trash freed nothing yet: its note heads the report.
          <p className={onlyToTrash ? undefined : "muted small"}>
            {translate(report.dry_run ? "clean.trashNoteDry" : "clean.trashNoteDone", {
              size: formatBytes(report.trashed_bytes),
            })}
          </p>
        )}
        {report.permanent_bytes > 0 && (
          <p className="muted small">{translate("clean.permanentNote", { size: formatBytes(report.permanent_bytes) })}</p>
        )}
        <ul className="list compact clean-report-items">
          {report.items.map((item, i) => {
            // Named as when the clean began: the rescan no longer lists what it emptied.
            const row = rows.get(item.id);
            const skipped = item.skipped_reason !== undefined && item.skipped_reason !== null && item.skipped_reason !== "";
            return (
              <li key={`${item.id}-${i}`} className="list-row" data-testid="clean-report-item">
                <div className="clean-row-text">
                  {row && (
                    <span className="clean-report-name">
                      <strong>{rowLabel(row)}</strong>
                      <span className="muted small">
                        {" · "}
                        {translate(`clean.section.${row.section}`)}
                      </span>
                    </span>
                  )}
                  <span className="mono small muted">{item.path}</span>
                  {skipped && (
                    <span className="small clean-warn">
                      <TriangleAlert size={12} aria-hidden /> {skipReasonText(item)}
                    </span>
                  )}
                  {item.errors.length > 0 && (
                    <span className="small clean-warn">{translate("clean.itemFailed", { count: item.errors.length })}</span>
                  )}
                  {item.trash_failed.length > 0 && (
                    <span className="small clean-warn">
                      {translate("clean.itemTrashFailed", { count: item.trash_failed.length })}
                    </span>
                  )}
                </div>
                <span className="cell-size small">
                  {formatBytes(item.bytes)} ·{" "}
                  {skipped ? translate("clean.skipped") : translateCount("clean.entries", item.entries_removed)}
                </span>
              </li>
            );
          })}
        </ul>
      </div>
    </RemovalReportCard>
  );
}
