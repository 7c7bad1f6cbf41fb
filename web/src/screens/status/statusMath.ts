// The status screen's arithmetic: the health score, rate history points over one minute,
// chart geometry, process order and the pinned names. Pure, so it is tested with fixed
// clocks and figures.
import type { ExtrasReading, ProcessRow, StatusCounters, StatusExtras, StatusReading, SystemStatus } from "../../api";

export const HISTORY_MS = 60_000;
export const PINNED_KEY = "nimbra.status.pinned.v1";

export type HealthLevel = "good" | "fair" | "poor";
export type HealthReason = "memCritical" | "memWarning" | "diskCritical" | "diskLow" | "cpuBusy" | "thermal" | "swapHigh";

export interface Health {
  score: number;
  level: HealthLevel;
  reasons: HealthReason[];
}

export function healthScore(status: SystemStatus | null, extras: StatusExtras | null): Health {
  let score = 100;
  const reasons: HealthReason[] = [];
  const pressure = status?.memory?.pressure ?? null;
  if (pressure === "critical") {
    score -= 35;
    reasons.push("memCritical");
  } else if (pressure === "warn") {
    score -= 15;
    reasons.push("memWarning");
  }
  const disks = status?.disks ?? [];
  const root = disks.find((d) => d.mount_point === "/") ?? disks[0];
  if (root && root.total_bytes !== 0) {
    const used = 1 - root.available_bytes / root.total_bytes;
    if (used > 0.95) {
      score -= 30;
      reasons.push("diskCritical");
    } else if (used > 0.9) {
      score -= 15;
      reasons.push("diskLow");
    }
  }
  if ((status?.cpu_usage_percent ?? 0) > 90) {
    score -= 10;
    reasons.push("cpuBusy");
  }
  if (extras?.thermal === "throttled") {
    score -= 20;
    reasons.push("thermal");
  }
  if (status && status.swap_total_bytes !== 0 && status.swap_used_bytes / status.swap_total_bytes > 0.8) {
    score -= 10;
    reasons.push("swapHigh");
  }
  score = Math.max(0, score);
  return { score, level: score >= 80 ? "good" : score >= 55 ? "fair" : "poor", reasons };
}

// Readings the back end could not make. It names them in each answer's `unread` and leaves
// neutral values in their fields; a few it answers with fallbacks no machine has (no
// processor, no memory, no disk, no process at all) or with null, so those are told here too.
export type UnreadFigure = StatusReading | ExtrasReading;

// Every reading of a status snapshot.
const STATUS_READINGS: readonly StatusReading[] = [
  "osName",
  "osVersion",
  "hostName",
  "uptime",
  "cpu",
  "cpuUsage",
  "memory",
  "swap",
  "disk",
  "breakdown",
  "pressure",
];

/**
 * A snapshot of which nothing was read, as the back end answers a reading it could not make:
 * what stands in for the last snapshot once reading it again failed, so none of its figures
 * passes for the machine's now.
 */
export function nothingRead(): SystemStatus {
  return {
    os_name: null,
    os_version: null,
    host_name: null,
    uptime_secs: 0,
    cpu_brand: "",
    cpu_count: 0,
    cpu_usage_percent: null,
    mem_total_bytes: 0,
    mem_used_bytes: 0,
    swap_total_bytes: 0,
    swap_used_bytes: 0,
    disks: [],
    memory: null,
    unread: [...STATUS_READINGS],
  };
}

// The network, the disk activity and the load are shown from their own answer (the
// counters), so whether they were read is that answer's word, not the extras'.
const COUNTED: readonly ExtrasReading[] = ["network", "diskIo", "load"];

export function unreadReadings(
  status: SystemStatus,
  extras: StatusExtras | null,
  counters: Pick<StatusCounters, "unread"> | null = null,
): Set<UnreadFigure> {
  const fromExtras = (extras?.unread ?? []).filter((r) => !COUNTED.includes(r));
  const out = new Set<UnreadFigure>([...status.unread, ...fromExtras, ...(counters?.unread ?? [])]);
  if (status.cpu_count === 0) out.add("cpu");
  if (status.cpu_usage_percent === null) out.add("cpuUsage");
  if (status.mem_total_bytes === 0) out.add("memory");
  if (status.memory === null) out.add("breakdown");
  if (status.memory?.pressure == null) out.add("pressure");
  if (!status.disks.some((d) => d.total_bytes > 0)) out.add("disk");
  if (extras && extras.processes.length === 0) out.add("processes");
  if (extras && extras.thermal === null) out.add("thermal");
  return out;
}

// The readings the score stands on, in the order they are named (the thermal state only
// when the extras answered this tick).
const SCORED: readonly UnreadFigure[] = ["cpu", "cpuUsage", "memory", "pressure", "disk", "swap", "thermal"];

// The score, or none when a reading it stands on could not be made: a score made from the
// neutral values would read as a healthy machine. `unread` names those readings.
export function healthOf(status: SystemStatus, extras: StatusExtras | null): { health: Health | null; unread: UnreadFigure[] } {
  const all = unreadReadings(status, extras);
  const unread = SCORED.filter((f) => all.has(f));
  return { health: unread.length > 0 ? null : healthScore(status, extras), unread };
}

