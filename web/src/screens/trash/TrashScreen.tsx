// The Trash on every volume: Put Back for what this app moved, and permanent deletion of
// everything or of a selection, simulated while the dry-run switch is on. Real deletion
// always asks first.
import { Folder, FolderSearch, HardDrive, RefreshCw, ShieldAlert, Trash2 } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api, failedStep, osErrorKind, plainFailureWords } from "../../api";
import type { EmptyTrashReport, RestoreReport, TrashBinListing } from "../../api/types";
import { Badge, Card, ConfirmDialog, ErrorNote, FailureList, PageHeader, RemovalNote, Spinner, Toggle } from "../../components";
import { failuresOf } from "../../lib/removalOutcome";
import { formatDate, translate } from "../../i18n";
import { formatBytes, formatBytesRead } from "../../lib/format";
import {
  RESTORED_EVENT,
  TRASHED_EVENT,
  detachedSentence,
  detachedText,
  entryName,
  isDetachedPart,
  lastName,
  originFolder,
  skipReasonText,
} from "../../lib/trashDisplay";
import { useSettings } from "../../settings/settings";
import { OUTCOME_STATE, OUTCOME_TONE, emptyOutcome, emptyRequestPaths, selectedItems, type EmptyMode } from "./trashOutcome";
import { fileIcon } from "./fileIcon";
import { trashReading } from "../../lib/trashReading";
import "./trash.css";

export interface TrashScreenProps {
  active: boolean;
  go?: (id: "history") => void;
}

