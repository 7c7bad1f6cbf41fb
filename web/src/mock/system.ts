// Machine status, live figures, health checks, snapshots and maintenance in browser mode.
import type {
  DoctorReport,
  KillOutcome,
  OptimizeRun,
  OptimizeStatus,
  ProcessRow,
  SnapshotList,
  StatusCounters,
  StatusExtras,
  SystemStatus,
  VolumeSpace,
} from "../api/types";
import { GiB, HOME, KiB, MiB, flag, mock, nowSecs } from "./state";

const VOLUME_TOTAL = 494_384_795_648;
const VOLUME_FREE = 92_041_822_208;
const VOLUME_PURGEABLE = 6_812_000_000;

export function sampleVolumeSpace(): VolumeSpace {
  const free = Math.min(VOLUME_TOTAL, VOLUME_FREE + mock.freedBytes);
  const available = Math.min(VOLUME_TOTAL, free + VOLUME_PURGEABLE);
  return {
    mount_point: "/",
    total_bytes: VOLUME_TOTAL,
    available_bytes: available,
    free_bytes: free,
    purgeable_bytes: VOLUME_PURGEABLE,
  };
}

const between = (low: number, high: number) => low + Math.random() * (high - low);

/** "nimbra.mock.statusUnread" = "1": some readings fail, as with a hung pmset and scutil and an unreadable /proc. */
const readingsFail = () => flag("nimbra.mock.statusUnread") === "1";

export function sampleSystemStatus(): SystemStatus {
  const status = liveSystemStatus();
  if (!readingsFail()) return status;
  // Each reading not made keeps the back end's neutral value.
  return {
    ...status,
    os_name: "Darwin",
    os_version: null,
    host_name: null,
    uptime_secs: 0,
    swap_total_bytes: 0,
    swap_used_bytes: 0,
    memory: status.memory && { ...status.memory, pressure: null },
    unread: ["osName", "osVersion", "hostName", "uptime", "swap", "pressure"],
  };
}

function liveSystemStatus(): SystemStatus {
  const total = 18 * GiB;
  const app = Math.round(between(6.2, 7.0) * GiB);
  const wired = Math.round(2.1 * GiB);
  const compressed = Math.round(0.9 * GiB);
  const cached = Math.round(4.4 * GiB);
  const used = app + wired + compressed;
  return {
    os_name: "Darwin",
    os_version: "15.1",
    host_name: "MacBook-Pro-de-Voce.local",
    uptime_secs: 3 * 86400 + 4 * 3600 + 12 * 60,
    cpu_brand: "Apple M3 Pro",
    cpu_count: 12,
    cpu_usage_percent: Math.round(between(18, 38) * 10) / 10,
    mem_total_bytes: total,
    mem_used_bytes: used,
    swap_total_bytes: 2 * GiB,
    swap_used_bytes: Math.round(0.4 * GiB),
    disks: [
      {
        name: "Macintosh HD",
        mount_point: "/",
        file_system: "apfs",
        total_bytes: 494 * GiB,
        available_bytes: 92 * GiB,
        removable: false,
      },
    ],
    memory: {
      total_bytes: total,
      app_bytes: app,
      wired_bytes: wired,
      compressed_bytes: compressed,
      cached_files_bytes: cached,
      used_bytes: used,
      free_bytes: Math.max(0, total - used - cached),
      pressure: "normal",
    },
    unread: [],
  };
}

const processes: [pid: number, name: string, mem: number, mine: boolean][] = [
  [412, "WindowServer", 820 * MiB, false],
  [1320, "Google Chrome", 1.6 * GiB, true],
  [1377, "Google Chrome Helper (Renderer)", 940 * MiB, true],
  [2210, "Xcode", 2.3 * GiB, true],
  [2288, "Slack", 610 * MiB, true],
  [2301, "Spotify", 420 * MiB, true],
  [188, "kernel_task", 1.1 * GiB, false],
  [2455, "Figma", 730 * MiB, true],
  [301, "mds_stores", 210 * MiB, false],
  [2490, "Terminal", 120 * MiB, true],
  [655, "coreaudiod", 48 * MiB, false],
];

function liveProcesses(tick: number): ProcessRow[] {
  return processes
    .filter(([pid]) => !mock.killedPids.has(pid))
    .map(([pid, name, mem, mine], index) => ({
      pid,
      name,
      // Neighbouring shares differ by at least 10 %, so a ±4 % wobble never swaps two rows.
      cpu_percent: Math.round((32 / (index + 1)) * (1 + 0.04 * Math.sin(tick + index)) * 10) / 10,
      mem_bytes: Math.round(mem),
      disk_bytes: Math.round((index % 3) * 48 * KiB),
      mine,
    }));
}

export function sampleStatusExtras(): StatusExtras {
  const extras = liveStatusExtras();
  if (!readingsFail()) return extras;
  return {
    ...extras,
    net_rx_total: 0,
    net_tx_total: 0,
    load_avg: [0, 0, 0],
    battery_percent: null,
    on_battery: false,
    thermal: null,
    unread: ["network", "load", "power", "thermal"],
  };
}

/** The counters and the load of the extras, at poll `t`. */
function liveCounters(t: number): StatusCounters {
  // A wobble on the step, never on the total: each step stays at least 90 % of its scale,
  // so the counters only ever grow and the rates drawn from them stay positive.
  const counter = (base: number, step: number) => base + Math.round(step * (t + 0.05 * Math.sin(t)));
  return {
    net_rx_total: counter(18 * GiB, 2 * MiB),
    net_tx_total: counter(3 * GiB, 400 * KiB),
    disk_read_bytes: counter(210 * GiB, 6 * MiB),
    disk_written_bytes: counter(160 * GiB, 3 * MiB),
    load_avg: [2.1, 1.8, 1.6],
    unread: [],
  };
}

