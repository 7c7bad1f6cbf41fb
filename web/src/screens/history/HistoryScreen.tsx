// The recorded trashing actions, newest first, each with an Undo that puts the whole
// session back. The list loads each time the screen is shown and again after every
// trashing action and every restore, wherever it was asked for.
import { Check } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { api, failedStep, isFailedStep } from "../../api";
import type { RestoreReason, RestoreReport, TrashHistory, TrashSession, TrashedEntry } from "../../api/types";
import { Card, ErrorNote, ItemIcon, PageHeader, Spinner } from "../../components";
import { formatDateTime, translate, translateOr } from "../../i18n";
import { formatBytes } from "../../lib/format";
import {
  RESTORED_EVENT,
  TRASHED_EVENT,
  cannotComeBack,
  detachedEntries,
  detachedEntryText,
  detachedText,
  entryName,
  hasSomethingToUndo,
  stuckInTrash,
  isDetachedPart,
  isUnchecked,
  uncheckedEntries,
  uncheckedText,
  offersRevealInTrash,
  reportedSkips,
  restoreOutcome,
  restoreReasonText,
  skipReasonText,
} from "../../lib/trashDisplay";
import { sourceIcon } from "./sourceIcons";
import "./history.css";

const isHistoryFailure = (error: unknown) => isFailedStep(error) && error.step === "history";

export function HistoryScreen({ active = true }: { active?: boolean } = {}) {
  const [history, setHistory] = useState<TrashHistory | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [undoingId, setUndoingId] = useState<string | null>(null);
  const [reports, setReports] = useState<Record<string, RestoreReport>>({});

  const [reading, setReading] = useState(false);

  const load = useCallback(async () => {
    setReading(true);
    try {
      setHistory(await api.trashHistory());
      setError((current: unknown) => (isHistoryFailure(current) ? null : current));
    } catch (e) {
      // The sessions an earlier reading listed may have changed since (the Trash emptied, an
      // undo elsewhere): none stays listed with an Undo until a reading works again.
      setHistory(null);
      setError(failedStep("history", e));
    } finally {
      setReading(false);
    }
  }, []);

  // Read again each time the screen is shown: emptying the Trash changes what can come back.
  useEffect(() => {
    if (active) void load();
  }, [active, load]);

  useEffect(() => {
    const onChange = () => void load();
    window.addEventListener(TRASHED_EVENT, onChange);
    window.addEventListener(RESTORED_EVENT, onChange);
    return () => {
      window.removeEventListener(TRASHED_EVENT, onChange);
      window.removeEventListener(RESTORED_EVENT, onChange);
    };
  }, [load]);

  const undo = async (id: string) => {
    setError(null);
    setUndoingId(id);
    try {
      const report = await api.restoreTrashSession(id);
      setReports((current) => ({ ...current, [id]: report }));
      await load();
    } catch (e) {
      setError(failedStep("undo", e));
    } finally {
      setUndoingId(null);
    }
  };

  return (
    <div className="page history-screen">
      <PageHeader title={translate("history.title")} subtitle={translate("history.subtitle")} />
      <ErrorNote error={error} />
      {isHistoryFailure(error) && (
        <p className="row">
          <button type="button" className="btn small" data-testid="history-retry" disabled={reading} onClick={() => void load()}>
            {translate("common.retry")}
          </button>
        </p>
      )}
      {history?.unreadable && (
        <div className="note warn" role="status" data-testid="history-unreadable">
          {translate("history.unreadable")}
        </div>
      )}
      {history === null ? (
        // A reading that failed ends the waiting: the note above says why.
        error === null && (
          <div className="empty-state">
            <Spinner />
            <span>{translate("common.loading")}</span>
          </div>
        )
      ) : history.sessions.length === 0 ? (
        // A history that could not be read is no sign that nothing was done: the note above says so.
        !history.unreadable && (
          <Card>
            <div className="empty-state" data-testid="history-empty">
              <strong>{translate("history.emptyTitle")}</strong>
              <span>{translate("history.emptyBody")}</span>
            </div>
          </Card>
        )
      ) : (
        <Card>
          <ul className="list history-list">
            {history.sessions.map((session) => (
              <SessionRow
                key={session.id}
                session={session}
                report={reports[session.id] ?? null}
                undoing={undoingId === session.id}
                anyUndoing={undoingId !== null}
                onUndo={() => void undo(session.id)}
                onReveal={(path) => void api.revealInFinder(path).catch((e: unknown) => setError(failedStep("reveal", e)))}
              />
            ))}
          </ul>
        </Card>
      )}
      <p className="muted small history-footnote">{translate("history.footnote")}</p>
    </div>
  );
}

interface SessionRowProps {
  session: TrashSession;
  report: RestoreReport | null;
  undoing: boolean;
  anyUndoing: boolean;
  onUndo: () => void;
  onReveal: (path: string) => void;
}

