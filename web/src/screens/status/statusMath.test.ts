import { describe, expect, it } from "vitest";
import type { DiskInfo, ProcessRow, StatusExtras, SystemStatus } from "../../api";
import {
  appendHistory,
  healthOf,
  unreadReadings,
  healthScore,
  historyPoint,
  nextSort,
  ratePoint,
  readPinned,
  series,
  sortProcesses,
  sparklinePoints,
  togglePinned,
  type CountersSample,
  type HistoryPoint,
  type Sample,
} from "./statusMath";

const GB = 1e9;

function disk(mount: string, total: number, available: number): DiskInfo {
  return { name: "disk", mount_point: mount, file_system: "apfs", total_bytes: total, available_bytes: available, removable: false };
}

function status(over: Partial<SystemStatus> = {}, pressure: "normal" | "warn" | "critical" | null = "normal"): SystemStatus {
  return {
    os_name: "Darwin",
    os_version: "15.1",
    host_name: "mac",
    uptime_secs: 100,
    cpu_brand: "Apple M4",
    cpu_count: 10,
    cpu_usage_percent: 12,
    mem_total_bytes: 16 * GB,
    mem_used_bytes: 8 * GB,
    swap_total_bytes: 0,
    swap_used_bytes: 0,
    disks: [disk("/", 1000, 500)],
    memory: {
      total_bytes: 16 * GB,
      app_bytes: 0,
      wired_bytes: 0,
      compressed_bytes: 0,
      cached_files_bytes: 0,
      used_bytes: 0,
      free_bytes: 0,
      pressure,
    },
    unread: [],
    ...over,
  };
}

function extras(over: Partial<StatusExtras> = {}): StatusExtras {
  return {
    net_rx_total: 0,
    net_tx_total: 0,
    disk_read_bytes: 0,
    disk_written_bytes: 0,
    load_avg: [0, 0, 0],
    battery_percent: null,
    on_battery: false,
    thermal: "nominal",
    gpu_percent: null,
    processes: [],
    unread: [],
    ...over,
  };
}

describe("healthOf", () => {
  it.each([
    ["everything read", status(), extras(), []],
    ["no processor: the reading failed", status({ cpu_count: 0 }), extras(), ["cpu"]],
    ["no usage", status({ cpu_usage_percent: null }), extras(), ["cpuUsage"]],
    ["no memory and no breakdown", status({ mem_total_bytes: 0, mem_used_bytes: 0, memory: null }), extras(), ["memory", "pressure"]],
    ["no disk", status({ disks: [] }), null, ["disk"]],
    ["only disks of size 0", status({ disks: [disk("/", 0, 0)] }), null, ["disk"]],
  ] as const)("%s", (_name, s, x, unread) => {
    const got = healthOf(s, x);
    expect(got.unread).toEqual(unread);
    expect(got.health).toEqual(unread.length === 0 ? healthScore(s, x) : null);
  });

  // The readings the back end could not make hold neutral values (no pressure, no swap, no
  // thermal state): a score made from them would read as a healthy machine.
  it.each([
    [
      "pressure, swap and thermal state not read (sysctl and pmset hung)",
      status({ cpu_usage_percent: 95, unread: ["swap", "pressure"] }, null),
      extras({ thermal: null, unread: ["power", "thermal"] }),
      ["pressure", "swap", "thermal"],
    ],
    ["a pressure the back end could not tell", status({}, null), extras(), ["pressure"]],
    ["a thermal state the extras could not tell", status(), extras({ thermal: null }), ["thermal"]],
    ["swap not read: its zero is no figure", status({ unread: ["swap"] }), extras(), ["swap"]],
    ["no extras this tick: nothing said of the thermal state", status(), null, []],
    ["usage not read", status({ unread: ["cpuUsage"] }), extras(), ["cpuUsage"]],
  ] as const)("%s", (_name, s, x, unread) => {
    const got = healthOf(s, x);
    expect(got.unread).toEqual(unread);
    expect(got.health).toEqual(unread.length === 0 ? healthScore(s, x) : null);
  });

  it("readings the score does not stand on are listed but leave the score", () => {
    const s = status({ unread: ["osName", "hostName", "uptime"] });
    const running = { pid: 1, name: "launchd", cpu_percent: 0, mem_bytes: 1, disk_bytes: 0, mine: false };
    const x = extras({ unread: ["network", "load", "power", "gpu"], processes: [running] });
    expect(healthOf(s, x)).toEqual({ health: healthScore(s, x), unread: [] });
    expect(unreadReadings(s, x)).toEqual(new Set(["osName", "hostName", "uptime", "power", "gpu"]));
    // The network, the disk activity and the load are shown from the counters' own answer: its word counts.
    expect(unreadReadings(s, x, { unread: ["network"] })).toEqual(new Set(["osName", "hostName", "uptime", "power", "gpu", "network"]));
  });

  it("an empty process list is unread but does not hold the score back", () => {
    const got = healthOf(status(), extras({ processes: [] }));
    expect(got.unread).toEqual([]);
    expect(got.health?.score).toBe(100);
  });
});