export function sampleStatusCounters(): StatusCounters {
  mock.countersTick += 1;
  const counters = liveCounters(mock.countersTick);
  if (!readingsFail()) return counters;
  return { ...counters, net_rx_total: 0, net_tx_total: 0, load_avg: [0, 0, 0], unread: ["network", "load"] };
}

function liveStatusExtras(): StatusExtras {
  mock.extrasTick += 1;
  const t = mock.extrasTick;
  return {
    ...liveCounters(t),
    battery_percent: 84,
    on_battery: false,
    thermal: "nominal",
    gpu_percent: Math.round((12 + 3 * Math.sin(t / 2)) * 10) / 10,
    processes: liveProcesses(t),
    unread: [],
  };
}

export function sampleKillProcess(pid: number, name: string): KillOutcome {
  const found = processes.find(([p]) => p === pid);
  if (!found || mock.killedPids.has(pid)) return "not_found";
  if (found[1] !== name) return "name_mismatch";
  if (!found[3]) return "not_yours";
  mock.killedPids.add(pid);
  return "sent";
}

export function sampleDoctor(): DoctorReport {
  // "nimbra.mock.crashesUnread": the crash reports could not be read, as the host answers that
  // (no value); "nimbra.mock.trashRefused": access granted, the Trash refused all the same.
  const crashesUnread = flag("nimbra.mock.crashesUnread") === "1";
  const trashRefused = flag("nimbra.mock.trashRefused") === "1";
  return {
    checks: [
      { id: "full_disk_access", level: trashRefused ? "ok" : "warn", value: null },
      { id: "disk", level: "ok", value: "64%" },
      { id: "memory_pressure", level: "ok", value: "normal" },
      crashesUnread ? { id: "crashes_app", level: "info", value: null } : { id: "crashes_app", level: "ok", value: "0" },
      { id: "crashes_all", level: "info", value: crashesUnread ? null : "2" },
      { id: "trash_access", level: trashRefused ? "warn" : "ok", value: null },
    ],
    os: "macOS 15.1",
    arch: "aarch64",
    generated_secs: nowSecs(),
  };
}

/** "nimbra.mock.toolsThereButFailing": tmutil gives no answer in time. */
export function sampleSnapshots(): SnapshotList {
  if (flag("nimbra.mock.toolsThereButFailing") === "1")
    return {
      available: false,
      snapshots: [],
      failure: { kind: "timed_out", tool: "tmutil" },
      error: "tmutil listlocalsnapshots: sem resposta em 30s",
    };
  return {
    available: true,
    snapshots: [
      { name: "com.apple.TimeMachine.2024-11-20-093015.local", kind: "time_machine", date: "2024-11-20T09:30:15" },
      { name: "com.apple.TimeMachine.2024-11-20-103012.local", kind: "time_machine", date: "2024-11-20T10:30:12" },
      { name: "com.apple.os.update-6A1B2C3D4E5F", kind: "os_update", date: null },
    ],
  };
}

const taskIds = ["quick_look", "launch_services", "ds_store_network", "broken_agents", "saved_state", "dock_refresh", "dns_flush"];
const taskItems: Record<string, string[]> = {
  broken_agents: [`${HOME}/Library/LaunchAgents/com.removed.updater.plist`],
  saved_state: [`${HOME}/Library/Saved Application State/com.oldapp.mac.savedState`],
};

export function sampleOptimizeStatus(): OptimizeStatus {
  return {
    env: readingsFail()
      ? { on_battery: false, battery_percent: null, vpn_connected: false, memory_pressure_critical: false, unread: ["power", "vpn"] }
      : { on_battery: false, battery_percent: 84, vpn_connected: false, memory_pressure_critical: false, unread: [] },
    tasks: taskIds.map((id) => ({
      id,
      admin: id === "dns_flush",
      blocked: null,
      items: (taskItems[id] ?? []).filter((p) => !mock.maintainedItems.has(p)),
    })),
  };
}

/** The program each command task runs first, named when it cannot run. */
const taskTools: Record<string, string> = {
  quick_look: "qlmanage",
  launch_services: "lsregister",
  ds_store_network: "defaults",
  dock_refresh: "kill",
  dns_flush: "osascript",
};

/** "nimbra.mock.optimizeToolMissing" names a task whose program is not installed. */
export function sampleRunOptimize(tasks: string[], items: string[], dryRun: boolean): OptimizeRun {
  const given = new Set(items);
  const missing = flag("nimbra.mock.optimizeToolMissing");
  const results = tasks
    .filter((id) => taskIds.includes(id))
    .map((id): OptimizeRun["results"][number] => {
      if (!dryRun && id === missing && taskTools[id])
        return {
          id,
          outcome: "error",
          detail: "No such file or directory (os error 2)",
          trashed: [],
          reason_kind: "tool_unavailable",
          tool: taskTools[id],
        };
      const trashed = (taskItems[id] ?? []).filter((p) => given.has(p) && !mock.maintainedItems.has(p));
      return { id, outcome: "ok", detail: null, trashed };
    });
  const moved = results.flatMap((r) => r.trashed);
  if (!dryRun) for (const p of moved) mock.maintainedItems.add(p);
  return { dry_run: dryRun, results, total_bytes: moved.length * 12 * KiB };
}
