// The notice docked under the content, in a strip of its own, shown right after a real
// trashing action: how many items went to the Trash and an Undo that restores the whole
// session. It takes its own room, so it never covers an action of the screen. It never
// shows errors: a failed load is ignored and a failed undo reads as nothing restored.
import { CheckCircle2, Trash2, TriangleAlert, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../api";
import type { RestoreReport, TrashSession } from "../api/types";
import { Spinner } from "../components";
import { translate } from "../i18n";
import { formatBytes } from "../lib/format";
import { FAILED_RESTORE, TRASHED_EVENT, detachedText, hasSomethingToUndo, isDetachedPart, restoreOutcome } from "../lib/trashDisplay";

export interface UndoToastProps {
  onOpenHistory: () => void;
}

export const UNDO_TOAST_MS = 12_000;

export function UndoToast({ onOpenHistory }: UndoToastProps) {
  // Newest session id already seen; null until the first load answers ("" for none).
  const seenId = useRef<string | null>(null);
  const [session, setSession] = useState<TrashSession | null>(null);
  const shownId = useRef<string | null>(null);
  const [undoing, setUndoing] = useState(false);
  const [report, setReport] = useState<RestoreReport | null>(null);
  const [hovered, setHovered] = useState(false);

  const show = useCallback((next: TrashSession | null) => {
    shownId.current = next?.id ?? null;
    setSession(next);
    setReport(null);
    setUndoing(false);
    // A notice that goes away under the pointer never hears it leave.
    setHovered(false);
  }, []);

  useEffect(() => {
    let live = true;
    api.trashHistory().then(
      (history) => {
        if (live && seenId.current === null) seenId.current = history.sessions[0]?.id ?? "";
      },
      () => undefined,
    );
    const onTrashed = () => {
      api.trashHistory().then(
        (history) => {
          if (!live) return;
          const newest = history.sessions[0];
          const candidate = newest && newest.id !== seenId.current && hasSomethingToUndo(newest) ? newest : null;
          if (newest) seenId.current = newest.id;
          if (candidate) show(candidate);
        },
        () => undefined,
      );
    };
    window.addEventListener(TRASHED_EVENT, onTrashed);
    return () => {
      live = false;
      window.removeEventListener(TRASHED_EVENT, onTrashed);
    };
  }, [show]);

  // Hides itself a while after it was shown or last changed, unless the pointer rests
  // on it or an undo runs.
  useEffect(() => {
    if (!session || hovered || undoing) return;
    const timer = setTimeout(() => show(null), UNDO_TOAST_MS);
    return () => clearTimeout(timer);
  }, [session, report, hovered, undoing, show]);

  if (!session) return null;

  const pending = session.entries.filter((entry) => !entry.restored).length;

  const undo = async () => {
    const id = session.id;
    setUndoing(true);
    let answer: RestoreReport;
    try {
      answer = await api.restoreTrashSession(id);
    } catch {
      answer = FAILED_RESTORE;
    }
    // A newer action replaced (or the user closed) the notice meanwhile: its answer
    // belongs to a session no longer on show.
    if (shownId.current !== id) return;
    setReport(answer);
    setUndoing(false);
  };

  const outcome = report ? restoreOutcome(report) : null;
  const detached = report ? report.skipped.filter((skip) => isDetachedPart(skip, report)) : [];

  return (
    <div
      className="toast undo-toast"
      role="status"
      data-testid="undo-toast"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <div className="undo-toast-row">
        {outcome === null ? (
          <Trash2 size={18} aria-hidden className="undo-toast-icon" />
        ) : outcome === "all" ? (
          <CheckCircle2 size={18} aria-hidden className="undo-toast-icon ok" />
        ) : (
          <TriangleAlert size={18} aria-hidden className="undo-toast-icon warn" />
        )}
        <div className="undo-toast-text">
          {report === null ? (
            <>
              <strong>{translate("undo.toastTitle", { count: pending })}</strong>
              {session.bytes > 0 && <span className="muted small"> {formatBytes(session.bytes)}</span>}
            </>
          ) : outcome === "all" ? (
            <strong>{translate("undo.restoredAll")}</strong>
          ) : (
            <>
              <strong>{translate("undo.restoredSome", { restored: report.restored.length, total: pending })}</strong>
              {detached.map((skip, i) => (
                <div key={i} className="small" data-testid="undo-detached">
                  {detachedText(skip)}
                </div>
              ))}
              <div className="muted small">{translate("undo.seeHistoryHint")}</div>
            </>
          )}
        </div>
        {report === null && (
          <button type="button" className="btn small primary" disabled={undoing} onClick={() => void undo()}>
            {undoing && <Spinner />}
            {translate("undo.button")}
          </button>
        )}
        {report !== null && outcome !== "all" && (
          <button
            type="button"
            className="btn small"
            onClick={() => {
              show(null);
              onOpenHistory();
            }}
          >
            {translate("undo.openHistory")}
          </button>
        )}
        <button
          type="button"
          className="icon-btn"
          aria-label={translate("common.close")}
          title={translate("common.close")}
          onClick={() => show(null)}
        >
          <X size={14} aria-hidden />
        </button>
      </div>
    </div>
  );
}