describe("healthScore", () => {
  it.each([
    ["nothing wrong", status(), extras(), 100, "good", []],
    [
      "pressure warn, root 92 % used, swap 85 % used",
      status({ disks: [disk("/", 1000, 80)], swap_total_bytes: 100, swap_used_bytes: 85 }, "warn"),
      extras(),
      60,
      "fair",
      ["memWarning", "diskLow", "swapHigh"],
    ],
    [
      "critical memory, full disk, busy and hot",
      status({ disks: [disk("/Volumes/x", 1000, 900), disk("/", 1000, 40)], cpu_usage_percent: 95 }, "critical"),
      extras({ thermal: "throttled" }),
      5,
      "poor",
      ["memCritical", "diskCritical", "cpuBusy", "thermal"],
    ],
    ["no root: the first disk counts", status({ disks: [disk("/data", 1000, 60)] }), null, 85, "good", ["diskLow"]],
    ["exactly 90 % used is not low", status({ disks: [disk("/", 1000, 100)] }), null, 100, "good", []],
    ["score 80 is good", status({ cpu_usage_percent: 91 }, null), extras({ thermal: "throttled" }), 70, "fair", ["cpuBusy", "thermal"]],
    ["a total of 0 is no disk figure", status({ disks: [disk("/", 0, 0)] }), null, 100, "good", []],
    [
      "never below 0",
      status({ disks: [disk("/", 1000, 0)], cpu_usage_percent: 99, swap_total_bytes: 1, swap_used_bytes: 1 }, "critical"),
      extras({ thermal: "throttled" }),
      0,
      "poor",
      ["memCritical", "diskCritical", "cpuBusy", "thermal", "swapHigh"],
    ],
  ] as const)("%s", (_name, s, x, score, level, reasons) => {
    expect(healthScore(s, x)).toEqual({ score, level, reasons });
  });

  it("levels at their edges", () => {
    // 100 - 20 = 80 good; 100 - 35 - 10 = 55 fair; 100 - 35 - 15 = 50 poor.
    expect(healthScore(status(), extras({ thermal: "throttled" })).level).toBe("good");
    expect(healthScore(status({ cpu_usage_percent: 95 }, "critical"), null).level).toBe("fair");
    expect(healthScore(status({ disks: [disk("/", 1000, 95)] }, "critical"), null)).toMatchObject({ score: 50, level: "poor" });
  });
});

describe("history points", () => {
  const s = status({ cpu_usage_percent: 40, mem_used_bytes: 4 * GB });
  const at = (t: number, x: StatusExtras | null, st: SystemStatus | null = s): Sample => ({ t, s: st, x });
  const counted = (t: number, c: StatusExtras | null): CountersSample => ({ t, c });

  it("takes processor, memory and graphics from an extras answer, and rates from the counters from their second answer", () => {
    expect(historyPoint(at(1000, extras({ net_rx_total: 1000, gpu_percent: 20 })))).toEqual({ t: 1000, v: { cpu: 40, mem: 25, gpu: 20 } });
    const first = counted(1000, extras({ net_rx_total: 1000 }));
    expect(ratePoint(null, first)).toEqual({ t: 1000, v: {} });
    const second = counted(3000, extras({ net_rx_total: 5000, net_tx_total: 200, disk_read_bytes: 10, disk_written_bytes: 0 }));
    expect(ratePoint(first, second).v).toEqual({ netIn: 2000, netOut: 100, diskRead: 5, diskWrite: 0 });
  });

  it.each([
    [
      "a counter that drops gives no rate",
      extras({ disk_read_bytes: 500 }),
      extras({ disk_read_bytes: 100 }),
      1000,
      { netIn: 0, netOut: 0, diskWrite: 0 },
    ],
    ["no time passed gives no rate", extras({ net_rx_total: 1 }), extras({ net_rx_total: 9 }), 0, {}],
    ["no previous counters give no rate", null, extras({ net_rx_total: 9 }), 1000, {}],
    ["a failed answer now gives no rate", extras({ net_rx_total: 1 }), null, 1000, {}],
    // A counter not read holds 0: paired with a read one it would make a rate out of nothing.
    [
      "network read again after a tick without it",
      extras({ unread: ["network"] }),
      extras({ net_rx_total: 9_000, net_tx_total: 9_000 }),
      1000,
      { diskRead: 0, diskWrite: 0 },
    ],
    [
      "disk counters not read now",
      extras({ disk_read_bytes: 500 }),
      extras({ unread: ["diskIo"], disk_read_bytes: 900 }),
      1000,
      { netIn: 0, netOut: 0 },
    ],
  ])("%s", (_name, before, now, dt, rates) => {
    const point = ratePoint(counted(1000, before), counted(1000 + dt, now));
    expect(point.v).toEqual(rates);
  });

  it.each([
    ["memory not read", status({ unread: ["memory"], mem_used_bytes: 0 }), { cpu: 12 }],
    // The processor tile shows a usage beside processors not read as unavailable: no chart.
    ["processors not read", status({ unread: ["cpu"], cpu_count: 0, cpu_usage_percent: 100 }), { mem: 50 }],
  ])("no figure from a reading not made: %s", (_name, st, figures) => {
    expect(historyPoint(at(1000, null, st)).v).toEqual(figures);
  });

  it("keeps one minute of points", () => {
    let history: HistoryPoint[] = [];
    for (const t of [0, 20_000, 40_000, 60_000, 60_001]) history = appendHistory(history, { t, v: { cpu: t } });
    expect(history.map((p) => p.t)).toEqual([20_000, 40_000, 60_000, 60_001]);
    expect(series(history, "cpu")).toEqual([20_000, 40_000, 60_000, 60_001]);
    expect(series([{ t: 0, v: { cpu: NaN } }, { t: 1, v: {} }, { t: 2, v: { cpu: 3 } }], "cpu")).toEqual([3]);
  });
});

