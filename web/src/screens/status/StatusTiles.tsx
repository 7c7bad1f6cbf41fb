// The grid of tiles: health, processor, memory, network, disk activity, graphics, power, load.
import type { StatusCounters, StatusExtras, SystemStatus } from "../../api";
import { Badge, Card, RingGauge } from "../../components";
import { translate } from "../../i18n";
import { formatBytes, formatPercent, formatUptime, localizeDecimal } from "../../lib";
import { Sparkline } from "./Sparkline";
import { healthOf, series, type HistoryPoint, type SeriesKey, type UnreadFigure } from "./statusMath";

const DASH = "—";
const LEVEL_COLOR = { good: "var(--ok)", fair: "var(--warn)", poor: "var(--danger)" } as const;

function newestRate(history: HistoryPoint[], key: SeriesKey): string {
  const values = series(history, key);
  return values.length === 0 ? DASH : `${formatBytes(values[values.length - 1])}/s`;
}

interface RateLineProps {
  label: string;
  history: HistoryPoint[];
  keyName: SeriesKey;
  color: string;
  unread: boolean;
  /** The counters answered this time: after a failed answer an earlier rate is none of now. */
  answered: boolean;
}

function RateLine({ label, history, keyName, color, unread, answered }: RateLineProps) {
  return (
    <div className="rate-line">
      <div className="rate-text">
        <span className="muted">{label}</span>
        <strong data-rate={keyName}>{unread ? translate("status.unavailable") : answered ? newestRate(history, keyName) : DASH}</strong>
      </div>
      <Sparkline values={series(history, keyName)} color={color} />
    </div>
  );
}

function Fact({ label, stacked, children }: { label: string; stacked?: boolean; children: React.ReactNode }) {
  return (
    <div className={stacked ? "fact stacked" : "fact"} data-testid={stacked ? "fact-stacked" : undefined}>
      <span className="muted">{label}</span>
      <span>{children}</span>
    </div>
  );
}

function HealthTile({ status, extras }: { status: SystemStatus; extras: StatusExtras | null }) {
  const { health, unread } = healthOf(status, extras);
  if (!health) {
    const figures = unread.map((f) => translate(`status.unreadFigure.${f}`)).join(", ");
    return (
      <Card title={translate("status.health")} className="status-tile health-none">
        <RingGauge value={0} size={96} label={DASH} color="var(--muted)" />
        <strong className="health-level">{translate("status.healthNone")}</strong>
        <span className="muted small" data-testid="health-reasons">
          {translate("status.healthUnread", { figures })}
        </span>
      </Card>
    );
  }
  return (
    <Card title={translate("status.health")} className={`status-tile health-${health.level}`}>
      <RingGauge value={health.score} size={96} label={String(health.score)} color={LEVEL_COLOR[health.level]} />
      <strong className={`health-level tone-${health.level}`}>{translate(`status.healthLevel.${health.level}`)}</strong>
      <span className="muted small" data-testid="health-reasons">
        {health.reasons.length === 0
          ? translate("status.healthAllGood")
          : health.reasons.map((r) => translate(`status.healthReason.${r}`)).join(" · ")}
      </span>
    </Card>
  );
}

interface StatusTilesProps {
  status: SystemStatus;
  extras: StatusExtras | null;
  // The extras' counters and load, from their own answer.
  counters: StatusCounters | null;
  history: HistoryPoint[];
  unread: Set<UnreadFigure>;
}

