import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api } from "../../api";
import { setLocale } from "../../i18n";
import { SettingsProvider } from "../../settings/settings";
import { SettingsScreen } from "./SettingsScreen";

function renderScreen(stored?: object) {
  if (stored) localStorage.setItem("nimbra.settings.v1", JSON.stringify(stored));
  return render(
    <SettingsProvider>
      <SettingsScreen go={() => {}} />
    </SettingsProvider>,
  );
}
const settle = () => act(async () => {});
const stored = () => JSON.parse(localStorage.getItem("nimbra.settings.v1")!);

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "launchAtLoginStatus").mockResolvedValue(false);
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
  vi.spyOn(api, "setWhitelist").mockResolvedValue(undefined);
});
afterEach(() => setLocale("pt-BR"));

describe("settings screen", () => {
  it("shows the notification switch off and unusable while the reminder is off, as before once back on", async () => {
    renderScreen({ reminderDays: 0, reminderNotify: true });
    await settle();
    const notify = () => screen.getByRole("switch", { name: /Remind me with a notification/ });
    expect(notify()).toHaveAttribute("aria-checked", "false");
    expect(notify()).toBeDisabled();

    fireEvent.change(screen.getByLabelText("Cleanup reminder"), { target: { value: "14" } });
    expect(notify()).toHaveAttribute("aria-checked", "true");
    expect(notify()).toBeEnabled();
    expect(stored()).toMatchObject({ reminderDays: 14, reminderNotify: true });
  });

  it("stores the refresh period and the appearance as chosen", async () => {
    renderScreen();
    await settle();
    fireEvent.change(screen.getByLabelText("Refresh every"), { target: { value: "10" } });
    fireEvent.click(screen.getByRole("radio", { name: "Light" }));
    expect(stored()).toMatchObject({ statusRefreshSecs: 10, appearance: "light" });
    expect(screen.getByRole("radio", { name: "Light" })).toHaveAttribute("aria-checked", "true");
  });

  it("keeps launch at login off and shows the host's text when switching it on fails", async () => {
    vi.spyOn(api, "setLaunchAtLogin").mockRejectedValue("app path doesn't exist: /x");
    renderScreen();
    const login = screen.getByRole("switch", { name: /Open at login/ });
    expect(login).toBeDisabled();
    await settle();
    expect(login).toBeEnabled();
    fireEvent.click(login);
    await settle();
    expect(login).toHaveAttribute("aria-checked", "false");
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't change it: app path doesn't exist: /x");
  });

  // The host answers a failure as the system's plain text: the card words its kind, told by
  // its "(os error N)", in the language shown, the system's own words only on hover.
  it.each([
    ["en", "Couldn't change it: part of its path is not a folder", "Details: Not a directory (os error 20)"],
    ["pt-BR", "Não deu para mudar: parte do caminho não é uma pasta", "Detalhes: Not a directory (os error 20)"],
  ] as const)("words a failure of launch at login from its kind, in %s", async (locale, text, details) => {
    vi.spyOn(api, "setLaunchAtLogin").mockRejectedValue("Not a directory (os error 20)");
    const view = renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("switch", { name: /Open at login/ }));
    await settle();
    act(() => setLocale(locale));
    view.rerender(
      <SettingsProvider>
        <SettingsScreen go={() => {}} />
      </SettingsProvider>,
    );
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent(text);
    expect(alert).not.toHaveTextContent("os error");
    expect(alert).toHaveAttribute("title", details);
  });

  // A link where the login item goes is refused by name: the card words the refusal in the
  // language shown, never the engine's Portuguese, and the switch stays off.
  it.each([
    ["en", "Couldn't change it: /h/Library/LaunchAgents/Nimbra Pro.plist is a link to another file: Nimbra does not write through it"],
    ["pt-BR", "Não deu para mudar: /h/Library/LaunchAgents/Nimbra Pro.plist é um link para outro arquivo: o Nimbra não escreve através dele"],
  ] as const)("words the refusal of a link where the login item goes, in %s", async (locale, text) => {
    const path = "/h/Library/LaunchAgents/Nimbra Pro.plist";
    vi.spyOn(api, "setLaunchAtLogin").mockRejectedValue({
      code: "login_item_link",
      message: `${path} é um link para outro arquivo: nada é escrito através dele; nada foi mudado`,
      params: { path },
    });
    act(() => setLocale(locale));
    renderScreen();
    await settle();
    const login = screen.getByRole("switch", { name: locale === "en" ? /Open at login/ : /Abrir ao iniciar o Mac/ });
    fireEvent.click(login);
    await settle();
    expect(login).toHaveAttribute("aria-checked", "false");
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent(text);
    if (locale === "en") expect(alert).not.toHaveTextContent("nada");
  });

  // A state that could not be read is no "off": the card says so in the language shown,
  // keeps the switch still, and asks again on request.
  it.each([
    ["en", "Couldn't read whether Nimbra opens at login: macOS did not allow it (no permission)", "Try again", "Details: Permission denied (os error 13)"],
    ["pt-BR", "Não deu para ler se o Nimbra abre ao iniciar o Mac: o macOS não permitiu (sem permissão)", "Tentar de novo", "Detalhes: Permission denied (os error 13)"],
  ] as const)("%s: says when launch at login could not be read", async (locale, text, retry, details) => {
    setLocale(locale);
    const status = vi.spyOn(api, "launchAtLoginStatus").mockRejectedValueOnce("Permission denied (os error 13)").mockResolvedValueOnce(true);
    renderScreen();
    await settle();
    const login = screen.getByRole("switch", { name: locale === "en" ? /Open at login/ : /Abrir ao iniciar o Mac/ });
    const note = screen.getByTestId("login-unread");
    expect(note).toHaveTextContent(text);
    expect(note).not.toHaveTextContent("os error");
    expect(note).toHaveAttribute("title", details);
    expect(login).toBeDisabled();
    fireEvent.click(within(note).getByRole("button", { name: retry }));
    await settle();
    expect(status).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId("login-unread")).toBeNull();
    expect(login).toBeEnabled();
    expect(login).toHaveAttribute("aria-checked", "true");
  });

  it("locks the whitelist after a failed load and unlocks it on retry", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.mocked(api.getWhitelist)
      .mockRejectedValueOnce({ code: "io", message: "x", params: { detail: "denied" } })
      .mockResolvedValueOnce({ excluded_target_ids: ["npm_cache"], excluded_rel_paths: [] });
    renderScreen();
    await settle();
    const paths = screen.getByRole("textbox", { name: "Paths" });
    expect(paths).toBeDisabled();
    const note = screen.getByRole("alert");
    expect(note).toHaveTextContent("Couldn't read the never-clean list: Read/write error: denied.");

    fireEvent.click(within(note).getByRole("button", { name: "Try again" }));
    await settle();
    expect(paths).toBeEnabled();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("npm_cache")).toBeInTheDocument();
    expect(api.setWhitelist).not.toHaveBeenCalled();
  });

  // The system's own words of a failed load are on hover, in either language.
  it.each([
    ["en", "Couldn't read the never-clean list: Read/write error: the system refused", "Details: Input/output error (os error 5)"],
    ["pt-BR", "Read/write", "Detalhes: Input/output error (os error 5)"],
  ] as const)("gives the load error's details on hover (%s)", async (locale, text, hover) => {
    setLocale(locale);
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.mocked(api.getWhitelist).mockRejectedValue({
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    });
    renderScreen();
    await settle();
    const note = screen.getByTestId("wl-load-error");
    if (locale === "en") expect(note).toHaveTextContent(text);
    else expect(note).not.toHaveTextContent(text);
    expect(note).toHaveAttribute("title", hover);
  });

  it("adds with Enter, trims, keeps a duplicate in the input and shows a failed save", async () => {
    renderScreen();
    await settle();
    const paths = screen.getByRole("textbox", { name: "Paths" }) as HTMLInputElement;
    fireEvent.change(paths, { target: { value: "  Documents/Keep " } });
    fireEvent.keyDown(paths, { key: "Enter" });
    await settle();
    expect(paths.value).toBe("");
    expect(api.setWhitelist).toHaveBeenLastCalledWith({
      excluded_target_ids: [],
      excluded_rel_paths: ["Documents/Keep"],
    });

    fireEvent.change(paths, { target: { value: "Documents/Keep" } });
    fireEvent.keyDown(paths, { key: "Enter" });
    expect(paths.value).toBe("Documents/Keep");
    expect(api.setWhitelist).toHaveBeenCalledTimes(1);

    vi.mocked(api.setWhitelist).mockRejectedValueOnce({ code: "io", message: "x", params: { detail: "read-only" } });
    fireEvent.click(screen.getByRole("button", { name: "Remove: Documents/Keep" }));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't save the never-clean list: Read/write error: read-only");
    expect(screen.queryByText("Documents/Keep", { selector: "code" })).toBeNull();
  });

  it("shows the manual check's outcome", async () => {
    vi.spyOn(api, "appUpdateCheck").mockResolvedValue(null);
    renderScreen();
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    await settle();
    expect(screen.getByText("You have the latest version.")).toBeInTheDocument();
  });

  // The line is the same whatever failed; the back end's own text is on hover only.
  it.each([
    ["en", "Download request failed with status: 503", "Couldn't check right now. Check your connection and try again."],
    ["pt-BR", "Command app_update_check not found", "Não deu para verificar agora. Confira a internet e tente de novo."],
  ] as const)("%s: a failed manual check says what to do, its text on hover", async (locale, reason, line) => {
    setLocale(locale);
    vi.spyOn(api, "appUpdateCheck").mockRejectedValue(reason);
    renderScreen();
    fireEvent.click(screen.getByRole("button", { name: locale === "en" ? "Check now" : "Procurar agora" }));
    await settle();
    const status = screen.getByRole("status");
    expect(status.textContent).toBe(line);
    expect(status).toHaveAttribute("title", reason);
  });
});
