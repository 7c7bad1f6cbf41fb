export type BarTone = "ok" | "warn" | "bad";

export function usageTone(value: number): BarTone {
  if (value > 90) return "bad";
  if (value > 75) return "warn";
  return "ok";
}

export function UsageBar({ value, tone }: { value: number; tone?: BarTone }) {
  const width = Math.max(0, Math.min(100, value));
  return (
    <div className="bar">
      <div className={`bar-fill ${tone ?? usageTone(value)}`} style={{ width: `${width}%` }} />
    </div>
  );
}
