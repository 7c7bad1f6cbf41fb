import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api, type StatusCounters, type StatusExtras, type SystemStatus } from "../../api";
import { setLocale } from "../../i18n";
import { SettingsProvider } from "../../settings/settings";
import { PINNED_KEY } from "./statusMath";
import { StatusScreen } from "./StatusScreen";
import { systemStatusStore } from "./statusStore";

const GB = 1e9;
const status: SystemStatus = {
  os_name: "Darwin",
  os_version: "15.1",
  host_name: "studio",
  uptime_secs: 7200,
  cpu_brand: "Apple M4",
  cpu_count: 10,
  cpu_usage_percent: 20,
  mem_total_bytes: 16 * GB,
  mem_used_bytes: 8 * GB,
  swap_total_bytes: 0,
  swap_used_bytes: 0,
  disks: [{ name: "Macintosh HD", mount_point: "/", file_system: "apfs", total_bytes: 500 * GB, available_bytes: 200 * GB, removable: false }],
  memory: null,
  unread: [],
};

let tick = 0;
function extras(): StatusExtras {
  tick += 1;
  return {
    net_rx_total: 1_000_000 + tick * 6_000, // 6 kB per 3 s tick: 2 kB/s
    net_tx_total: 0,
    disk_read_bytes: 10_000_000 - tick * 1000, // falls: never a rate
    disk_written_bytes: 0,
    load_avg: [1.5, 1, 0.5],
    battery_percent: 80,
    on_battery: false,
    thermal: "nominal",
    gpu_percent: 10,
    processes: [
      { pid: 10, name: "Safari", cpu_percent: 30, mem_bytes: 500e6, disk_bytes: 0, mine: true },
      { pid: 11, name: "kernel_task", cpu_percent: 20, mem_bytes: 2e9, disk_bytes: 4000, mine: false },
      { pid: 12, name: "Mail", cpu_percent: 1, mem_bytes: 100e6, disk_bytes: 0, mine: true },
    ],
    unread: [],
  };
}

// The counters alone, as status_counters answers them: the same figures, ticking on their own.
let countersTick = 0;
function counters(): StatusCounters {
  countersTick += 1;
  return {
    net_rx_total: 1_000_000 + countersTick * 6_000, // 6 kB per 3 s tick: 2 kB/s
    net_tx_total: 0,
    disk_read_bytes: 10_000_000 - countersTick * 1000, // falls: never a rate
    disk_written_bytes: 0,
    load_avg: [1.5, 1, 0.5],
    unread: [],
  };
}

function renderScreen(active = true) {
  return render(
    <SettingsProvider>
      <StatusScreen active={active} />
    </SettingsProvider>,
  );
}
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const tile = (title: string) => screen.getByRole("heading", { name: title }).closest(".card") as HTMLElement;
// A fact's value beside its label.
const fact = (tileTitle: string, label: string) =>
  within(tile(tileTitle)).getByText(label).closest(".fact")!.lastElementChild!.textContent;
const rowNames = () => screen.getAllByRole("row").slice(1).map((r) => within(r).getAllByRole("cell")[1].textContent);