describe("sparkline", () => {
  it.each([
    [[], undefined, []],
    [[5], undefined, []],
    [[0, 10], undefined, ["0.0,28.0", "120.0,0.0"]],
    [[0, 50, 200], 100, ["0.0,28.0", "60.0,14.0", "120.0,0.0"]],
    [[0, 0], undefined, ["0.0,28.0", "120.0,28.0"]],
  ] as const)("%j with top %s", (values, max, points) => {
    expect(sparklinePoints([...values], 120, 28, max)).toEqual(points);
  });
});

describe("process order", () => {
  const row = (pid: number, name: string, cpu: number | null, mem = 0, diskBytes = 0): ProcessRow => ({
    pid,
    name,
    cpu_percent: cpu,
    mem_bytes: mem,
    disk_bytes: diskBytes,
    mine: true,
  });
  const rows = [row(1, "b", 5, 10), row(2, "a", 5, 30), row(3, "c", 9, 20), row(4, "a", 1, 5), row(5, "d", null, 1)];
  const names = (r: ProcessRow[]) => r.map((x) => `${x.name}${x.pid}`);

  it.each([
    ["cpu descending, equal values by name ascending", { key: "cpu", desc: true }, [], ["c3", "a2", "b1", "a4", "d5"]],
    ["cpu ascending", { key: "cpu", desc: false }, [], ["d5", "a4", "a2", "b1", "c3"]],
    ["memory descending", { key: "mem", desc: true }, [], ["a2", "c3", "b1", "a4", "d5"]],
    ["name ascending", { key: "name", desc: false }, [], ["a2", "a4", "b1", "c3", "d5"]],
    ["pinned first whatever the key", { key: "cpu", desc: true }, ["d", "gone"], ["d5", "c3", "a2", "b1", "a4"]],
    ["both of a pinned name", { key: "name", desc: true }, ["a"], ["a2", "a4", "d5", "c3", "b1"]],
  ] as const)("%s", (_name, sort, pinned, want) => {
    expect(names(sortProcesses(rows, sort, [...pinned]))).toEqual(want);
  });

  it("flips the active column and starts others in their direction", () => {
    expect(nextSort({ key: "cpu", desc: true }, "cpu")).toEqual({ key: "cpu", desc: false });
    expect(nextSort({ key: "cpu", desc: true }, "name")).toEqual({ key: "name", desc: false });
    expect(nextSort({ key: "name", desc: false }, "disk")).toEqual({ key: "disk", desc: true });
  });
});

describe("pinned names", () => {
  it.each([
    [null, []],
    ["{}", []],
    ["not json", []],
    ['"Safari"', []],
    ['["Safari", 3, null, "Mail"]', ["Safari", "Mail"]],
  ])("%s reads as %j", (text, want) => {
    expect(readPinned(text)).toEqual(want);
  });

  it("toggles a name", () => {
    expect(togglePinned(["a"], "b")).toEqual(["a", "b"]);
    expect(togglePinned(["a", "b"], "a")).toEqual(["b"]);
  });
});
