import type { ReactNode } from "react";

export type BadgeTone = "neutral" | "ok" | "warn" | "info" | "danger" | "review";

export interface BadgeProps {
  children?: ReactNode;
  tone?: BadgeTone;
  title?: string;
}

export function Badge({ children, tone = "neutral", title }: BadgeProps) {
  return (
    <span className={`badge ${tone}`} title={title}>
      {children}
    </span>
  );
}
