import type { ReactNode } from "react";

export interface RingGaugeProps {
  value: number;
  size?: number;
  label?: ReactNode;
  sub?: ReactNode;
  color?: string;
}

export function RingGauge({ value, size = 120, label, sub, color = "var(--accent)" }: RingGaugeProps) {
  const radius = (size - 10) / 2;
  const circumference = 2 * Math.PI * radius;
  const clamped = Math.min(100, Math.max(0, Number.isFinite(value) ? value : 0));
  const centre = size / 2;
  return (
    <div className="ring-gauge" style={{ width: size, height: size }}>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
        <circle cx={centre} cy={centre} r={radius} fill="none" stroke="var(--ring-bg)" strokeWidth={7} />
        {/* An empty arc is left out: its round caps alone would draw a dot, a figure of nothing. */}
        {clamped > 0 && (
          <circle
            className="ring-arc"
            cx={centre}
            cy={centre}
            r={radius}
            fill="none"
            stroke={color}
            strokeWidth={7}
            strokeLinecap="round"
            strokeDasharray={`${(clamped / 100) * circumference} ${circumference}`}
            transform={`rotate(-90 ${centre} ${centre})`}
          />
        )}
      </svg>
      <div className="ring-center">
        {label !== undefined && <div className="ring-label">{label}</div>}
        {sub !== undefined && <div className="ring-sub">{sub}</div>}
      </div>
    </div>
  );
}
