import { useEffect, useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { translate } from "../i18n";
import { lockScroll, unlockScroll } from "../lib/scrollLock";
import { useDialogFocus } from "./dialogFocus";

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  body?: ReactNode;
  confirmLabel: ReactNode;
  danger?: boolean;
  confirmDisabled?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  if (!props.open) return null;
  return <OpenDialog {...props} />;
}

function OpenDialog({ title, body, confirmLabel, danger, confirmDisabled, onConfirm, onCancel }: ConfirmDialogProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const onCancelRef = useRef(onCancel);
  onCancelRef.current = onCancel;
  const titleId = useId();
  const bodyId = useId();

  useDialogFocus(dialogRef, cancelRef, () => onCancelRef.current());
  useEffect(() => {
    lockScroll();
    return unlockScroll;
  }, []);

  return createPortal(
    <div className="modal-backdrop" data-testid="modal-backdrop" onClick={() => onCancelRef.current()}>
      <div
        ref={dialogRef}
        className="modal"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <h3 id={titleId}>{title}</h3>
        <div id={bodyId} className="modal-body">
          {body}
        </div>
        <div className="modal-actions">
          <button ref={cancelRef} type="button" className="btn ghost" autoFocus onClick={() => onCancelRef.current()}>
            {translate("common.cancel")}
          </button>
          <button
            type="button"
            className={danger ? "btn danger" : "btn primary"}
            disabled={confirmDisabled}
            onClick={onConfirm}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