function SessionRow({ session, report, undoing, anyUndoing, onUndo, onReveal }: SessionRowProps) {
  const restored = session.entries.filter((entry) => entry.restored).length;
  const undoable = hasSomethingToUndo(session);
  // In the Trash, yet nothing can go back: said, not left as "nothing to undo".
  const stuck = undoable ? [] : stuckInTrash(session);
  const stuckText = stuck.length > 0 ? translate("history.cannotGoBack", { count: stuck.length }) : null;
  // Items that Undo leaves where they are, each with its reason below: the size is all
  // the action moved, and says so.
  const left = cannotComeBack(session);
  // Items whose check could not read what it needed: unknown, so counted apart from both.
  const unchecked = uncheckedEntries(session);
  const pending = session.entries.filter((entry) => !entry.restored).length;
  return (
    <li className="list-row history-row" data-testid="history-row" data-session={session.id}>
      <div className="history-main">
        <div className="cell-main">
          <ItemIcon spec={sourceIcon(session.source)} />
          <div className="history-text">
            <strong>{translateOr(`history.source.${session.source}`, session.source)}</strong>
            <span className="muted small">
              {formatDateTime(session.ts * 1000)} · {translate("history.items", { count: session.entries.length })}
              {restored > 0 && <> · {translate("history.restoredCount", { count: restored })}</>}
              {left.length > 0 && (
                <span className="warn-text" data-testid="history-stuck-count">
                  {" · "}
                  {translate("history.stuckCount", { count: left.length })}
                </span>
              )}
              {unchecked.length > 0 && (
                <span className="warn-text" data-testid="history-unchecked-count">
                  {" · "}
                  {translate("history.uncheckedCount", { count: unchecked.length })}
                </span>
              )}
            </span>
          </div>
        </div>
        <details className="history-details">
          <summary>{translate("history.showItems")}</summary>
          <ul className="history-entries">
            {session.entries.map((entry, i) => (
              <li key={i} title={entry.original} className={entry.restored ? "done" : undefined}>
                {entry.restored && <Check size={12} aria-hidden />}
                <span className={entry.restored ? "entry-name restored" : "entry-name"}>{entryName(entry)}</span>
                {" — "}
                <span className="muted">{entry.restored ? translate("history.entryRestored") : entry.original}</span>
                {isUnchecked(entry) ? (
                  <span
                    className="warn-text small history-entry-stuck"
                    data-testid="history-entry-unchecked"
                    title={entry.restore_failed_at}
                  >
                    {" · "}
                    {uncheckedText(entry)}
                  </span>
                ) : !entry.restored && entry.restorable === false && stuckReason(entry) && (
                  <span className="warn-text small history-entry-stuck" data-testid="history-entry-stuck">
                    {" · "}
                    {restoreReasonText(stuckReason(entry)!, entry.restore_cause)}
                  </span>
                )}
              </li>
            ))}
          </ul>
        </details>
        {report ? <RestoreNote report={report} onReveal={onReveal} /> : <DetachedNotes session={session} />}
        {stuckText && !report && (
          <p className="muted small" data-testid="history-cannot-go-back">
            {stuckText}
          </p>
        )}
      </div>
      <span
        className="cell-size"
        title={left.length > 0 && session.bytes > 0 ? translate("history.stuckSize", { count: left.length }) : undefined}
      >
        {session.bytes > 0 ? formatBytes(session.bytes) : "—"}
      </span>
      <button
        type="button"
        className="btn small"
        disabled={!undoable || anyUndoing}
        title={
          undoable
            ? unchecked.length > 0
              ? translate("history.undoUnchecked", {
                  count: pending - left.length - unchecked.length,
                  total: pending,
                  unchecked: unchecked.length,
                })
              : left.length > 0
                ? translate("history.undoSome", { count: pending - left.length, total: pending })
                : undefined
            : (stuckText ?? (unchecked.length > 0 ? translate("history.uncheckedCount", { count: unchecked.length }) : translate("history.nothingToUndo")))
        }
        onClick={onUndo}
      >
        {undoing && <Spinner />}
        {translate("undo.button")}
      </button>
    </li>
  );
}

/** Why an entry cannot come back, as the host said it; gone from the Trash when only that is known. */
function stuckReason(entry: TrashedEntry): RestoreReason | null {
  return entry.restore_reason ?? (entry.in_trash === false ? "not_in_trash" : null);
}

function RestoreNote({ report, onReveal }: { report: RestoreReport; onReveal: (path: string) => void }) {
  const outcome = restoreOutcome(report);
  if (outcome === "all") {
    return (
      <div className="note ok small" data-testid="restore-note">
        {translate("undo.restoredAll")}
      </div>
    );
  }
  const skips = reportedSkips(report);
  return (
    <div className="note warn small" data-testid="restore-note">
      <div>{translate("undo.restoredSome", { restored: report.restored.length, total: report.restored.length + skips.length })}</div>
      {skips.map((skip, i) => (
        <div key={i}>
          {isDetachedPart(skip, report) ? (
            detachedText(skip)
          ) : (
            <>
              <strong>{entryName(skip)}</strong>: {skipReasonText(skip)}
            </>
          )}
          {offersRevealInTrash(skip) && (
            <>
              {" · "}
              <button type="button" className="link-btn" onClick={() => onReveal(skip.trashed!)}>
                {translate("history.revealInTrash")}
              </button>
            </>
          )}
        </div>
      ))}
    </div>
  );
}

/**
 * Git's records of worktrees whose folders came back without them, however the folder came
 * back (the notice's undo, Put Back in the Trash): why, and what to run, from the history.
 */
function DetachedNotes({ session }: { session: TrashSession }) {
  const detached = detachedEntries(session);
  if (detached.length === 0) return null;
  return (
    <div className="note warn small" data-testid="detached-note">
      {detached.map((entry, i) => (
        <div key={i}>{detachedEntryText(entry)}</div>
      ))}
    </div>
  );
}