beforeEach(() => {
  tick = 0;
  countersTick = 0;
  setLocale("en");
  vi.useFakeTimers();
  systemStatusStore.getState().reset();
  vi.spyOn(api, "systemStatus").mockResolvedValue(status);
  vi.spyOn(api, "statusExtras").mockImplementation(async () => extras());
  vi.spyOn(api, "statusCounters").mockImplementation(async () => counters());
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("status screen", () => {
  it("shows no rate on the first tick and rates with charts from the second", async () => {
    const { container } = renderScreen();
    await advance(0);
    expect(screen.getByText("Darwin 15.1 · studio · up for 2h 0m")).toBeInTheDocument();
    expect(container.querySelector('[data-rate="netIn"]')!.textContent).toBe("—");
    expect(container.querySelectorAll("polyline")).toHaveLength(0);

    await advance(3000);
    expect(container.querySelector('[data-rate="netIn"]')!.textContent).toBe("2.0 KB/s");
    // The disk counter went down: still no rate.
    expect(container.querySelector('[data-rate="diskRead"]')!.textContent).toBe("—");
    expect(container.querySelectorAll("polyline").length).toBeGreaterThan(0);
    expect(api.statusExtras).toHaveBeenCalledTimes(2);
  });

  it("starts no call while the last one is unanswered", async () => {
    let answer: (x: StatusExtras) => void = () => {};
    vi.mocked(api.statusExtras).mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    renderScreen();
    await advance(0);
    await advance(30_000); // ten ticks with the tool hung
    expect(api.statusExtras).toHaveBeenCalledTimes(1);
    const kill = vi.spyOn(api, "killProcess").mockResolvedValue("sent");
    await act(async () => answer(extras()));
    fireEvent.click(within(screen.getByText("Safari").closest("tr")!).getByRole("button", { name: "Quit" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Quit" }));
    await advance(0);
    expect(kill).toHaveBeenCalled();
    expect(api.statusExtras).toHaveBeenCalledTimes(2); // the refresh after the quit, still unanswered
    await advance(6000);
    expect(api.statusExtras).toHaveBeenCalledTimes(2);
    await act(async () => answer(extras()));
    await advance(3000);
    expect(api.statusExtras).toHaveBeenCalledTimes(3);
  });

  it("shows the network, the disk activity and the load while the extras' tools hang", async () => {
    vi.mocked(api.statusExtras).mockImplementation(() => new Promise(() => {}));
    const { container } = renderScreen();
    await advance(0);
    expect(fact("Load", "Load average (1, 5, 15 min)")).toBe("1.50  1.00  0.50");
    await advance(3000);
    expect(container.querySelector('[data-rate="netIn"]')!.textContent).toBe("2.0 KB/s");
    expect(container.querySelector('[data-rate="diskRead"]')!.textContent).toBe("—");
    expect(api.statusExtras).toHaveBeenCalledTimes(1);
    expect(api.statusCounters).toHaveBeenCalledTimes(2);
    // Their own answer failing breaks the rate pair and empties them, as a failed extras call
    // did: no rate of an earlier answer stands for now.
    vi.mocked(api.statusCounters).mockRejectedValueOnce(new Error("gone"));
    await advance(3000);
    expect(container.querySelector('[data-rate="netIn"]')!.textContent).toBe("—");
    expect(fact("Load", "Load average (1, 5, 15 min)")).toBe("—");
    await advance(3000);
    expect(fact("Load", "Load average (1, 5, 15 min)")).toBe("1.50  1.00  0.50");
  });

  it("shows the processor tile as unavailable when the processors were not read", async () => {
    vi.mocked(api.systemStatus).mockResolvedValue({ ...status, cpu_brand: "", cpu_count: 0, cpu_usage_percent: 100, unread: ["cpu"] });
    renderScreen();
    await advance(0);
    const cpu = tile("Processor");
    expect(cpu.textContent).not.toContain("100%");
    expect(within(cpu).getByText("—")).toBeInTheDocument();
    expect(within(cpu).getByText("Unavailable")).toBeInTheDocument();
    // No arc, not even the dot an empty one would draw.
    expect(cpu.querySelector(".ring-arc")).toBeNull();
    expect(tile("Memory").querySelector(".ring-arc")).not.toBeNull();
  });

  it("ends its wait when the first snapshot fails, and keeps saying so while it tries again", async () => {
    vi.mocked(api.systemStatus).mockRejectedValue({
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    });
    const { container } = renderScreen();
    await advance(0);
    const failed = () => screen.getByTestId("load-failed");
    expect(failed()).toHaveTextContent("Could not read the Mac's status: Read/write error: the system refused");
    expect(failed()).toHaveAttribute("title", "Details: Input/output error (os error 5)");
    expect(container.querySelector(".spinner")).toBeNull();
    await advance(3000);
    expect(failed()).toBeInTheDocument();
    expect(container.querySelector(".spinner")).toBeNull();
    vi.mocked(api.systemStatus).mockResolvedValue(status);
    await advance(3000);
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(screen.getByText("Safari")).toBeInTheDocument();
  });

  it("says the process list could not be read when its call fails, instead of waiting", async () => {
    vi.mocked(api.statusExtras).mockRejectedValue(new Error("ps: gone"));
    renderScreen();
    await advance(0);
    const card = screen.getByRole("heading", { name: "Processes" }).closest(".card") as HTMLElement;
    expect(within(card).getByTestId("load-failed")).toHaveTextContent("Could not read the process list: ps: gone");
    expect(card.querySelector(".spinner")).toBeNull();
  });

  it("leaves the memory card out when there is no breakdown, and says it is unavailable when it was not read", async () => {
    const { container, unmount } = renderScreen();
    await advance(0);
    expect(screen.getByText("Darwin 15.1 · studio · up for 2h 0m")).toBeInTheDocument();
    expect(container.querySelector(".memory-card")).toBeNull();
    unmount();
    systemStatusStore.getState().reset();
    vi.mocked(api.systemStatus).mockResolvedValue({ ...status, unread: ["breakdown", "pressure"] });
    const again = renderScreen();
    await advance(0);
    const card = again.container.querySelector(".memory-card") as HTMLElement;
    expect(card).not.toBeNull();
    expect(within(card).getByText("Unavailable")).toBeInTheDocument();
  });

  it("polls only while active", async () => {
    renderScreen(false);
    await advance(10_000);
    expect(api.statusExtras).not.toHaveBeenCalled();
    expect(api.statusCounters).not.toHaveBeenCalled();
  });

  it("sorts by a column, pins a name to the top and stores the pins", async () => {
    renderScreen();
    await advance(0);
    expect(rowNames()).toEqual(["Safari", "kernel_task", "Mail"]);
    fireEvent.click(screen.getByRole("button", { name: "Name" }));
    expect(rowNames()).toEqual(["kernel_task", "Mail", "Safari"]);
    expect(screen.getByRole("button", { name: /Name/ })).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(screen.getByRole("button", { name: "Pin Safari to the top" }));
    expect(rowNames()).toEqual(["Safari", "kernel_task", "Mail"]);
    expect(JSON.parse(localStorage.getItem(PINNED_KEY)!)).toEqual(["Safari"]);
  });

  it("quits only the user's own processes, after confirming", async () => {
    const kill = vi.spyOn(api, "killProcess").mockResolvedValue("sent");
    renderScreen();
    await advance(0);
    const kernel = screen.getByText("kernel_task").closest("tr")!;
    expect(within(kernel).queryByRole("button", { name: "Quit" })).toBeNull();
    expect(within(kernel).getByText("System")).toBeInTheDocument();

    const safari = screen.getByText("Safari").closest("tr")!;
    fireEvent.click(within(safari).getByRole("button", { name: "Quit" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("Quit Safari?")).toBeInTheDocument();
    const calls = vi.mocked(api.statusExtras).mock.calls.length;
    fireEvent.click(within(dialog).getByRole("button", { name: "Quit" }));
    await advance(0);
    expect(kill).toHaveBeenCalledWith(10, "Safari");
    expect(screen.getByRole("status")).toHaveTextContent("Asked Safari to quit.");
    expect(vi.mocked(api.statusExtras).mock.calls.length).toBe(calls + 1);
  });

  it("shows figures it could not read as unavailable and gives no health score from them", async () => {
    // sysctl answered only the kernel's type and ps gave nothing: fallbacks everywhere.
    vi.mocked(api.systemStatus).mockResolvedValue({
      ...status,
      cpu_brand: "",
      cpu_count: 0,
      cpu_usage_percent: null,
      mem_total_bytes: 0,
      mem_used_bytes: 0,
      memory: null,
    });
    vi.mocked(api.statusExtras).mockImplementation(async () => ({ ...extras(), processes: [] }));
    const { container } = renderScreen();
    await advance(0);
    const health = container.querySelector(".health-none")!;
    expect(health).not.toBeNull();
    expect(within(health as HTMLElement).getByText("No score")).toBeInTheDocument();
    expect(screen.getByTestId("health-reasons")).toHaveTextContent("Not read: processors, processor use, memory, memory pressure.");
    expect(screen.queryByText("All good")).toBeNull();
    expect(screen.queryByText("Nothing out of the ordinary.")).toBeNull();
    expect(screen.queryByText("0 core(s)")).toBeNull();
    expect(screen.queryByText("0 B")).toBeNull();
    expect(screen.getAllByText("Unavailable").length).toBeGreaterThanOrEqual(2);
    expect(screen.getByTestId("processes-unavailable")).toHaveTextContent("Couldn't read the process list.");
    expect(screen.queryByRole("table")).toBeNull();

    // The same in the other language.
    act(() => setLocale("pt-BR"));
    await advance(3000);
    expect(screen.getByText("Sem nota")).toBeInTheDocument();
    expect(screen.getByTestId("processes-unavailable")).toHaveTextContent("Não deu para ler a lista de processos.");
  });

  it("shows each reading the back end could not make as unavailable, in both languages", async () => {
    // pmset and sysctl hung, /proc unreadable: the answers keep neutral values and list them.
    const memory = { total_bytes: 16 * GB, app_bytes: 4 * GB, wired_bytes: 2 * GB, compressed_bytes: GB, cached_files_bytes: GB, used_bytes: 7 * GB, free_bytes: 9 * GB, pressure: null };
    vi.mocked(api.systemStatus).mockResolvedValue({
      ...status,
      os_name: "Darwin",
      os_version: null,
      host_name: null,
      uptime_secs: 0,
      memory,
      unread: ["osName", "osVersion", "hostName", "uptime", "swap", "pressure"],
    });
    const unreadExtras = (): StatusExtras => ({
      ...extras(),
      net_rx_total: 0,
      net_tx_total: 0,
      load_avg: [0, 0, 0],
      battery_percent: null,
      on_battery: false,
      thermal: null,
      unread: ["network", "load", "power", "thermal"],
    });
    vi.mocked(api.statusExtras).mockImplementation(async () => unreadExtras());
    vi.mocked(api.statusCounters).mockImplementation(async () => ({
      ...counters(),
      net_rx_total: 0,
      net_tx_total: 0,
      load_avg: [0, 0, 0],
      unread: ["network", "load"],
    }));
    const { container } = renderScreen();
    await advance(0);
    await advance(3000);
    expect(screen.getByText("Operating system: Unavailable · Mac name: Unavailable")).toBeInTheDocument();
    expect(fact("Power", "Battery")).toBe("Unavailable");
    expect(fact("Power", "Source")).toBe("Unavailable");
    expect(fact("Power", "Temperature")).toBe("Unavailable");
    expect(fact("Load", "Load average (1, 5, 15 min)")).toBe("Unavailable");
    expect(fact("Load", "Up for")).toBe("Unavailable");
    expect(fact("Load", "Swap")).toBe("Unavailable");
    for (const rate of ["netIn", "netOut"]) expect(container.querySelector(`[data-rate="${rate}"]`)!.textContent).toBe("Unavailable");
    expect(within(tile("Health")).getByText("No score")).toBeInTheDocument();
    expect(screen.getByTestId("health-reasons")).toHaveTextContent("Not read: memory pressure, swap, thermal state.");
    // None of the neutral values passes for a figure.
    for (const shown of ["Darwin", "Power adapter", "0.00", "0h 0m", "0% · 0 B"])
      expect(container.textContent).not.toContain(shown);
    // What was read still shows.
    expect(screen.getByText("10 core(s)")).toBeInTheDocument();

    act(() => setLocale("pt-BR"));
    await advance(3000);
    expect(screen.getByText("Sistema operacional: Indisponível · Nome do Mac: Indisponível")).toBeInTheDocument();
    expect(fact("Energia", "Fonte")).toBe("Indisponível");
    expect(fact("Energia", "Temperatura")).toBe("Indisponível");
    expect(fact("Carga", "Ligado há")).toBe("Indisponível");
    expect(fact("Carga", "Swap")).toBe("Indisponível");
    expect(within(tile("Saúde")).getByText("Sem nota")).toBeInTheDocument();
    expect(screen.getByTestId("health-reasons")).toHaveTextContent("Não lidos: pressão de memória, swap, temperatura.");
    expect(container.textContent).not.toContain("Tomada");
  });

  it("scores a machine whose figures were all read", async () => {
    const memory = { total_bytes: 16 * GB, app_bytes: 4 * GB, wired_bytes: 2 * GB, compressed_bytes: GB, cached_files_bytes: GB, used_bytes: 8 * GB, free_bytes: 8 * GB, pressure: "normal" as const };
    vi.mocked(api.systemStatus).mockResolvedValue({ ...status, memory });
    const { container } = renderScreen();
    await advance(0);
    expect(container.querySelector(".health-none")).toBeNull();
    expect(screen.getByText("All good")).toBeInTheDocument();
    expect(screen.getByText("10 core(s)")).toBeInTheDocument();
  });

  it("shows the failed note when the quit call fails", async () => {
    vi.spyOn(api, "killProcess").mockRejectedValue(new Error("boom"));
    renderScreen();
    await advance(0);
    fireEvent.click(within(screen.getByText("Mail").closest("tr")!).getByRole("button", { name: "Quit" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Quit" }));
    await advance(0);
    expect(screen.getByRole("status")).toHaveTextContent("Couldn't quit Mail.");
  });
});

// Readings that worked, then failed: the note names the reading, stays while it is read
// again, and offers to read again; no figure of the earlier answer stands for now, and
// nothing is offered on it.
describe("a reading that fails after one that worked", () => {
  const diskError = {
    code: "io",
    message: "erro de E/S: Input/output error (os error 5)",
    params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
  };
  const memory = { total_bytes: 16 * GB, app_bytes: 4 * GB, wired_bytes: 2 * GB, compressed_bytes: GB, cached_files_bytes: GB, used_bytes: 8 * GB, free_bytes: 8 * GB, pressure: "normal" as const };

  it.each([
    ["en", "Could not read the Mac's status: Read/write error: the system refused", "Try again", "All good"],
    ["pt-BR", "Não foi possível ler o estado do Mac: Erro de leitura/gravação: o sistema recusou", "Tentar de novo", "Tudo bem"],
  ] as const)("the status snapshot (%s)", async (locale, said, retry, good) => {
    setLocale(locale);
    vi.mocked(api.systemStatus).mockResolvedValue({ ...status, memory });
    const { container } = renderScreen();
    await advance(0);
    // The healthy answer: a score, the machine's figures, its disks.
    const health = () => container.querySelector(".status-tiles .card") as HTMLElement;
    expect(health()).toHaveTextContent("100");
    expect(health()).toHaveTextContent(good);
    expect(container.textContent).toContain("Macintosh HD");
    expect(container.textContent).toContain("studio");

    vi.mocked(api.systemStatus).mockRejectedValue(diskError);
    await advance(3000);
    const note = () => screen.getByTestId("load-failed");
    expect(note()).toHaveTextContent(said);
    expect(note()).toHaveAttribute("title", locale === "en" ? "Details: Input/output error (os error 5)" : "Detalhes: Input/output error (os error 5)");
    expect(health()).not.toHaveTextContent("100");
    expect(health()).not.toHaveTextContent(good);
    for (const figure of ["Macintosh HD", "studio", "20%", "50%", "2h 0m", "Apple M4", "10 core"]) expect(container.textContent).not.toContain(figure);
    // What other readings answered still shows.
    expect(screen.getByText("Safari")).toBeInTheDocument();

    // Read again at the next tick, still unanswered: the note stays.
    let fail: (error: unknown) => void = () => {};
    vi.mocked(api.systemStatus).mockImplementation(() => new Promise((_, reject) => (fail = reject)));
    await advance(3000);
    expect(note()).toHaveTextContent(said);
    expect(container.textContent).not.toContain("Macintosh HD");
    await act(async () => fail(diskError));
    expect(note()).toHaveTextContent(said);

    vi.mocked(api.systemStatus).mockResolvedValue({ ...status, memory });
    fireEvent.click(within(note()).getByRole("button", { name: retry }));
    await advance(0);
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(health()).toHaveTextContent("100");
    expect(container.textContent).toContain("Macintosh HD");
  });

  it("the process list read again after a quit", async () => {
    vi.spyOn(api, "killProcess").mockResolvedValue("sent");
    renderScreen();
    await advance(0);
    expect(screen.getByText("Mail")).toBeInTheDocument();
    vi.mocked(api.statusExtras).mockRejectedValue(diskError);
    fireEvent.click(within(screen.getByText("Mail").closest("tr")!).getByRole("button", { name: "Quit" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Quit" }));
    await advance(0);
    const card = screen.getByRole("heading", { name: "Processes" }).closest(".card") as HTMLElement;
    expect(within(card).getByTestId("load-failed")).toHaveTextContent("Could not read the process list: Read/write error: the system refused");
    expect(within(card).queryByText("Safari")).toBeNull();
    expect(within(card).queryByRole("button", { name: "Quit" })).toBeNull();
    vi.mocked(api.statusExtras).mockImplementation(async () => extras());
    fireEvent.click(within(card).getByRole("button", { name: "Try again" }));
    await advance(0);
    expect(within(card).getByText("Safari")).toBeInTheDocument();
  });
});
