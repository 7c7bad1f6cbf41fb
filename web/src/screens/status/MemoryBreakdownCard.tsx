// Where the memory goes: apps, wired, compressed and cached files, with the pressure.
import type { MemoryBreakdown } from "../../api";
import { Badge, Card } from "../../components";
import { translate } from "../../i18n";
import { formatBytes } from "../../lib";

const PARTS = [
  ["app", "app_bytes", "var(--accent)"],
  ["wired", "wired_bytes", "var(--accent-2)"],
  ["compressed", "compressed_bytes", "var(--warn)"],
  ["cachedFiles", "cached_files_bytes", "var(--muted)"],
] as const;

export function MemoryBreakdownCard({ memory }: { memory: MemoryBreakdown }) {
  const total = Math.max(1, memory.total_bytes);
  const pressure = memory.pressure;
  return (
    <Card
      title={translate("memory.title")}
      className="memory-card"
      actions={
        pressure && <Badge tone={pressure === "normal" ? "ok" : "warn"}>{translate(`memory.pressure.${pressure}`)}</Badge>
      }
    >
      <span className="muted">
        {translate("memory.usedOf", { used: formatBytes(memory.used_bytes), total: formatBytes(memory.total_bytes) })}
      </span>
      <div className="memory-bar">
        {PARTS.map(([id, field, color]) => (
          <span key={id} style={{ width: `${(memory[field] / total) * 100}%`, background: color }} />
        ))}
      </div>
      <ul className="memory-legend">
        {PARTS.map(([id, field, color]) => (
          <li key={id} title={translate(`memory.${id}Hint`)}>
            <span className="dot" style={{ background: color }} />
            {translate(`memory.${id}`)} <strong>{formatBytes(memory[field])}</strong>
          </li>
        ))}
        <li title={translate("memory.freeHint")}>
          <span className="dot hollow" />
          {translate("memory.free")} <strong>{formatBytes(memory.free_bytes)}</strong>
        </li>
      </ul>
      {(pressure === "warn" || pressure === "critical") && (
        <p className="memory-advice">{translate(`memory.pressureAdvice.${pressure}`)}</p>
      )}
      <p className="muted small">{translate("memory.explain")}</p>
    </Card>
  );
}