export function StatusTiles({ status, extras, counters, history, unread }: StatusTilesProps) {
  const unavailable = translate("status.unavailable");
  // A reading not made holds a neutral value, never shown as a figure.
  const made = (reading: UnreadFigure, shown: () => React.ReactNode) => (unread.has(reading) ? unavailable : shown());
  // The same for a figure of the extras, which a failed call leaves out altogether.
  const live = (reading: UnreadFigure, shown: (x: StatusExtras) => React.ReactNode) =>
    extras ? made(reading, () => shown(extras)) : DASH;
  const coresRead = !unread.has("cpu");
  // A usage beside processors not read is no figure of this machine's processors either.
  const cpu = coresRead ? status.cpu_usage_percent : null;
  const memRead = !unread.has("memory");
  const memPct = formatPercent(status.mem_used_bytes, status.mem_total_bytes);
  return (
    <div className="status-tiles">
      <HealthTile status={status} extras={extras} />
      <Card title={translate("status.cpu")} className="status-tile">
        <RingGauge
          value={cpu ?? 0}
          size={96}
          label={cpu === null ? DASH : `${Math.round(cpu)}%`}
          sub={coresRead ? translate("status.coresN", { count: status.cpu_count }) : translate("status.unavailable")}
        />
        <Sparkline values={series(history, "cpu")} color="var(--accent)" max={100} />
        <span className="muted small">{status.cpu_brand}</span>
      </Card>
      <Card title={translate("status.memory")} className="status-tile">
        <RingGauge
          value={memRead ? memPct : 0}
          size={96}
          color="var(--accent-2)"
          label={memRead ? `${memPct}%` : DASH}
          sub={memRead ? formatBytes(status.mem_used_bytes) : translate("status.unavailable")}
        />
        <Sparkline values={series(history, "mem")} color="var(--accent-2)" max={100} />
        {memRead && <span className="muted small">{translate("status.ofTotal", { total: formatBytes(status.mem_total_bytes) })}</span>}
      </Card>
      <Card title={translate("status.network")} className="status-tile">
        <RateLine label={translate("status.netIn")} history={history} keyName="netIn" color="var(--accent)" unread={unread.has("network")} answered={counters !== null} />
        <RateLine
          label={translate("status.netOut")}
          history={history}
          keyName="netOut"
          color="var(--accent-2)"
          unread={unread.has("network")} answered={counters !== null}
        />
      </Card>
      <Card title={translate("status.diskIo")} className="status-tile">
        <RateLine label={translate("status.diskRead")} history={history} keyName="diskRead" color="var(--accent)" unread={unread.has("diskIo")} answered={counters !== null} />
        <RateLine label={translate("status.diskWrite")} history={history} keyName="diskWrite" color="var(--warn)" unread={unread.has("diskIo")} answered={counters !== null} />
      </Card>
      <Card title={translate("status.gpu")} className="status-tile">
        <strong className="tile-figure">{extras?.gpu_percent == null ? DASH : `${Math.round(extras.gpu_percent)}%`}</strong>
        <Sparkline values={series(history, "gpu")} color="var(--accent)" max={100} />
        <span className="muted small">{translate(extras?.gpu_percent == null ? "status.unavailable" : "status.gpuHint")}</span>
      </Card>
      <Card title={translate("status.power")} className="status-tile">
        <Fact label={translate("status.battery")}>
          {live("power", (x) => (x.battery_percent === null ? DASH : `${x.battery_percent}%`))}
        </Fact>
        <Fact label={translate("status.source")}>
          {live("power", (x) => translate(x.on_battery ? "status.onBattery" : "status.onAc"))}
        </Fact>
        <Fact label={translate("status.thermal")}>
          {live("thermal", (x) =>
            x.thermal ? (
              <Badge tone={x.thermal === "throttled" ? "warn" : "ok"}>{translate(`status.thermalState.${x.thermal}`)}</Badge>
            ) : (
              DASH
            ),
          )}
        </Fact>
      </Card>
      <Card title={translate("status.load")} className="status-tile">
        {/* Three figures beside a long label do not fit a quarter of the window. */}
        <Fact label={translate("status.loadAvg")} stacked>
          {counters
            ? made("load", () => counters.load_avg.map((v) => (v === null ? DASH : localizeDecimal(v.toFixed(2)))).join("  "))
            : DASH}
        </Fact>
        <Fact label={translate("status.uptime")}>{made("uptime", () => formatUptime(status.uptime_secs))}</Fact>
        <Fact label={translate("status.swap")}>
          {made("swap", () => `${formatPercent(status.swap_used_bytes, status.swap_total_bytes)}% · ${formatBytes(status.swap_used_bytes)}`)}
        </Fact>
      </Card>
    </div>
  );
}
