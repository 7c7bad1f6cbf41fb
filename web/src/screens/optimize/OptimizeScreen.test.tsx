import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api, type OptimizeStatus } from "../../api";
import { setLocale } from "../../i18n";
import { OptimizeScreen } from "./OptimizeScreen";

const status = (vpn: boolean): OptimizeStatus => ({
  env: { on_battery: true, battery_percent: 20, vpn_connected: vpn, memory_pressure_critical: false, unread: [] },
  tasks: [
    { id: "quick_look", admin: false, blocked: null, items: [] },
    { id: "launch_services", admin: false, blocked: "low_battery", items: [] },
    { id: "broken_agents", admin: false, blocked: null, items: ["/Users/me/Library/LaunchAgents/x.plist"] },
    { id: "saved_state", admin: false, blocked: null, items: [] },
    { id: "dns_flush", admin: true, blocked: vpn ? "vpn_active" : null, items: [] },
  ],
});
const settle = () => act(async () => {});
const row = (id: string) => document.querySelector(`[data-task="${id}"]`) as HTMLElement;

beforeEach(() => setLocale("en"));
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("optimize screen", () => {
  it("shows the machine's state and which tasks can be ticked", async () => {
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(status(true));
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    expect(screen.getByText("On battery (20%)")).toBeInTheDocument();
    expect(screen.getByText("VPN connected")).toBeInTheDocument();
    expect(within(row("launch_services")).getByText("Low battery: plug in your Mac to run it.")).toBeInTheDocument();
    expect(within(row("saved_state")).getByText("Nothing to do right now.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Check all" }));
    expect(screen.getByRole("button", { name: "Run 2 task(s)" })).toBeEnabled();
    fireEvent.click(row("launch_services"));
    expect(row("launch_services")).not.toHaveClass("selected");
  });

  it("says which of the machine's state it could not read, instead of a state it did not see", async () => {
    const unread = status(false);
    unread.env = { on_battery: false, battery_percent: null, vpn_connected: false, memory_pressure_critical: false, unread: ["power", "vpn", "pressure"] };
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(unread);
    const { unmount } = render(<OptimizeScreen active go={() => {}} />);
    await settle();
    let env = screen.getByTestId("optimize-env");
    expect(env).toHaveTextContent("Power source unknown");
    expect(env).toHaveTextContent("VPN unknown");
    expect(env).toHaveTextContent("Memory pressure unknown");
    expect(env).not.toHaveTextContent("On power adapter");
    unmount();
    setLocale("pt-BR");
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    env = screen.getByTestId("optimize-env");
    expect(env).toHaveTextContent("Fonte de energia desconhecida");
    expect(env).toHaveTextContent("VPN desconhecida");
    expect(env).toHaveTextContent("Pressão de memória desconhecida");
    expect(env).not.toHaveTextContent("Na tomada");
  });

  // A guard not read holds its task, and the row says what could not be read and what to do.
  it.each([
    ["en", "launch_services", "power_unread", "The battery level could not be read, so this waits: plug in your Mac"],
    ["en", "dns_flush", "vpn_unread", "Whether a VPN is connected could not be read, so the DNS is not flushed"],
    ["pt-BR", "launch_services", "pressure_unread", "Não foi possível ler a pressão de memória, por isso isto espera"],
  ] as const)("words a task held for a reading not made, in %s (%s)", async (locale, id, reason, text) => {
    setLocale(locale);
    const held = status(false);
    held.tasks = held.tasks.map((task) => (task.id === id ? { ...task, blocked: reason } : task));
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(held);
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    expect(row(id)).toHaveTextContent(text);
    fireEvent.click(row(id));
    expect(row(id)).not.toHaveClass("selected");
  });

  it.each([
    ["en", "1 item(s) could not be checked and are left alone: they, or the program they start, are on a disk that is not connected"],
    ["pt-BR", "1 item(ns) não puderam ser verificados e ficam como estão"],
  ] as const)("names the launch agents it could not check, in %s", async (locale, text) => {
    setLocale(locale);
    const st = status(false);
    st.tasks = st.tasks.map((task) =>
      task.id === "broken_agents" ? { ...task, items: [], unread: ["/Users/me/Library/LaunchAgents/disk.plist"] } : task,
    );
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(st);
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    const note = screen.getByTestId("unread-broken_agents");
    expect(note).toHaveTextContent(text);
    expect(note).toHaveTextContent("disk.plist");
  });

  // The screen reads again only from its Refresh button once it holds a status: the note
  // on agents it could not check points there, not to opening the screen again.
  it.each([
    ["en", /open this screen again/, "press Refresh"],
    ["pt-BR", /abra esta tela de novo/, "toque em Atualizar"],
  ] as const)("%s: the agents it could not check are checked again from Refresh", async (locale, never, said) => {
    setLocale(locale);
    const st = status(false);
    st.tasks = st.tasks.map((task) => (task.id === "broken_agents" ? { ...task, unread: ["/Users/me/Library/LaunchAgents/disk.plist"] } : task));
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(st);
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    expect(screen.getByTestId("unread-broken_agents")).not.toHaveTextContent(never);
    expect(screen.getByTestId("unread-broken_agents")).toHaveTextContent(said);
  });

  // A status read, then read again and failed (Refresh, or the reading after a run): the note
  // names it, and no task of the earlier status stays listed, ticked or offered to run.
  it.each([
    ["en", "refresh", "Could not read the maintenance tasks: Read/write error: the system refused", "Refresh"],
    ["pt-BR", "refresh", "Não foi possível ler as tarefas de manutenção: Erro de leitura/gravação: o sistema recusou", "Atualizar"],
    ["en", "after a run", "Could not read the maintenance tasks: Read/write error: the system refused", "Refresh"],
  ] as const)("%s: a status that fails after one that worked, by %s, offers none of its tasks", async (locale, way, said, refresh) => {
    setLocale(locale);
    const load = vi.spyOn(api, "optimizeStatus").mockResolvedValue(status(false));
    vi.spyOn(api, "runOptimize").mockResolvedValue({
      dry_run: false,
      results: [{ id: "quick_look", outcome: "ok", detail: null, trashed: [] }],
      total_bytes: 0,
    });
    const { container } = render(<OptimizeScreen active go={() => {}} />);
    await settle();
    fireEvent.click(row("quick_look"));
    fireEvent.click(row("broken_agents"));
    expect(container.querySelectorAll(".optimize-task.selected")).toHaveLength(2);
    load.mockRejectedValue({ code: "io", message: "erro de E/S", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } });
    if (way === "refresh") fireEvent.click(screen.getByRole("button", { name: refresh }));
    else {
      fireEvent.click(screen.getByRole("button", { name: "Run 2 task(s)" }));
      fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Run 2 task(s)" }));
    }
    await settle();
    expect(screen.getByTestId("load-failed")).toHaveTextContent(said);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(container.querySelectorAll("[data-task]")).toHaveLength(0);
    expect(container.querySelector("[data-testid=optimize-env]")).toBeNull();
    expect(screen.queryByRole("button", { name: /^(Run|Rodar) \d/ })).toBeDisabled();

    load.mockResolvedValue(status(false));
    fireEvent.click(screen.getByRole("button", { name: refresh }));
    await settle();
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(container.querySelectorAll("[data-task]")).toHaveLength(5);
  });

  it("runs the ticked tasks for real after confirming and reloads the status", async () => {
    const load = vi.spyOn(api, "optimizeStatus").mockResolvedValue(status(false));
    const run = vi.spyOn(api, "runOptimize").mockResolvedValue({
      dry_run: false,
      results: [
        { id: "broken_agents", outcome: "ok", detail: null, trashed: ["/Users/me/Library/LaunchAgents/x.plist"] },
        { id: "dns_flush", outcome: "cancelled", detail: null, trashed: [] },
      ],
      total_bytes: 1000,
    });
    const go = vi.fn();
    render(<OptimizeScreen active go={go} />);
    await settle();
    fireEvent.click(row("dns_flush"));
    fireEvent.click(row("broken_agents"));
    fireEvent.click(screen.getByRole("button", { name: "Run 2 task(s)" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Run 2 task(s)" }));
    await settle();
    expect(run).toHaveBeenCalledWith(["broken_agents", "dns_flush"], ["/Users/me/Library/LaunchAgents/x.plist"], false);
    expect(screen.getByText("1 task(s) finished.")).toBeInTheDocument();
    expect(screen.getByText("Flush the DNS cache: cancelled")).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole("button", { name: "Open Trash" }));
    expect(go).toHaveBeenCalledWith("trash");
  });

  it("says why each task failed and never reads as done when none finished", async () => {
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(status(false));
    vi.spyOn(api, "runOptimize").mockResolvedValue({
      dry_run: false,
      results: [
        { id: "quick_look", outcome: "error", detail: "qlmanage exited with status 1", trashed: [] },
        { id: "broken_agents", outcome: "error", detail: null, trashed: [] },
      ],
      total_bytes: 0,
    });
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    fireEvent.click(row("quick_look"));
    fireEvent.click(row("broken_agents"));
    fireEvent.click(screen.getByRole("button", { name: "Run 2 task(s)" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Run 2 task(s)" }));
    await settle();
    const card = document.querySelector(".optimize-done") as HTMLElement;
    expect(within(card).getByRole("heading")).toHaveTextContent("Nothing was removed");
    expect(card.querySelector(".card-head .badge")).toHaveTextContent(/^not done$/);
    const lines = [...card.querySelectorAll(".removal-failures li")].map((li) => li.textContent);
    expect(lines).toEqual([
      expect.stringMatching(/: failed — qlmanage exited with status 1$/),
      expect.stringMatching(/: failed — no reason given$/),
    ]);
  });

  // A file task whose fresh check could not read some items again names them on its line, and
  // a task whose items all went unchecked never says there is nothing to do.
  it.each([
    ["en", "Run 1 task(s)", "Nothing to do right now."],
    ["pt-BR", "Rodar 1 tarefa(s)", "Nada para fazer agora."],
  ] as const)("%s: the items a task could not read again are named on its outcome", async (locale, runLabel, nothing) => {
    setLocale(locale);
    const a = "/Users/me/Library/LaunchAgents/x.plist";
    const b = "/Users/me/Library/LaunchAgents/y.plist";
    const st = status(false);
    st.tasks = st.tasks.map((task) => (task.id === "saved_state" ? { ...task, unread: ["/Users/me/Library/Saved Application State"] } : task));
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(st);
    vi.spyOn(api, "runOptimize").mockResolvedValue({
      dry_run: false,
      results: [{ id: "broken_agents", outcome: "error", detail: a, trashed: [], reason_kind: "not_read", tool: null, unread: [a, b] }],
      total_bytes: 0,
    });
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    expect(row("saved_state")).not.toHaveTextContent(nothing);
    fireEvent.click(row("broken_agents"));
    fireEvent.click(screen.getByRole("button", { name: runLabel }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: runLabel }));
    await settle();
    const line = document.querySelector(".optimize-done .removal-failures li") as HTMLElement;
    expect(line).toHaveTextContent(a);
    expect(line).toHaveTextContent(b);
  });

  // language, the run button, the title of a run where nothing finished, a zero count it never writes
  const none: ["en" | "pt-BR", string, string, RegExp][] = [
    ["en", "Run 1 task(s)", "Nothing was removed", /0 task\(s\) finished/],
    ["pt-BR", "Rodar 1 tarefa(s)", "Nada foi removido", /0 tarefa\(s\) concluída/],
  ];
  it.each(none)("%s: a run where no task finished writes no count of zero", async (locale, runLabel, title, zero) => {
    setLocale(locale);
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(status(false));
    vi.spyOn(api, "runOptimize").mockResolvedValue({
      dry_run: false,
      results: [{ id: "quick_look", outcome: "error", detail: "qlmanage exited with status 1", trashed: [] }],
      total_bytes: 0,
    });
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    fireEvent.click(row("quick_look"));
    fireEvent.click(screen.getByRole("button", { name: runLabel }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: runLabel }));
    await settle();
    const card = document.querySelector(".optimize-done") as HTMLElement;
    expect(within(card).getByRole("heading")).toHaveTextContent(title);
    expect(card).not.toHaveTextContent(zero);
    expect(card.querySelector(".removal-failures")).toHaveTextContent("qlmanage exited with status 1");
  });

  it("explains a task from the item explanations, one at a time, without ticking it", async () => {
    vi.spyOn(api, "optimizeStatus").mockResolvedValue(status(true));
    render(<OptimizeScreen active go={() => {}} />);
    await settle();
    expect(within(row("broken_agents")).getByText("Review")).toBeInTheDocument();
    expect(within(row("quick_look")).getByText("Safe")).toBeInTheDocument();
    fireEvent.click(within(row("broken_agents")).getByRole("button", { name: "Details" }));
    expect(row("broken_agents")).not.toHaveClass("selected");
    const panel = row("broken_agents").querySelector(".explain-panel");
    expect(panel).toHaveTextContent("Background tasks that point to programs that no longer exist.");
    // A blocked task can still be explained; opening it closes the other one.
    fireEvent.click(within(row("dns_flush")).getByRole("button", { name: "Details" }));
    expect(row("broken_agents").querySelector(".explain-panel")).toBeNull();
    expect(row("dns_flush").querySelector(".explain-panel")).toHaveTextContent("The cache of addresses of sites you visited.");
    fireEvent.click(within(row("dns_flush")).getByRole("button", { name: "Hide details" }));
    expect(row("dns_flush").querySelector(".explain-panel")).toBeNull();
  });

  it("ends its wait when the first reading fails and says what failed", async () => {
    const read = vi.spyOn(api, "optimizeStatus").mockRejectedValueOnce({
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    });
    const { container } = render(<OptimizeScreen active go={() => {}} />);
    await settle();
    expect(screen.getByTestId("load-failed")).toHaveTextContent("Could not read the maintenance tasks: Read/write error: the system refused");
    expect(screen.getByTestId("load-failed")).toHaveAttribute("title", "Details: Input/output error (os error 5)");
    expect(container.querySelector(".optimize-page .card .spinner")).toBeNull();
    // Asking again waits again, then shows the tasks.
    read.mockResolvedValueOnce(status(false));
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await settle();
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(row("quick_look")).not.toBeNull();
  });
});
