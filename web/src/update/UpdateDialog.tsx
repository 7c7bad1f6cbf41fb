// The dialog that offers the application's own update; it also schedules the
// automatic check 4 seconds after start (and after the setting is switched on).
import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { Download } from "lucide-react";
import { useDialogFocus } from "../components";
import { translate } from "../i18n";
import { useSettings } from "../settings/settings";
import { appUpdateStore, useAppUpdate } from "./appUpdateStore";
import "./update.css";

export const AUTO_CHECK_DELAY_MS = 4000;

function useAutomaticCheck(enabled: boolean) {
  useEffect(() => {
    if (!enabled) return;
    const timer = window.setTimeout(() => void appUpdateStore.getState().check(false), AUTO_CHECK_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [enabled]);
}

export function UpdateDialog() {
  const { settings } = useSettings();
  useAutomaticCheck(settings.checkUpdates === true);
  const open = useAppUpdate((s) => s.open);
  const info = useAppUpdate((s) => s.info);
  if (!open || !info) return null;
  return createPortal(<UpdateModal />, document.body);
}

function UpdateModal() {
  const info = useAppUpdate((s) => s.info)!;
  const installing = useAppUpdate((s) => s.installing);
  const error = useAppUpdate((s) => s.error);
  const { dismiss, install } = appUpdateStore.getState();
  const dialogRef = useRef<HTMLDivElement>(null);
  const laterRef = useRef<HTMLButtonElement>(null);
  // Focus starts on "later", stays inside while open and goes back where it was after.
  useDialogFocus(dialogRef, laterRef, () => appUpdateStore.getState().dismiss());

  return (
    <div className="modal-backdrop" data-testid="modal-backdrop" onClick={dismiss}>
      <div
        ref={dialogRef}
        className="modal update-modal"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="update-title"
        aria-describedby="update-body"
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="update-head">
          <span className="update-icon" aria-hidden="true">
            <Download size={18} />
          </span>
          <h3 id="update-title">{translate("appUpdate.title")}</h3>
        </div>
        <div className="modal-body">
          <p id="update-body">
            {translate("appUpdate.body", { version: info.version, current: info.current_version })}
          </p>
          {info.notes && (
            <div className="update-notes">
              <div className="update-notes-label">{translate("appUpdate.notes")}</div>
              <div className="update-notes-text small">{info.notes}</div>
            </div>
          )}
          <p className="muted small">{translate("appUpdate.hint")}</p>
          {error && (
            <div className="note error small" role="alert">
              {translate("appUpdate.error", { error })}
            </div>
          )}
        </div>
        <div className="modal-actions">
          <button ref={laterRef} type="button" className="btn ghost" disabled={installing} onClick={dismiss}>
            {translate("appUpdate.later")}
          </button>
          <button type="button" className="btn primary" disabled={installing} onClick={() => void install()}>
            {installing && <span className="spinner" aria-hidden="true" />}
            {translate(installing ? "appUpdate.installing" : "appUpdate.install")}
          </button>
        </div>
      </div>
    </div>
  );
}
