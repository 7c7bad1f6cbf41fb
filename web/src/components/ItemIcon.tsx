import type { ComponentType } from "react";

export type Tint = "blue" | "teal" | "green" | "orange" | "red" | "gray" | "brown";

export const TINTS: Record<Tint, string> = {
  blue: "var(--accent)",
  teal: "var(--accent-2)",
  green: "var(--ok)",
  orange: "var(--warn)",
  red: "var(--danger)",
  gray: "var(--muted)",
  brown: "#a2845e",
};

export interface IconSpec {
  icon: ComponentType<{ size?: number; "aria-hidden"?: boolean }>;
  tint: Tint;
}

export function ItemIcon({ spec, small }: { spec: IconSpec; small?: boolean }) {
  const Icon = spec.icon;
  return (
    <span
      className={small ? "item-ico sm" : "item-ico"}
      style={{ ["--ico-tint" as string]: TINTS[spec.tint] }}
      aria-hidden="true"
    >
      <Icon size={small ? 12 : 16} aria-hidden />
    </span>
  );
}