export interface Sample {
  t: number;
  s: SystemStatus | null;
  x: StatusExtras | null;
}

/** The counters at one answer of their own: the time it arrived and the figures (null after a failed call). */
export interface CountersSample {
  t: number;
  c: Pick<StatusCounters, "net_rx_total" | "net_tx_total" | "disk_read_bytes" | "disk_written_bytes"> & {
    unread: readonly string[];
  } | null;
}

export type SeriesKey = "cpu" | "mem" | "gpu" | "netIn" | "netOut" | "diskRead" | "diskWrite";
export interface HistoryPoint {
  t: number;
  v: Partial<Record<SeriesKey, number>>;
}

const COUNTERS: [SeriesKey, "net_rx_total" | "net_tx_total" | "disk_read_bytes" | "disk_written_bytes", ExtrasReading][] = [
  ["netIn", "net_rx_total", "network"],
  ["netOut", "net_tx_total", "network"],
  ["diskRead", "disk_read_bytes", "diskIo"],
  ["diskWrite", "disk_written_bytes", "diskIo"],
];

/** The processor, memory and graphics figures of one extras answer, with the status of that moment. */
export function historyPoint(current: Sample): HistoryPoint {
  const v: HistoryPoint["v"] = {};
  const s = current.s;
  if (s) {
    // A usage beside processors not read is shown as unavailable, so it draws no chart either.
    if (s.cpu_usage_percent !== null && s.cpu_count !== 0 && !s.unread.includes("cpu")) v.cpu = s.cpu_usage_percent;
    if (s.mem_total_bytes !== 0 && !s.unread.includes("memory")) v.mem = (s.mem_used_bytes / s.mem_total_bytes) * 100;
  }
  if (current.x && current.x.gpu_percent !== null) v.gpu = current.x.gpu_percent;
  return { t: current.t, v };
}

/** The rates per second between two answers of the counters. */
export function ratePoint(previous: CountersSample | null, current: CountersSample): HistoryPoint {
  const v: HistoryPoint["v"] = {};
  const x = current.c;
  const before = previous?.c ?? null;
  const dt = previous ? current.t - previous.t : 0;
  if (!x || !before || dt <= 0) return { t: current.t, v };
  for (const [key, field, reading] of COUNTERS) {
    // A counter not read holds 0: no rate from it, nor from it to a read one.
    if (x.unread.includes(reading) || before.unread.includes(reading)) continue;
    const then = before[field];
    const now = x[field];
    // The disk sums fall when processes end: no rate rather than a negative one.
    if (now < then) continue;
    v[key] = ((now - then) * 1000) / dt;
  }
  return { t: current.t, v };
}

export function appendHistory(history: HistoryPoint[], point: HistoryPoint): HistoryPoint[] {
  return [...history, point].filter((p) => p.t >= point.t - HISTORY_MS);
}

export function series(history: HistoryPoint[], key: SeriesKey): number[] {
  const out: number[] = [];
  for (const p of history) {
    const value = p.v[key];
    if (value !== undefined && Number.isFinite(value)) out.push(value);
  }
  return out;
}

// The chart's points as "x,y" pairs; none for fewer than two values.
export function sparklinePoints(values: number[], width = 120, height = 28, max?: number): string[] {
  if (values.length < 2) return [];
  const top = Math.max(max ?? Math.max(...values), 1e-9);
  return values.map((value, i) => {
    const x = (i * width) / (values.length - 1);
    const y = height - (Math.min(value, top) / top) * height;
    return `${x.toFixed(1)},${y.toFixed(1)}`;
  });
}

export type SortKey = "name" | "cpu" | "mem" | "disk";
export interface SortState {
  key: SortKey;
  desc: boolean;
}

export function nextSort(current: SortState, key: SortKey): SortState {
  if (current.key === key) return { key, desc: !current.desc };
  return { key, desc: key !== "name" };
}

const compareNames = (a: string, b: string) => a.localeCompare(b);

function numeric(row: ProcessRow, key: Exclude<SortKey, "name">): number {
  if (key === "cpu") return row.cpu_percent ?? 0;
  return key === "mem" ? row.mem_bytes : row.disk_bytes;
}

export function sortProcesses(rows: ProcessRow[], sort: SortState, pinned: string[]): ProcessRow[] {
  const pins = new Set(pinned);
  return [...rows].sort((a, b) => {
    const pa = pins.has(a.name) ? 0 : 1;
    const pb = pins.has(b.name) ? 0 : 1;
    if (pa !== pb) return pa - pb;
    if (sort.key === "name") {
      const c = compareNames(a.name, b.name);
      return sort.desc ? -c : c;
    }
    const d = numeric(a, sort.key) - numeric(b, sort.key);
    if (d !== 0) return sort.desc ? -d : d;
    return compareNames(a.name, b.name);
  });
}

export function readPinned(text: string | null): string[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return value.filter((v): v is string => typeof v === "string");
  } catch {
    return [];
  }
}

export function togglePinned(pinned: string[], name: string): string[] {
  return pinned.includes(name) ? pinned.filter((n) => n !== name) : [...pinned, name];
}
