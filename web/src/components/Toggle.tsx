import type { ReactNode } from "react";

export interface ToggleProps {
  /** "mixed": the state is not known (it could not be read), shown as neither on nor off. */
  checked: boolean | "mixed";
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  hint?: ReactNode;
  disabled?: boolean;
}

export function Toggle({ checked, onChange, label, hint, disabled }: ToggleProps) {
  return (
    <label className="toggle-row">
      <span className="toggle-text">
        {label && <span className="toggle-label">{label}</span>}
        {hint && <span className="toggle-hint">{hint}</span>}
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        className={checked === "mixed" ? "toggle mixed" : checked ? "toggle on" : "toggle"}
        disabled={disabled}
        onClick={() => {
          if (!disabled) onChange(checked !== true);
        }}
      />
    </label>
  );
}
