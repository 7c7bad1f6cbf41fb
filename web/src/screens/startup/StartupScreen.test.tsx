import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api } from "../../api";
import type { StartupItem } from "../../api/types";
import { startupProposalFor } from "../../assistant";
import { setLocale } from "../../i18n";
import { StartupScreen } from "./StartupScreen";
import { withEnabled } from "./startupItems";

const askOnce = vi.fn<(user: string, system: string) => Promise<string>>();
vi.mock("../../assistant/clients", () => ({ askOnce: (user: string, system: string) => askOnce(user, system) }));

const agent = (label: string, enabled: boolean): StartupItem => ({
  id: `launch_agent_${label}`,
  label,
  kind: "launch_agent",
  path: `/h/Library/LaunchAgents/${label}.plist`,
  enabled,
  managed_by_system: false,
});
const login: StartupItem = { id: "login_item_Dropbox", label: "Dropbox", kind: "login_item", path: "/Applications/Dropbox.app", enabled: true, managed_by_system: true };

const settle = () => act(async () => {});
const rowOf = (label: string) => screen.getByText(label).closest("li")!;

beforeEach(() => {
  setLocale("en");
  askOnce.mockReset();
  vi.spyOn(api, "assistantKeyStatus").mockResolvedValue(true);
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("startup rules", () => {
  const items = [agent("a", true), agent("b", false)];
  it("sets the asked state, never a flip", () => {
    expect(withEnabled(items, "launch_agent_b", false)).toEqual(items);
    expect(withEnabled(items, "launch_agent_a", false)![0].enabled).toBe(false);
    expect(withEnabled(null, "x", true)).toBeNull();
  });
});

describe("startup screen", () => {
  it("lists once and switches an agent off and on again", async () => {
    const list = vi.spyOn(api, "listStartupItems").mockResolvedValue([agent("com.example.agent", true), login]);
    const set = vi.spyOn(api, "setLaunchAgentEnabled").mockResolvedValue(undefined);
    render(<StartupScreen />);
    await settle();
    expect(screen.getByText("Launch agents (1)")).toBeInTheDocument();
    expect(screen.getByText("Login items (1)")).toBeInTheDocument();
    fireEvent.click(within(rowOf("com.example.agent")).getByRole("button", { name: "Turn off" }));
    await settle();
    expect(set).toHaveBeenLastCalledWith("/h/Library/LaunchAgents/com.example.agent.plist", false);
    fireEvent.click(within(rowOf("com.example.agent")).getByRole("button", { name: "Turn on" }));
    await settle();
    expect(set).toHaveBeenLastCalledWith("/h/Library/LaunchAgents/com.example.agent.plist", true);
    expect(list).toHaveBeenCalledTimes(1);
  });

  it("keeps the state and shows the error when a switch fails", async () => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([agent("x", true)]);
    vi.spyOn(api, "setLaunchAgentEnabled").mockRejectedValue({ code: "io", params: { detail: "disk full" }, message: "erro" });
    render(<StartupScreen />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Turn off" }));
    await settle();
    // Which switch failed is said with why.
    expect(screen.getByRole("alert")).toHaveTextContent("Could not turn off this startup item: Read/write error: disk full");
    expect(screen.getByRole("button", { name: "Turn off" })).toBeEnabled();
  });

  // A file where ~/Library/LaunchAgents should be: the reading fails, the waiting ends and
  // the note says what is wrong, never that the folder is gone; the system's words on hover.
  it.each([
    ["en", "Read/write error: part of its path is not a folder", "Details: "],
    ["pt-BR", "Erro de leitura/gravação: parte do caminho não é uma pasta", "Detalhes: "],
  ] as const)("ends the reading on a failure and words its kind, in %s", async (locale, text, details) => {
    setLocale(locale);
    const detail = "Failed to read LaunchAgents dir /h/Library/LaunchAgents: Not a directory (os error 20)";
    vi.spyOn(api, "listStartupItems").mockRejectedValue({
      code: "io",
      message: `erro de E/S: ${detail}`,
      params: { detail, reason_kind: "not_a_folder" },
    });
    render(<StartupScreen />);
    await settle();
    expect(screen.queryByText(/Reading startup items|Lendo os itens de inicialização/)).toBeNull();
    expect(document.querySelector(".spinner")).toBeNull();
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent(text);
    expect(alert).toHaveAttribute("title", details + detail);
    // Never the empty account: what could not be read and what the user can do.
    expect(screen.queryByText(/No startup items|Nenhum item de inicialização/)).toBeNull();
    expect(screen.getByTestId("startup-unread")).toHaveTextContent(
      locale === "en" ? "could not be read, so none are shown. If the LaunchAgents folder" : "Não foi possível ler seus itens de inicialização",
    );
  });

  // The folder closed after the list was read: the switch says why in the language shown
  // (never "not found" for an agent that is there), and the list, read again, fails and
  // leaves no row to switch.
  it.each([
    ["en", "Could not turn off this startup item: /h/Library/LaunchAgents/x.plist: macOS did not allow it (no permission)", "Turn off"],
    ["pt-BR", "Não foi possível desligar este item de inicialização: /h/Library/LaunchAgents/x.plist: o macOS não permitiu (sem permissão)", "Desligar"],
  ] as const)("a switch refused in a folder that closed is said and leaves no switchable row, in %s", async (locale, said, turnOff) => {
    setLocale(locale);
    const list = vi.spyOn(api, "listStartupItems").mockResolvedValueOnce([agent("x", true)]);
    const detail = "Failed to read LaunchAgents dir /h/Library/LaunchAgents: Permission denied (os error 13)";
    list.mockRejectedValueOnce({ code: "io", message: `erro de E/S: ${detail}`, params: { detail, reason_kind: "permission" } });
    vi.spyOn(api, "setLaunchAgentEnabled").mockRejectedValue({
      code: "io_at",
      message: "/h/Library/LaunchAgents/x.plist: Permission denied (os error 13)",
      params: { path: "/h/Library/LaunchAgents/x.plist", detail: "Permission denied (os error 13)", reason_kind: "permission" },
    });
    render(<StartupScreen />);
    await settle();
    fireEvent.click(within(rowOf("x")).getByRole("button", { name: turnOff }));
    await settle();
    const alerts = screen.getAllByRole("alert").map((a) => a.textContent ?? "");
    expect(alerts).toContain(said);
    expect(alerts.join(" ")).not.toMatch(/not found|\(os error|Permission denied/);
    expect(list).toHaveBeenCalledTimes(2);
    expect(screen.queryByText("x")).toBeNull();
    expect(screen.queryByRole("button", { name: turnOff })).toBeNull();
    expect(screen.getByTestId("startup-unread")).toBeInTheDocument();
  });

  it("opens System Settings for a login item managed by the system", async () => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([login]);
    const set = vi.spyOn(api, "setLaunchAgentEnabled");
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    render(<StartupScreen />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Open Settings" }));
    expect(open).toHaveBeenCalledWith("x-apple.systempreferences:com.apple.LoginItems-Settings.extension", "_blank");
    expect(set).not.toHaveBeenCalled();
  });

  it("the card selects what it names, and its disable confirmation turns off the agent it named", async () => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([agent("first", true), agent("picked", true), login]);
    const set = vi.spyOn(api, "setLaunchAgentEnabled").mockResolvedValue(undefined);
    askOnce.mockResolvedValue('{"summary":"An updater you may not need.","ids":["launch_agent_picked","ghost"]}');
    render(<StartupScreen />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Select safe items" }));
    await settle();
    const card = screen.getAllByRole("region", { name: "Assistant" })[0];
    within(card).getByText("An updater you may not need.");
    expect(rowOf("picked")).toHaveClass("selected");
    expect(rowOf("first")).not.toHaveClass("selected");
    expect(askOnce.mock.calls[0][1]).toContain("Current screen: startup");

    fireEvent.click(within(card).getByRole("button", { name: "Turn off…" }));
    await settle();
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText(/picked will no longer open/)).toBeInTheDocument();
    expect(set).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole("button", { name: "Turn off" }));
    await settle();
    expect(set).toHaveBeenCalledTimes(1);
    expect(set).toHaveBeenCalledWith("/h/Library/LaunchAgents/picked.plist", false);
    expect(within(rowOf("picked")).getByRole("button", { name: "Turn on" })).toBeInTheDocument();
    expect(within(rowOf("first")).getByRole("button", { name: "Turn off" })).toBeInTheDocument();

    // Now off, the same card has nothing left to propose.
    fireEvent.click(within(card).getByRole("button", { name: "Turn off…" }));
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(within(card).getByText("Select something first.")).toBeInTheDocument();
  });

  it.each([
    ["an agent already off", '{"summary":"Named.","ids":["launch_agent_idle"]}'],
    ["a login item the system manages", '{"summary":"Named.","ids":["login_item_Dropbox"]}'],
    ["an id the screen does not list", '{"summary":"Named.","ids":["launch_agent_ghost"]}'],
    ["nothing at all", '{"summary":"Nothing named."}'],
  ])("proposes nothing for %s: no dialog, no switch", async (_name, reply) => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([agent("on", true), agent("idle", false), login]);
    const set = vi.spyOn(api, "setLaunchAgentEnabled").mockResolvedValue(undefined);
    askOnce.mockResolvedValue(reply);
    render(<StartupScreen />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Select safe items" }));
    await settle();
    const card = screen.getAllByRole("region", { name: "Assistant" })[0];
    fireEvent.click(within(card).getByRole("button", { name: "Turn off…" }));
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(within(card).getByText("Select something first.")).toBeInTheDocument();
    expect(set).not.toHaveBeenCalled();
  });

  it("asks about one item from its What is this? link", async () => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([agent("com.example.agent", true), login]);
    askOnce.mockResolvedValue("Keeps the example app up to date.");
    render(<StartupScreen />);
    await settle();
    fireEvent.click(within(rowOf("Dropbox")).getByRole("button", { name: "What is this?" }));
    await settle();
    expect(within(rowOf("Dropbox")).getByText("Keeps the example app up to date.")).toBeInTheDocument();
    expect(askOnce.mock.calls[0][1]).toContain("Focused item: path=/Applications/Dropbox.app");
  });

  // An agent file that could not be read comes with `enabled` false, which means unknown:
  // never shown as off, and no switch acts on it.
  it.each([
    ["en", "Not read — whether it starts at login is not known", "Cannot switch", /^(Off|Turn on|Turn off)$/],
    ["pt-BR", "Não lido — não se sabe se abre na inicialização", "Não dá para mudar", /^(Desligado|Ligar|Desligar)$/],
  ] as const)("shows an unread agent's state as unknown with its switch disabled, in %s", async (locale, said, button, state) => {
    setLocale(locale);
    vi.spyOn(api, "listStartupItems").mockResolvedValue([{ ...agent("locked", false), not_read: true }]);
    const set = vi.spyOn(api, "setLaunchAgentEnabled").mockResolvedValue(undefined);
    render(<StartupScreen />);
    await settle();
    const row = rowOf("locked");
    expect(within(row).getByTestId("startup-not-read-launch_agent_locked")).toHaveTextContent(said);
    expect(within(row).queryByText(state)).toBeNull();
    const toggle = within(row).getByRole("button", { name: button });
    expect(toggle).toBeDisabled();
    fireEvent.click(toggle);
    await settle();
    expect(set).not.toHaveBeenCalled();
  });

  // The screen stays mounted while the user mends the file: its note leads to a reading
  // that happens, and a reading that fails after one that worked leaves nothing to switch.
  it.each(["en", "pt-BR"] as const)("reads an unread agent again from its card, in %s", async (locale) => {
    setLocale(locale);
    const list = vi
      .spyOn(api, "listStartupItems")
      .mockResolvedValueOnce([{ ...agent("locked", true), not_read: true }])
      .mockRejectedValueOnce({ code: "io", message: "erro de E/S", params: { detail: "EIO", reason_kind: "io" } })
      .mockResolvedValueOnce([agent("locked", true)]);
    render(<StartupScreen />);
    await settle();
    expect(within(rowOf("locked")).getByRole("button", { name: /Cannot switch|Não dá para mudar/ })).toHaveAttribute(
      "title",
      expect.stringMatching(locale === "en" ? /press Try again\.$/ : /toque em Tentar de novo\.$/),
    );
    fireEvent.click(screen.getByTestId("startup-read-again"));
    await settle();
    expect(list).toHaveBeenCalledTimes(2);
    expect(screen.queryByText("locked")).toBeNull();
    expect(screen.getByRole("alert")).toBeInTheDocument();
    fireEvent.click(within(screen.getByTestId("startup-unread").closest(".card")!).getByRole("button"));
    await settle();
    expect(list).toHaveBeenCalledTimes(3);
    expect(within(rowOf("locked")).getByRole("button", { name: /^(Turn off|Desligar)$/ })).toBeEnabled();
    expect(screen.queryByTestId("startup-read-again")).toBeNull();
  });

  it("never proposes turning off an agent whose state was not read", () => {
    const unread = { ...agent("locked", true), not_read: true };
    expect(startupProposalFor([unread], [unread.id])).toBeNull();
  });

  it("says so when there is nothing", async () => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([]);
    render(<StartupScreen />);
    await settle();
    expect(screen.getByText("No startup items in your account.")).toBeInTheDocument();
  });
});
