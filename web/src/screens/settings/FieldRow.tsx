import type { ReactNode } from "react";

/** A labelled control on one line, shaped like a switch row. */
export function FieldRow({ label, hint, htmlFor, children }: { label: ReactNode; hint?: ReactNode; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="toggle-row field-row">
      <span className="toggle-text">
        <label className="toggle-label" htmlFor={htmlFor}>
          {label}
        </label>
        {hint && <span className="toggle-hint">{hint}</span>}
      </span>
      <span className="field-control">{children}</span>
    </div>
  );
}