export function TrashScreen({ active, go }: TrashScreenProps) {
  const { settings } = useSettings();
  const [listing, setListing] = useState<TrashBinListing | null>(null);
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [error, setError] = useState<unknown>(null);
  const [scanning, setScanning] = useState(false);
  const [dryRun, setDryRun] = useState(settings.dryRunDefault);
  const [emptying, setEmptying] = useState(false);
  const [confirm, setConfirm] = useState<EmptyMode | null>(null);
  const [emptyReport, setEmptyReport] = useState<EmptyTrashReport | null>(null);
  const [restoreReport, setRestoreReport] = useState<RestoreReport | null>(null);
  const [restoring, setRestoring] = useState<string | null>(null);
  const seen = useRef(false);

  const scan = useCallback(async () => {
    setScanning(true);
    setError(null);
    try {
      // The shared reading: the other screens showing the Trash's size keep this one too.
      const next = await trashReading.getState().read();
      setListing(next);
      const listed = new Set(next.items.map((item) => item.path));
      setSelection((current) => new Set([...current].filter((path) => listed.has(path))));
    } catch (e) {
      // What an earlier reading listed may be gone or changed since: nothing of it stays
      // listed, chosen or offered to delete or put back until a reading works again.
      setListing(null);
      setSelection(new Set());
      setConfirm(null);
      setError(failedStep("trash", e));
    } finally {
      setScanning(false);
    }
  }, []);

  useEffect(() => {
    if (!active) return;
    seen.current = true;
    setSelection(new Set());
    setEmptyReport(null);
    void scan();
  }, [active, scan]);

  useEffect(() => {
    const onTrashed = () => {
      if (seen.current) void scan();
    };
    window.addEventListener(TRASHED_EVENT, onTrashed);
    window.addEventListener(RESTORED_EVENT, onTrashed);
    return () => {
      window.removeEventListener(TRASHED_EVENT, onTrashed);
      window.removeEventListener(RESTORED_EVENT, onTrashed);
    };
  }, [scan]);

  const items = listing?.items ?? [];
  const chosen = selectedItems(items, selection);
  const selectedBytes = chosen.reduce((sum, item) => sum + item.size_bytes, 0);
  // An item whose size counts only what could be read makes any sum over it "at least".
  const selectedSize = listing === null ? "—" : formatBytesRead(selectedBytes, chosen.some((item) => item.size_unread));
  const sizesUnread = items.filter((item) => item.size_unread).length;

  const runEmpty = async (mode: EmptyMode) => {
    setConfirm(null);
    const paths = emptyRequestPaths(mode, chosen);
    if (paths === undefined) return;
    setEmptying(true);
    setError(null);
    setRestoreReport(null);
    try {
      const report = await api.emptyTrashBin(paths, dryRun);
      setEmptyReport(report);
      if (!dryRun) {
        setSelection(new Set());
        await scan();
      }
    } catch (e) {
      setError(failedStep(dryRun ? "emptySimulated" : "empty", e));
    } finally {
      setEmptying(false);
    }
  };

  const ask = (mode: EmptyMode) => {
    if (dryRun) void runEmpty(mode);
    else setConfirm(mode);
  };

  const putBack = async (path: string) => {
    setRestoring(path);
    setError(null);
    setEmptyReport(null);
    try {
      setRestoreReport(await api.restoreTrashItems([path]));
      await scan();
    } catch (e) {
      setError(failedStep("putBack", e));
    } finally {
      setRestoring(null);
    }
  };

  const toggle = (path: string) =>
    setSelection((current) => {
      const next = new Set(current);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  const header = (
    <PageHeader
      title={translate("trash.title")}
      subtitle={translate("trash.subtitle")}
      right={
        <button type="button" className="btn" disabled={scanning} onClick={() => void scan()}>
          {scanning ? <Spinner /> : <RefreshCw size={14} aria-hidden />}
          {translate("trash.refresh")}
        </button>
      }
    />
  );

  if (listing?.blocked) {
    return (
      <div className="page trash-screen">
        {header}
        <ErrorNote error={error} />
        {/* A run refused in part is said with what it did and what stayed, though the Trash cannot be read now. */}
        {emptyReport && (emptyReport.removed.length > 0 || emptyReport.errors.length > 0) && <EmptyNote report={emptyReport} unreadable />}
        <Card className="fda-card">
          <div className="fda" data-testid="trash-fda">
            <ShieldAlert size={28} aria-hidden className="fda-icon" />
            <h3>{translate("trash.fdaTitle")}</h3>
            <p className="muted">{translate("trash.fdaBody")}</p>
            <ol>
              <li>{translate("trash.fdaStep1")}</li>
              <li>{translate("trash.fdaStep2")}</li>
              <li>{translate("trash.fdaStep3")}</li>
            </ol>
            <div className="row">
              <button
                type="button"
                className="btn primary"
                onClick={() => void api.openFullDiskAccessSettings().catch((e: unknown) => setError(failedStep("openSettings", e)))}
              >
                {translate("trash.fdaOpen")}
              </button>
              <button type="button" className="btn" disabled={scanning} onClick={() => void scan()}>
                {translate("trash.fdaRetry")}
              </button>
            </div>
          </div>
        </Card>
      </div>
    );
  }

  const unread = listing?.unread ?? [];
  const confirmCount = confirm === "all" ? items.length : chosen.length;
  const confirmSize =
    confirm === "all" ? formatBytesRead(listing?.total_bytes ?? 0, sizesUnread > 0) : selectedSize;

  return (
    <div className="page trash-screen">
      {header}
      <ErrorNote error={error} />
      <div className={dryRun ? "dry-banner" : "dry-banner off"}>
        <Toggle
          checked={dryRun}
          onChange={setDryRun}
          label={translate(dryRun ? "clean.dryOnLabel" : "trash.dryOffLabel")}
          hint={translate(dryRun ? "trash.dryOnHint" : "trash.dryOffHint")}
        />
      </div>
      <Card>
        <div className="trash-summary">
          <div>
            {/* With a Trash folder unread its size is not known: what was read is only part of it. */}
            <div className="trash-total" data-testid="trash-total">
              {listing && unread.length === 0 ? formatBytesRead(listing.total_bytes, sizesUnread > 0) : "—"}
            </div>
            <div className="muted small" data-testid="trash-count">
              {listing
                ? unread.length === 0
                  ? sizesUnread > 0
                    ? translate("trash.countSizesUnread", { count: listing.count, unread: sizesUnread })
                    : translate("trash.count", { count: listing.count })
                  : listing.count > 0
                    ? translate("trash.countRead", {
                        count: listing.count,
                        size: formatBytesRead(listing.total_bytes, sizesUnread > 0),
                      })
                    : translate("trash.countUnread")
                : error === null && translate("common.loading")}
            </div>
          </div>
          <button
            type="button"
            className={dryRun ? "btn" : "btn danger"}
            data-testid="trash-empty-all"
            disabled={emptying || items.length === 0}
            onClick={() => ask("all")}
          >
            {translate(dryRun ? "trash.simulateEmpty" : "trash.empty")}
          </button>
        </div>
      </Card>
      {unread.length > 0 && (
        // A Trash folder that could not be read: never shown as an empty Trash.
        <div className="note warn" role="status" data-testid="trash-unread">
          <p>{translate("trash.unreadTitle")}</p>
          <ul>
            {unread.map((folder) => {
              // The system's own words (English) only on hover: the note speaks the screen's language.
              const system = osErrorKind(folder.detail) !== null;
              const words = plainFailureWords(folder.detail);
              return (
                <li key={folder.path} title={translate("outcome.reason.details", { detail: folder.detail })}>
                  <code>{folder.path}</code>: {system ? words.text : translate("trash.unreadFolder")}
                </li>
              );
            })}
          </ul>
          <p className="muted small">{translate("trash.unreadHint")}</p>
        </div>
      )}
      {listing?.history_unread && (
        // Without the history no item has an origin: that is unknown, not "moved by someone else".
        <div className="note warn" role="status" data-testid="trash-history-unread" title={listing.history_unread}>
          {translate("trash.historyUnread")}
        </div>
      )}
      {emptyReport && <EmptyNote report={emptyReport} unreadable={listing?.blocked ?? false} />}
      {restoreReport && <RestoreNote report={restoreReport} />}
      {listing === null ? (
        // A reading that failed ends the waiting: the note above says why.
        error === null && (
          <div className="empty-state">
            <Spinner />
            <span>{translate("common.loading")}</span>
          </div>
        )
      ) : items.length === 0 ? (
        // With a folder unread the note above stands in: the Trash is not known to be empty.
        unread.length === 0 && (
          <Card>
            <div className="empty-state" data-testid="trash-empty-state">
              <Trash2 aria-hidden />
              <strong>{translate("trash.emptyTitle")}</strong>
              <span>{translate("trash.emptyBody")}</span>
            </div>
          </Card>
        )
      ) : (
        <>
          <Card title={translate("trash.itemsTitle")}>
            <ul className="list selectable trash-list">
              {items.map((item) => {
                const selected = selection.has(item.path);
                const isFolder = item.is_dir && !item.name.endsWith(".app");
                // Put Back only where a restore will take it: the answer says so beside the origin.
                const putBackable = item.origin !== null && item.restorable !== false;
                return (
                  <li
                    key={item.path}
                    className={selected ? "list-row trash-row selected" : "list-row trash-row"}
                    data-testid="trash-row"
                    onClick={() => toggle(item.path)}
                  >
                    <div className="cell-main">
                      <input
                        type="checkbox"
                        checked={selected}
                        aria-label={item.name}
                        onChange={() => toggle(item.path)}
                        onClick={(event) => event.stopPropagation()}
                      />
                      <span className="item-ico" aria-hidden="true">
                        {isFolder ? <Folder size={16} /> : fileIcon(item.name)}
                      </span>
                      <div className="trash-text">
                        <span className="trash-name" title={item.path}>
                          {item.part_of ? entryName({ original: item.origin ?? item.path, part_of: item.part_of }) : item.name}
                        </span>
                        <span className="muted small">
                          {item.moved_secs
                            ? translate("trash.movedOn", { date: formatDate(item.moved_secs * 1000) })
                            : translate("trash.movedUnknown")}
                          {item.location !== "home" && (
                            <>
                              {" · "}
                              <HardDrive size={11} aria-hidden /> {translate("trash.onVolume", { volume: item.location })}
                            </>
                          )}
                        </span>
                        {item.origin && (
                          <span className="small trash-origin">
                            <Badge tone="info">{translate("trash.byNimbra")}</Badge>{" "}
                            <span className="muted" title={item.origin}>
                              {translate("trash.from", { folder: originFolder(item.origin) })}
                            </span>
                            {!putBackable && item.restore_failed_at ? (
                              // A path that could not be read is no sign that it cannot go back.
                              <>
                                {" · "}
                                <span
                                  className="trash-not-restorable"
                                  data-testid="trash-origin-unread"
                                  title={item.restore_failed_at}
                                >
                                  {translate("trash.originUnread")}
                                </span>
                              </>
                            ) : !putBackable && (
                              <>
                                {" · "}
                                <span
                                  className="trash-not-restorable"
                                  data-testid="trash-not-restorable"
                                  title={translate("trash.notRestorableHint")}
                                >
                                  {translate("trash.notRestorable")}
                                </span>
                              </>
                            )}
                            {go && (
                              <>
                                {" "}
                                <button
                                  type="button"
                                  className="link-btn"
                                  onClick={(event) => {
                                    event.stopPropagation();
                                    go("history");
                                  }}
                                >
                                  {translate("trash.openHistory")}
                                </button>
                              </>
                            )}
                          </span>
                        )}
                        {item.part_of && item.part_of_restored && item.origin && (
                          <span className="small note warn trash-detached" data-testid="trash-detached">
                            {detachedSentence(item.origin, item.part_of, translate("history.recordStayed"), true)}
                          </span>
                        )}
                      </div>
                    </div>
                    <span className="cell-size" data-testid="trash-item-size">
                      {formatBytesRead(item.size_bytes, item.size_unread)}
                    </span>
                    <div className="trash-actions" onClick={(event) => event.stopPropagation()}>
                      {putBackable && (
                        <button
                          type="button"
                          className="btn small"
                          title={translate("trash.restoreHint")}
                          disabled={restoring !== null || emptying}
                          onClick={() => void putBack(item.path)}
                        >
                          {restoring === item.path && <Spinner />}
                          {translate("trash.restore")}
                        </button>
                      )}
                      <button
                        type="button"
                        className="icon-btn"
                        title={translate("trash.reveal")}
                        aria-label={`${translate("trash.reveal")}: ${item.name}`}
                        onClick={() => void api.revealInFinder(item.path).catch((e: unknown) => setError(failedStep("reveal", e)))}
                      >
                        <FolderSearch size={14} aria-hidden />
                      </button>
                    </div>
                  </li>
                );
              })}
            </ul>
          </Card>
          <p className="muted small">{translate("trash.footnote")}</p>
        </>
      )}
      <div className="action-bar">
        <span>
          {translate("clean.selected")} <strong>{selectedSize}</strong>
        </span>
        <button
          type="button"
          className={dryRun ? "btn primary" : "btn danger"}
          data-testid="trash-delete-selected"
          disabled={emptying || chosen.length === 0}
          onClick={() => ask("selected")}
        >
          {emptying && <Spinner />}
          {translate(emptying ? "clean.working" : dryRun ? "trash.simulateSelected" : "trash.deleteSelected")}
        </button>
      </div>
      <ConfirmDialog
        open={confirm !== null}
        danger
        title={translate(confirm === "all" ? "trash.confirmEmptyTitle" : "trash.confirmSelectedTitle")}
        body={
          <>
            <p>{translate("trash.confirmBody", { count: confirmCount, size: confirmSize })}</p>
            <p className="note warn small">{translate("trash.confirmPermanent")}</p>
          </>
        }
        confirmLabel={translate(confirm === "all" ? "trash.confirmEmptyLabel" : "trash.confirmSelectedLabel")}
        confirmDisabled={confirmCount === 0}
        onConfirm={() => confirm && void runEmpty(confirm)}
        onCancel={() => setConfirm(null)}
      />
    </div>
  );
}

function EmptyNote({ report, unreadable }: { report: EmptyTrashReport; unreadable: boolean }) {
  const outcome = emptyOutcome(report, unreadable);
  const values = { size: formatBytes(report.bytes), count: report.removed.length };
  if (outcome === "blocked") {
    // The Trash it could not read is said; what went from the others' Trash and what stayed, beside it.
    const failures = failuresOf(report.errors, report.error_reasons);
    return (
      <div className={`note ${OUTCOME_TONE[outcome]}`} data-testid="trash-empty-report" data-outcome={outcome}>
        <div>{translate("trash.fdaTitle")}</div>
        {report.removed.length > 0 && <div>{translate(report.dry_run ? "trash.wouldFree" : "trash.freedSome", values)}</div>}
        {failures.length > 0 && (
          <div className="removal-failures">
            <strong>{translate("trash.someFailed", { count: failures.length })}</strong>
            <FailureList failures={failures} />
          </div>
        )}
      </div>
    );
  }
  return (
    <RemovalNote
      outcome={{ state: OUTCOME_STATE[outcome], failures: failuresOf(report.errors, report.error_reasons) }}
      failuresLabel={translate("trash.someFailed", { count: report.errors.length })}
      testId="trash-empty-report"
      dataOutcome={outcome}
      nothing={translate("trash.nothingDeleted")}
      done={<div>{translate(outcome === "simulated" ? "trash.wouldFree" : outcome === "done" ? "trash.freed" : "trash.freedSome", values)}</div>}
    />
  );
}

function RestoreNote({ report }: { report: RestoreReport }) {
  return (
    <div className={report.skipped.length > 0 ? "note warn" : "note ok"} data-testid="trash-restore-report">
      {report.restored.length > 0 && <div>{translate("trash.restored", { name: lastName(report.restored[0]) })}</div>}
      {report.skipped.map((skip, i) =>
        isDetachedPart(skip, report) ? (
          <div key={i}>{detachedText(skip)}</div>
        ) : (
          <div key={i}>
            <strong>{skip.part_of ? entryName(skip) : lastName(skip.trashed ?? skip.original)}</strong>:{" "}
            {skipReasonText(skip)}
          </div>
        ),
      )}
    </div>
  );
}
