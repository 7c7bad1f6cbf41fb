import type { ReactNode } from "react";

export interface ToggleProps {
  checked: boolean;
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
        className={checked ? "toggle on" : "toggle"}
        disabled={disabled}
        onClick={() => {
          if (!disabled) onChange(!checked);
        }}
      />
    </label>
  );
}
