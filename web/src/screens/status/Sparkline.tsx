// A small line chart of one series over the last minute.
import { sparklinePoints } from "./statusMath";

export interface SparklineProps {
  values: number[];
  color: string;
  width?: number;
  height?: number;
  max?: number;
}

export function Sparkline({ values, color, width = 120, height = 28, max }: SparklineProps) {
  const points = sparklinePoints(values, width, height, max);
  if (points.length === 0) return <svg className="sparkline" width={width} height={height} aria-hidden="true" />;
  const line = points.join(" ");
  const area = `0,${height} ${line} ${width},${height}`;
  return (
    <svg className="sparkline" width={width} height={height} viewBox={`0 0 ${width} ${height}`} aria-hidden="true">
      <polygon points={area} fill={color} fillOpacity={0.14} />
      <polyline points={line} fill="none" stroke={color} strokeWidth={1.5} strokeLinejoin="round" />
    </svg>
  );
}
