import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api } from "../api";
import { setLocale } from "../i18n";
import { SettingsProvider } from "../settings/settings";
import { AppShell } from "./AppShell";
import { takeSmartScanRequest } from "./smartScan";

function mountedScreens(container: HTMLElement) {
  return [...container.querySelectorAll<HTMLElement>(".screen")].map((el) => el.dataset.screen);
}
function shownScreen(container: HTMLElement) {
  return [...container.querySelectorAll<HTMLElement>(".screen")].filter((el) => !el.hidden).map((el) => el.dataset.screen);
}

function renderShell(hash: string) {
  window.history.replaceState(null, "", hash ? `/${hash}` : "/");
  return render(
    <SettingsProvider>
      <AppShell />
    </SettingsProvider>,
  );
}

async function changeHash(hash: string) {
  await act(async () => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
}

beforeEach(() => {
  vi.spyOn(api, "setTrayLabels").mockResolvedValue(undefined);
  vi.spyOn(api, "setKeepInMenuBar").mockResolvedValue(undefined);
  vi.spyOn(api, "launchAtLoginStatus").mockResolvedValue(false);
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
  vi.spyOn(api, "appUpdateCheck").mockResolvedValue(null);
  setLocale("en");
});
afterEach(() => {
  setLocale("pt-BR");
  window.history.replaceState(null, "", "/");
});

describe("routing and keep-alive", () => {
  // Each row: the starting hash, then the hashes the address goes through; after each,
  // the shown screen, the mounted screens (in render order) and the rewritten hash.
  const journeys: [string, [string, string, string[], string][]][] = [
    ["", [["", "dashboard", ["dashboard"], "#dashboard"]]],
    ["#nope", [["", "dashboard", ["dashboard"], "#dashboard"]]],
    ["#assistant", [["", "settings", ["settings"], "#settings"]]],
    ["#doctor", [["", "doctor", ["doctor"], "#doctor"]]],
    [
      "",
      [
        ["#bogus", "dashboard", ["dashboard"], "#dashboard"],
        ["#settings", "settings", ["dashboard", "settings"], "#settings"],
        ["#assistant", "settings", ["dashboard", "settings"], "#settings"],
      ],
    ],
    [
      "#status",
      [
        ["", "status", ["status"], "#status"],
        ["#trash", "trash", ["trash", "status"], "#trash"],
        ["#clean", "clean", ["clean", "trash", "status"], "#clean"],
        ["#status", "status", ["clean", "trash", "status"], "#status"],
        ["#bogus", "dashboard", ["dashboard", "clean", "trash", "status"], "#dashboard"],
      ],
    ],
  ];

  it.each(journeys)("start at %j", async (start, steps) => {
    const { container } = renderShell(start);
    for (const [hash, shown, mounted, written] of steps) {
      if (hash) await changeHash(hash);
      expect(shownScreen(container)).toEqual([shown]);
      expect(mountedScreens(container)).toEqual(mounted);
      expect(window.location.hash).toBe(written);
    }
  });

  it("follows an address changed after the first render but before the page settled", async () => {
    // A sibling rendered after the shell moves the address during the first render, as a
    // link opened while the page starts does; the shell must not write its first screen back.
    let moved = false;
    function MoveAddress() {
      if (!moved) {
        moved = true;
        window.history.replaceState(null, "", "/#doctor");
      }
      return null;
    }
    window.history.replaceState(null, "", "/");
    const { container } = render(
      <SettingsProvider>
        <AppShell />
        <MoveAddress />
      </SettingsProvider>,
    );
    await act(async () => {});
    expect(shownScreen(container)).toEqual(["doctor"]);
    expect(window.location.hash).toBe("#doctor");
  });

  it("keeps a visited screen's elements alive while it is hidden", async () => {
    const { container } = renderShell("#settings");
    const input = screen.getByRole("textbox", { name: "Paths" }) as HTMLInputElement;
    fireEvent.change(input, { target: { value: "Half typed" } });

    fireEvent.click(container.querySelector('.nav-item[data-screen="history"]')!);
    expect(shownScreen(container)).toEqual(["history"]);
    expect(window.location.hash).toBe("#history");
    expect(input.isConnected).toBe(true);

    fireEvent.click(container.querySelector('.nav-item[data-screen="settings"]')!);
    expect(screen.getByRole("textbox", { name: "Paths" })).toBe(input);
    expect(input.value).toBe("Half typed");
    expect(container.querySelector('.nav-item[aria-current="page"]')).toHaveAttribute("data-screen", "settings");
  });

  it("keeps a screen's answers through a language switch made in Settings", async () => {
    const { container } = renderShell("#duplicates");
    await act(async () => {});
    fireEvent.click(container.querySelector("#dup-tab-similar")!);
    fireEvent.click(container.querySelector("#similar-scan")!);
    await screen.findByText("2 group(s) of similar photos", undefined, { timeout: 15_000 });
    fireEvent.click(container.querySelector('.nav-item[data-screen="settings"]')!);
    await act(async () => void fireEvent.change(screen.getByLabelText("Language"), { target: { value: "pt-BR" } }));
    fireEvent.click(container.querySelector('.nav-item[data-screen="duplicates"]')!);
    expect(shownScreen(container)).toEqual(["duplicates"]);
    expect(screen.getByText("2 grupo(s) de fotos parecidas")).toBeInTheDocument();
    expect(container.querySelectorAll(".similar-group")).toHaveLength(2);
  });

  it.each([
    ["Ctrl+,", { ctrlKey: true }, "settings"],
    ["Cmd+,", { metaKey: true }, "settings"],
    ["a plain comma", {}, "dashboard"],
    ["Ctrl+Shift+,", { ctrlKey: true, shiftKey: true }, "dashboard"],
    ["Ctrl+Alt+,", { ctrlKey: true, altKey: true }, "dashboard"],
  ])("%s from anywhere in the page shows %s", async (_name, modifiers, shown) => {
    const { container } = renderShell("");
    const target = document.createElement("input");
    container.appendChild(target);
    await act(async () => void fireEvent.keyDown(target, { key: ",", ...modifiers }));
    expect(shownScreen(container)).toEqual([shown]);
    expect(window.location.hash).toBe(`#${shown}`);
  });

  it("goes to diagnostics from the help card and stays there", async () => {
    const { container } = renderShell("#settings");
    fireEvent.click(screen.getByRole("button", { name: "Open Diagnostics" }));
    expect(shownScreen(container)).toEqual(["doctor"]);
    expect(window.location.hash).toBe("#doctor");
  });
});

describe("start-up work", () => {
  it("sends the menu-bar texts and keep-in-menu-bar, and again after changes", async () => {
    renderShell("#settings");
    await act(async () => {});
    expect(api.setTrayLabels).toHaveBeenCalledTimes(1);
    expect(vi.mocked(api.setTrayLabels).mock.calls[0][0].quit).toBe("Quit");
    expect(api.setKeepInMenuBar).toHaveBeenLastCalledWith(false);

    fireEvent.change(screen.getByLabelText("Language"), { target: { value: "pt-BR" } });
    await act(async () => {});
    expect(vi.mocked(api.setTrayLabels).mock.calls.at(-1)![0].quit).toBe("Sair");
    // The shell itself renders again in the new language.
    expect(screen.getByRole("button", { name: "Ajustes" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("switch", { name: /Manter na barra de menus/ }));
    await act(async () => {});
    expect(api.setKeepInMenuBar).toHaveBeenLastCalledWith(true);
  });

  it("applies the appearance and goes back to dark on restore defaults", async () => {
    localStorage.setItem("nimbra.settings.v1", JSON.stringify({ appearance: "light", keepInMenuBar: true }));
    renderShell("#settings");
    await act(async () => {});
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(api.setKeepInMenuBar).toHaveBeenLastCalledWith(true);

    fireEvent.click(screen.getByRole("button", { name: "Restore defaults" }));
    await act(async () => {});
    expect(document.documentElement.dataset.theme).toBe("dark");
    expect(api.setKeepInMenuBar).toHaveBeenLastCalledWith(false);
    expect(screen.getByRole("button", { name: "Settings" })).toBeInTheDocument();
  });

  it("swallows failures of the background calls", async () => {
    vi.mocked(api.setTrayLabels).mockRejectedValue("no tray");
    vi.mocked(api.setKeepInMenuBar).mockRejectedValue("no host");
    const { container } = renderShell("");
    await act(async () => {});
    expect(container.querySelector(".shell")).toBeInTheDocument();
    expect(container.querySelector(".note.error")).toBeNull();
    expect(takeSmartScanRequest()).toBe(false);
  });

  it("shows the browser-mode warning in the sidebar foot", () => {
    renderShell("");
    expect(screen.getByText(/Browser mode/)).toBeInTheDocument();
  });
});
