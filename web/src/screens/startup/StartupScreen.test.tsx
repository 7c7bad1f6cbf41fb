import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.setConfig({ testTimeout: 30_000 });
import { api } from "../../api";
import type { StartupItem } from "../../api/types";
import { setLocale } from "../../i18n";
import { StartupScreen } from "./StartupScreen";
import { pendingItemFor, withEnabled } from "./startupItems";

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

beforeEach(() => setLocale("en"));
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("startup rules", () => {
  const items = [agent("a", true), agent("b", false)];
  it.each([
    [["launch_agent_b"], "b"],
    [["missing", "launch_agent_b"], "b"],
    [[], "a"],
  ])("a proposal with %j acts on %s", (ids, label) => {
    expect(pendingItemFor(items, ids)?.label).toBe(label);
  });
  it("sets the asked state, never a flip", () => {
    expect(withEnabled(items, "launch_agent_b", false)).toEqual(items);
    expect(withEnabled(items, "launch_agent_a", false)![0].enabled).toBe(false);
    expect(withEnabled(null, "x", true)).toBeNull();
    expect(pendingItemFor([], [])).toBeNull();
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
    expect(screen.getByRole("alert")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Turn off" })).toBeEnabled();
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

  it("the disable confirmation turns off the item it names, even one already off", async () => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([agent("first", true), agent("picked", false)]);
    const set = vi.spyOn(api, "setLaunchAgentEnabled").mockResolvedValue(undefined);
    const { rerender } = render(<StartupScreen selection={["launch_agent_picked"]} proposeDisable={0} />);
    await settle();
    rerender(<StartupScreen selection={["launch_agent_picked"]} proposeDisable={1} />);
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText(/picked will no longer open/)).toBeInTheDocument();
    // The selection changing while the dialog is open does not change what it acts on.
    rerender(<StartupScreen selection={["launch_agent_first"]} proposeDisable={1} />);
    fireEvent.click(within(dialog).getByRole("button", { name: "Turn off" }));
    await settle();
    expect(set).toHaveBeenCalledTimes(1);
    expect(set).toHaveBeenCalledWith("/h/Library/LaunchAgents/picked.plist", false);
    expect(within(rowOf("picked")).getByRole("button", { name: "Turn on" })).toBeInTheDocument();
  });

  it("says so when there is nothing", async () => {
    vi.spyOn(api, "listStartupItems").mockResolvedValue([]);
    render(<StartupScreen />);
    await settle();
    expect(screen.getByText("No startup items in your account.")).toBeInTheDocument();
  });
});
