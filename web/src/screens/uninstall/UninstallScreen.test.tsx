import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api, withRejectedErrors } from "../../api";
import type { InstalledApp, UninstallReport } from "../../api/types";
import { setLocale } from "../../i18n";
import { appsStore, orphansStore } from "../../lib";
import { reasonText } from "../../lib/failureReason";
import { SettingsProvider } from "../../settings/settings";
import { UninstallScreen } from "./UninstallScreen";

const askOnce = vi.fn<(user: string, system: string) => Promise<string>>();
vi.mock("../../assistant/clients", () => ({ askOnce: (user: string, system: string) => askOnce(user, system) }));

const notes: InstalledApp = {
  name: "Notes",
  bundle_id: "com.acme.Notes",
  version: "3.0",
  path: "/Applications/Notes.app",
  size_bytes: 5_000_000,
  protected: false,
  icon_base64: null,
};
const calc: InstalledApp = { ...notes, name: "Calc", bundle_id: "com.apple.Calc", path: "/Applications/Calc.app", protected: true };

function planOf(extra: Partial<UninstallReport> = {}): UninstallReport {
  const items = [
    { path: notes.path, kind: "Aplicativo", size_bytes: 4_000_000, default_selected: true },
    { path: "/h/Library/Caches/com.acme.Notes", kind: "Cache", size_bytes: 1_000_000, default_selected: true },
    { path: "/h/Library/Preferences/com.acme.Notes.plist", kind: "Preferências", size_bytes: 1_000, default_selected: true },
    { path: "/h/Library/Group Containers/group.com.acme", kind: "Group Container (pode ser compartilhado)", size_bytes: 2_000, default_selected: false },
  ];
  return {
    dry_run: true,
    keep_app: false,
    app_running: false,
    app: notes,
    items,
    total_bytes: 5_003_000,
    trashed: [],
    errors: [],
    extras: {
      in_dock: false,
      dock_unreadable: null,
      system_launch_items: ["/Library/LaunchDaemons/com.acme.Notes.helper.plist"],
      personal_data: [{ kind: "documents", path: "/h/Library/Containers/com.acme.Notes/Data/Documents", size_bytes: 10 }],
      vendor_uninstaller: null,
      security_software: false,
    },
    dock_removed: false,
    login_item_removed: false,
    ...extra,
  };
}

const settle = () => act(async () => {});
const renderScreenElement = () => (
  <SettingsProvider>
    <UninstallScreen />
  </SettingsProvider>
);
function renderScreen(settings: object = {}) {
  localStorage.setItem("nimbra.settings.v1", JSON.stringify(settings));
  return render(renderScreenElement());
}
const row = (name: string) => screen.getByText(name).closest("li")!;
const checkbox = (path: string) => screen.getByRole("checkbox", { name: path });
// Opens Notes and moves its two ticked items at once (no confirmation asked).
async function uninstallNotesAtOnce() {
  renderScreen({ confirmBeforeDelete: false });
  await settle();
  fireEvent.click(row("Notes"));
  await settle();
  fireEvent.click(screen.getByRole("button", { name: "Move 2 item(s) to the Trash" }));
  await settle();
}

beforeEach(() => {
  setLocale("en");
  sessionStorage.clear();
  appsStore.invalidate();
  orphansStore.getState().reset();
  vi.spyOn(api, "listApps").mockResolvedValue([calc, notes]);
  askOnce.mockReset();
  vi.spyOn(api, "assistantKeyStatus").mockResolvedValue(true);
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("applications tab", () => {
  // The list kept from an earlier visit (within its few minutes) is no reading of now: the
  // tab reads again each time it is shown, and what it draws follows that reading.
  it("reads the list again when shown, and draws the latest reading over the kept one", async () => {
    await appsStore.loadApps(true);
    expect(appsStore.getState().apps).toHaveLength(2);
    vi.mocked(api.listApps).mockResolvedValue([{ ...notes, name: "Applications", path: "/Applications", folder_unread: true, size_bytes: 0 }]);
    renderScreen();
    await settle();
    await settle();
    expect(api.listApps).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("apps-folder-unread")).toHaveTextContent("/Applications");
    expect(screen.queryByText("Notes")).toBeNull();
    expect(within(screen.getByTestId("apps-folder-unread")).getByRole("button", { name: "Try again" })).toBeEnabled();
  });

  it("ends its wait when the list cannot be read and says what failed, once", async () => {
    vi.mocked(api.listApps).mockRejectedValue({
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    });
    const { container } = renderScreen();
    await settle();
    expect(screen.getByTestId("load-failed")).toHaveTextContent("Could not read the installed apps: Read/write error: the system refused");
    expect(screen.getByTestId("load-failed")).toHaveAttribute("title", "Details: Input/output error (os error 5)");
    expect(screen.queryByText("Loading…")).toBeNull();
    expect(container.querySelector(".apps-col .spinner")).toBeNull();
    expect(screen.getAllByText(/the system refused/)).toHaveLength(1);
  });

  it("shows the protected note for a protected application and calls nothing", async () => {
    const preview = vi.spyOn(api, "uninstallApp");
    renderScreen();
    await settle();
    fireEvent.click(row("Calc"));
    await settle();
    expect(screen.getAllByText(/protected: Nimbra never removes macOS apps/).length).toBeGreaterThan(0);
    expect(preview).not.toHaveBeenCalled();
  });

  it("tells an application whose information was not read from one without an identifier", async () => {
    const quiet: InstalledApp = { ...notes, name: "Quiet", bundle_id: null, version: null, path: "/Applications/Quiet.app", bundle_unread: true };
    const bare: InstalledApp = { ...notes, name: "Bare", bundle_id: null, version: null, path: "/Applications/Bare.app" };
    vi.spyOn(api, "listApps").mockResolvedValue([bare, quiet]);
    const refusal = { code: "not_read", params: { path: quiet.path, reason_kind: "not_read" }, message: "x" };
    const preview = vi.spyOn(api, "uninstallApp").mockRejectedValue(refusal);
    renderScreen();
    await settle();
    expect(within(row("Quiet")).getByTestId("bundle-unread")).toHaveTextContent("its information (Info.plist) could not be read");
    expect(within(row("Bare")).getByText("no identifier")).toBeInTheDocument();
    expect(within(row("Bare")).queryByTestId("bundle-unread")).toBeNull();
    // The engine decides on its own reading: the refusal is worded, and no plan is shown.
    fireEvent.click(row("Quiet"));
    await settle();
    expect(preview).toHaveBeenCalledWith(quiet.path, true);
    expect(
      screen.getByText("Could not read what this app would leave behind: /Applications/Quiet.app could not be read, so nothing that depends on it was touched"),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Move .* to the Trash/ })).toBeNull();
  });

  it("names what the plan left out because other applications were not read", async () => {
    const helper = "/h/Library/Caches/com.acme.Notes.sync";
    vi.spyOn(api, "uninstallApp").mockResolvedValue(
      planOf({ left_out: [helper], apps_not_read: ["/Applications/Quiet.app", "/Applications/Other.app"] }),
    );
    renderScreen();
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    const note = screen.getByTestId("left-out-not-read");
    expect(note).toHaveTextContent("1 item(s) named after this app's helpers were left out: 2 app(s) could not be read (such as /Applications/Quiet.app)");
    expect(within(note).getByTitle(helper)).toBeInTheDocument();
    expect(screen.queryByRole("checkbox", { name: helper })).toBeNull();
  });

  it("says so when no application was found and when the search matches none", async () => {
    vi.spyOn(api, "listApps").mockResolvedValue([]);
    renderScreen();
    await settle();
    expect(screen.getByText("No apps were found in the Applications folders.")).toBeInTheDocument();

    appsStore.invalidate();
    vi.spyOn(api, "listApps").mockResolvedValue([calc, notes]);
    await act(() => appsStore.loadApps(true));
    expect(screen.queryByText("No apps were found in the Applications folders.")).toBeNull();
    fireEvent.change(screen.getByPlaceholderText("Search by name or identifier"), { target: { value: " zzz " } });
    expect(screen.getByText("No app matches “zzz”.")).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("Search by name or identifier"), { target: { value: "note" } });
    expect(screen.queryByText(/No app matches/)).toBeNull();
  });

  it("says which Applications folder could not be read, never that there are no apps", async () => {
    vi.spyOn(api, "listApps").mockRejectedValue({
      code: "not_read",
      message: "não foi possível ler /Users/u/Applications",
      params: { path: "/Users/u/Applications", reason_kind: "not_read" },
    });
    renderScreen();
    await settle();
    expect(screen.queryByText("No apps were found in the Applications folders.")).toBeNull();
    const note = screen.getAllByRole("alert").find((n) => n.textContent?.includes("/Users/u/Applications"));
    expect(note).toHaveTextContent(
      "The apps in /Users/u/Applications could not be read, so none are listed. If it is on a disk, connect the disk",
    );
  });

  // The home folder's Applications on a disk not connected: what /Applications holds is
  // listed, and the folder is named, never counted as an app nor as "no apps".
  const unreadFolder: InstalledApp = {
    ...notes,
    name: "Applications",
    bundle_id: null,
    version: null,
    path: "/Users/u/Applications",
    size_bytes: 0,
    bundle_unread: true,
    folder_unread: true,
  };
  it.each([
    ["en", [calc, notes, unreadFolder], "Apps (2)", "The apps in /Users/u/Applications could not be read, so they are not listed. If it is on a disk, connect the disk", null],
    ["pt-BR", [unreadFolder], "Apps (0)", "Não foi possível ler os apps em /Users/u/Applications, então eles não aparecem na lista.", "Nenhum app foi encontrado nas pastas de Aplicativos que puderam ser lidas."],
  ] as const)("%s: lists what was read and names the Applications folder that was not", async (locale, list, title, note, none) => {
    setLocale(locale);
    vi.spyOn(api, "listApps").mockResolvedValue([...list]);
    renderScreen();
    await settle();
    expect(screen.getByTestId("apps-folder-unread")).toHaveTextContent(note);
    expect(screen.getByText(title)).toBeInTheDocument();
    expect(screen.queryByText("Applications", { selector: ".app-name" })).toBeNull();
    if (none) expect(screen.getByText(none)).toBeInTheDocument();
    else expect(row("Notes")).toBeInTheDocument();
  });

  // Opening the screen again reads nothing (it stays mounted, the list is kept for minutes):
  // the note offers to read again itself, and gives no advice that would not.
  it.each([
    ["en", "Try again", /open Uninstall again/],
    ["pt-BR", "Tentar de novo", /abra Desinstalar de novo/],
  ] as const)("%s: an Applications folder that could not be read is read again from its note", async (locale, retry, never) => {
    setLocale(locale);
    const list = vi.spyOn(api, "listApps").mockResolvedValue([calc, notes, unreadFolder]);
    renderScreen();
    await settle();
    const note = screen.getByTestId("apps-folder-unread");
    expect(note).not.toHaveTextContent(never);
    list.mockResolvedValue([calc, notes, { ...notes, name: "Mine", path: "/Users/u/Applications/Mine.app" }]);
    fireEvent.click(within(note).getByRole("button", { name: retry }));
    await settle();
    expect(list).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId("apps-folder-unread")).toBeNull();
    expect(row("Mine")).toBeInTheDocument();
  });

  it.each([
    ["en", "Try again", /open Uninstall again/],
    ["pt-BR", "Tentar de novo", /abra Desinstalar de novo/],
  ] as const)("%s: an Applications folder that could not be read, with nothing listed, is read again from its note", async (locale, retry, never) => {
    setLocale(locale);
    const list = vi.spyOn(api, "listApps").mockRejectedValue({
      code: "not_read",
      message: "não foi possível ler /Applications",
      params: { path: "/Applications", reason_kind: "not_read" },
    });
    renderScreen();
    await settle();
    const note = screen.getByTestId("load-failed");
    expect(note).toHaveTextContent("/Applications");
    expect(note).not.toHaveTextContent(never);
    list.mockResolvedValue([calc, notes]);
    fireEvent.click(within(note).getByRole("button", { name: retry }));
    await settle();
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(row("Notes")).toBeInTheDocument();
  });

  // The list read, then read again and failed (a refresh the home screen asked for, or the
  // kept list grown old): no app of the earlier list stays on offer, not even while it is
  // read again; the note names the list with the way to read again.
  it.each([
    ["en", "Could not read the installed apps: Read/write error: the system refused", "Try again"],
    ["pt-BR", "Não foi possível ler os apps instalados: Erro de leitura/gravação: o sistema recusou", "Tentar de novo"],
  ] as const)("%s: a list that fails after one that worked lists none of the earlier apps", async (locale, said, retry) => {
    setLocale(locale);
    renderScreen();
    await settle();
    expect(row("Notes")).toBeInTheDocument();
    vi.mocked(api.listApps).mockRejectedValue({
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    });
    await act(() => appsStore.loadApps(true));
    const note = screen.getByTestId("load-failed");
    expect(note).toHaveTextContent(said);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(screen.queryByText("Notes")).toBeNull();
    expect(document.querySelector(".apps-list")).toBeNull();

    let answer: (apps: InstalledApp[]) => void = () => {};
    vi.mocked(api.listApps).mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    fireEvent.click(within(note).getByRole("button", { name: retry }));
    await settle();
    expect(screen.queryByText("Notes")).toBeNull();
    await act(async () => answer([calc, notes]));
    await settle();
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(row("Notes")).toBeInTheDocument();
  });

  it("ticks only safe defaults; unticking the bundle blocks uninstall but not reset", async () => {
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf());
    renderScreen();
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    expect(api.uninstallApp).toHaveBeenCalledWith(notes.path, true);
    expect(checkbox(notes.path)).toBeChecked();
    expect(checkbox("/h/Library/Caches/com.acme.Notes")).toBeChecked();
    expect(checkbox("/h/Library/Preferences/com.acme.Notes.plist")).not.toBeChecked();
    expect(checkbox("/h/Library/Group Containers/group.com.acme")).not.toBeChecked();
    expect(screen.getByText("App")).toBeInTheDocument();
    expect(screen.getByText("Group Container (may be shared)")).toBeInTheDocument();

    const uninstall = screen.getByRole("button", { name: "Move 2 item(s) to the Trash" });
    expect(uninstall).toBeEnabled();
    fireEvent.click(checkbox(notes.path));
    expect(screen.getByRole("button", { name: /Move 1 item\(s\) to the Trash/ })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Reset app" })).toBeEnabled();
  });

  it("says when the Dock could not be read, in both languages", async () => {
    const plan = planOf();
    plan.extras.dock_unreadable = { kind: "timed_out", tool: "defaults" };
    vi.spyOn(api, "uninstallApp").mockResolvedValue(plan);
    const view = renderScreen();
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    expect(screen.getByTestId("dock-unreadable")).toHaveTextContent(
      "Couldn't read the Dock: defaults gave no answer in time. We can't tell whether the app has a tile there",
    );
    expect(screen.queryByRole("checkbox", { name: "Remove from the Dock" })).toBeNull();
    act(() => setLocale("pt-BR"));
    view.rerender(
      <SettingsProvider>
        <UninstallScreen />
      </SettingsProvider>,
    );
    expect(screen.getByTestId("dock-unreadable")).toHaveTextContent("Não deu para ler o Dock: defaults");
    act(() => setLocale("en"));
  });

  // A Documents folder that could not be listed keeps the warning, says why and what to do.
  it.each([
    ["en", "Documents inside the app could not be read: part of its path is not a folder. They may hold your data", "connect the disk"],
    ["pt-BR", "Não foi possível ler os documentos dentro do app: parte do caminho não é uma pasta.", "conecte o disco"],
  ] as const)("warns of personal data that could not be read, in %s", async (locale, text, hint) => {
    setLocale(locale);
    const plan = planOf();
    plan.extras.personal_data = [
      { kind: "documents", path: "/h/Library/Containers/com.acme.Notes/Data/Documents", size_bytes: 0, unread: { kind: "not_a_folder" } },
    ];
    vi.spyOn(api, "uninstallApp").mockResolvedValue(plan);
    renderScreen();
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    const item = screen.getByTestId("personal-unread");
    expect(item).toHaveTextContent(text);
    expect(item.closest(".note")).toHaveTextContent(hint);
    setLocale("en");
  });

  it("shows extras paths as text, never as links that cannot work", async () => {
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf());
    const reveal = vi.spyOn(api, "revealInFinder");
    renderScreen();
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    const path = screen.getByText("/Library/LaunchDaemons/com.acme.Notes.helper.plist");
    expect(path.tagName).toBe("CODE");
    expect(screen.getByText("/h/Library/Containers/com.acme.Notes/Data/Documents").tagName).toBe("CODE");
    expect(screen.queryByRole("button", { name: "Show" })).toBeNull();
    expect(reveal).not.toHaveBeenCalled();
  });

  it("after an undo drops the uninstall's report and reads the application's plan again", async () => {
    const plan = vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf());
    vi.spyOn(api, "uninstallAppWithOptions").mockResolvedValue({ ...planOf(), dry_run: false, trashed: ["/h/Library/Preferences/com.acme.Notes.plist"] });
    await uninstallNotesAtOnce();
    expect(screen.getByTestId("uninstall-result")).toHaveTextContent("1 item(s) went to the Trash");
    plan.mockClear();
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    await settle();
    expect(screen.queryByTestId("uninstall-result")).toBeNull();
    expect(plan).toHaveBeenCalledWith(notes.path, true);
    expect(screen.getByRole("button", { name: "Move 2 item(s) to the Trash" })).toBeEnabled();
  });

  it("resets after confirming: keep app, bundle skipped, no Dock or login removal", async () => {
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf({ extras: { ...planOf().extras, in_dock: true } }));
    const run = vi.spyOn(api, "uninstallAppWithOptions").mockResolvedValue({ ...planOf(), dry_run: false, trashed: ["/h/Library/Caches/com.acme.Notes"] });
    renderScreen({ confirmBeforeDelete: true });
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "Remove from login items" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset app" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("Reset Notes?")).toBeInTheDocument();
    expect(within(dialog).getByText(/^1 item\(s\)/)).toBeInTheDocument(); // the cache only: no bundle
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(run).toHaveBeenCalledWith(
      notes.path,
      false,
      ["/h/Library/Preferences/com.acme.Notes.plist", "/h/Library/Group Containers/group.com.acme", notes.path],
      true,
      false,
      false,
    );
    expect(screen.getByText(/^1 item\(s\) went to the Trash \(5(\.0)? MB\)\.$/)).toBeInTheDocument();
  });

  it("uninstalls at once without confirmation and asks no Dock removal when the app is not in the Dock", async () => {
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf());
    const run = vi.spyOn(api, "uninstallAppWithOptions").mockRejectedValue({ code: "io", params: { detail: "x" }, message: "erro" });
    renderScreen({ confirmBeforeDelete: false });
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    expect(screen.queryByRole("checkbox", { name: "Remove from the Dock" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Move 2 item(s) to the Trash" }));
    await settle();
    expect(run).toHaveBeenCalledWith(
      notes.path,
      false,
      ["/h/Library/Preferences/com.acme.Notes.plist", "/h/Library/Group Containers/group.com.acme"],
      false,
      false,
      false,
    );
    // Nothing went: said so, in the error style, with the reason.
    expect(screen.getByText("Nothing went to the Trash.").closest(".note")).toHaveClass("error");
  });

  it("says the app left the Dock and, beside it, that the Dock could not be restarted, in both languages", async () => {
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf({ extras: { ...planOf().extras, in_dock: true } }));
    const moved = [notes.path, "/h/Library/Caches/com.acme.Notes"];
    vi.spyOn(api, "uninstallAppWithOptions").mockResolvedValue(
      planOf({ dry_run: false, trashed: moved, dock_removed: true, dock_restart_failed: { kind: "tool_failed", tool: "pgrep" } }),
    );
    const view = renderScreen({ confirmBeforeDelete: false });
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    expect(screen.getByRole("checkbox", { name: "Remove from the Dock" })).toBeChecked();
    fireEvent.click(screen.getByRole("button", { name: "Move 2 item(s) to the Trash" }));
    await settle();
    expect(api.uninstallAppWithOptions).toHaveBeenCalledWith(notes.path, false, expect.any(Array), false, true, false);
    const result = () => screen.getByTestId("uninstall-result");
    expect(result()).not.toHaveClass("error");
    expect(within(result()).getByText("Removed from the Dock.")).toBeInTheDocument();
    expect(within(result()).getByTestId("dock-not-restarted")).toHaveTextContent(
      `The Dock wasn't restarted: ${reasonText("tool_failed", "pgrep")}. The app's icon goes away the next time the Dock starts, for example when you log in again.`,
    );
    act(() => setLocale("pt-BR"));
    view.rerender(
      <SettingsProvider>
        <UninstallScreen />
      </SettingsProvider>,
    );
    expect(within(result()).getByText("Removido do Dock.")).toBeInTheDocument();
    expect(within(result()).getByTestId("dock-not-restarted")).toHaveTextContent(
      `O Dock não foi reiniciado: ${reasonText("tool_failed", "pgrep")}. O ícone do app some na próxima vez que o Dock abrir, por exemplo quando você entrar de novo na sua conta.`,
    );
    act(() => setLocale("en"));
  });

  it("says the other ticked items stayed because the application could not move", async () => {
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf());
    // The run's plan holds only what was ticked; it stops at the bundle.
    const ticked = planOf().items.slice(0, 2);
    vi.spyOn(api, "uninstallAppWithOptions").mockResolvedValue(
      planOf({ dry_run: false, items: ticked, trashed: [], errors: [`${notes.path}: Operation not permitted`] }),
    );
    await uninstallNotesAtOnce();
    const result = screen.getByTestId("uninstall-result");
    expect(result).toHaveClass("error");
    const left = within(result).getByTestId("uninstall-left");
    expect(left).toHaveTextContent("The other 1 ticked item(s) were left where they were, because the app could not move:");
    expect([...left.querySelectorAll(".path-text")].map((p) => p.getAttribute("title"))).toEqual(["/h/Library/Caches/com.acme.Notes"]);
  });

  it("dates the header by the latest reload of the page's lists", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(new Date("2026-01-01T10:00:00Z"));
      vi.spyOn(api, "findOrphans").mockResolvedValue([]);
      renderScreen();
      await settle();
      expect(screen.getByText("Updated just now")).toBeInTheDocument();
      vi.setSystemTime(new Date("2026-01-01T10:10:00Z"));
      fireEvent.click(screen.getByRole("tab", { name: "Leftovers of removed apps" }));
      await settle();
      await act(() => orphansStore.getState().reload());
      expect(screen.getByText("Updated just now")).toBeInTheDocument();
      expect(screen.queryByText(/Updated 10 min ago/)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("opens the tab named in session storage once and removes the key", async () => {
    sessionStorage.setItem("nimbra.uninstallTab", "updates");
    renderScreen();
    await settle();
    expect(screen.getByRole("tab", { name: "Updates" })).toHaveAttribute("aria-selected", "true");
    expect(sessionStorage.getItem("nimbra.uninstallTab")).toBeNull();
  });
});

describe("inline assistant", () => {
  const bar = () => screen.getAllByRole("region", { name: "Assistant" })[0];
  const report = { ...planOf(), dry_run: false, trashed: [notes.path, "/h/Library/Caches/com.acme.Notes"] };

  it("chooses the application the card names and uninstalls it only through the confirmation, even with confirmations off", async () => {
    const preview = vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf());
    const runIt = vi.spyOn(api, "uninstallAppWithOptions").mockResolvedValue(report);
    askOnce.mockResolvedValue(`{"summary":"Notes is large and unused.","paths":["${notes.path}"]}`);
    renderScreen({ confirmBeforeDelete: false });
    await settle();
    fireEvent.change(screen.getByPlaceholderText(/Search/), { target: { value: "no" } });
    fireEvent.click(screen.getByRole("button", { name: "Select safe items" }));
    await settle();
    // The pack lists what the search shows.
    expect(askOnce.mock.calls[0][1]).toContain(`path=${notes.path}`);
    expect(askOnce.mock.calls[0][1]).not.toContain("Calc.app");
    expect(preview).toHaveBeenCalledWith(notes.path, true);
    expect(document.querySelector(".app-row.selected")).toHaveTextContent("Notes");

    fireEvent.click(within(bar()).getByRole("button", { name: "Uninstall…" }));
    await settle();
    // Choosing it again keeps the plan loaded: no second dry run.
    expect(preview).toHaveBeenCalledTimes(1);
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("Uninstall Notes?")).toBeInTheDocument();
    expect(runIt).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(runIt).toHaveBeenCalledWith(notes.path, false, ["/h/Library/Preferences/com.acme.Notes.plist", "/h/Library/Group Containers/group.com.acme"], false, false, false);
  });

  it.each([
    ["nothing is chosen", "{\"summary\":\"Nothing stands out.\"}", () => undefined],
    ["the plan is still loading", `{"summary":"Notes.","paths":["${notes.path}"]}`, () => vi.spyOn(api, "uninstallApp").mockReturnValue(new Promise(() => undefined))],
    ["the application is protected", `{"summary":"Calc.","paths":["${calc.path}"]}`, () => undefined],
    ["the application is running", `{"summary":"Notes.","paths":["${notes.path}"]}`, () => vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf({ app_running: true }))],
    ["the name is not an application listed", '{"summary":"Gone.","paths":["/Applications/Gone.app"]}', () => undefined],
  ])("opens no dialog when %s", async (_name, reply, arrange) => {
    arrange();
    const runIt = vi.spyOn(api, "uninstallAppWithOptions");
    askOnce.mockResolvedValue(reply);
    renderScreen({ confirmBeforeDelete: false });
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Select safe items" }));
    await settle();
    await settle();
    fireEvent.click(within(bar()).getByRole("button", { name: "Uninstall…" }));
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(within(bar()).getByText("Select something first.")).toBeInTheDocument();
    expect(runIt).not.toHaveBeenCalled();
  });

  it("asks about a leftover group from its link and shows the longer answer on that tab", async () => {
    vi.spyOn(api, "findOrphans").mockResolvedValue([
      {
        bundle_id: "com.gone.Old",
        items: [{ path: "/h/Library/Caches/com.gone.Old", kind: "Cache", size_bytes: 1000, modified_secs: 1 }],
        total_bytes: 1000,
        last_modified_secs: 1,
        recently_used: false,
        may_contain_user_data: false,
      },
    ]);
    const runIt = vi.spyOn(api, "uninstallAppWithOptions");
    const trash = vi.spyOn(api, "trashOrphans");
    askOnce.mockResolvedValueOnce('{"summary":"Cache of an app you removed."}').mockResolvedValueOnce("It comes back if the app returns.");
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Leftovers of removed apps" }));
    await settle();
    expect(screen.queryByRole("button", { name: "What can I remove?" })).toBeNull();
    const group = screen.getByText("com.gone.Old").closest("li")!;
    fireEvent.click(within(group).getByRole("button", { name: "What is this?" }));
    await settle();
    expect(askOnce.mock.calls[0][1]).toContain("Focused item: path=/h/Library/Caches/com.gone.Old");
    const card = within(group).getByRole("region", { name: "Assistant" });
    within(card).getByText("Cache of an app you removed.");
    expect(screen.getByRole("checkbox", { name: "com.gone.Old" })).not.toBeChecked();

    fireEvent.click(within(card).getByRole("button", { name: "Explain more" }));
    await settle();
    expect(screen.getByText("It comes back if the app returns.")).toBeInTheDocument();
    fireEvent.click(within(card).getByRole("button", { name: "Uninstall…" }));
    await settle();
    expect(screen.getByText("Select something first.")).toBeInTheDocument();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(runIt).not.toHaveBeenCalled();
    expect(trash).not.toHaveBeenCalled();
  });
});

describe("leftovers tab", () => {
  // Every application not read is named once, with what to do, in the language shown; the
  // refusal of the chosen application stays on its own tab.
  it.each([
    ["en", "Leftovers of removed apps", "No leftover is offered while the information of these 2 app(s) can't be read", "then press “Scan again”"],
    ["pt-BR", "Sobras de apps removidos", "Nenhuma sobra é oferecida enquanto não dá para ler as informações destes 2 app(s)", "toque em “Analisar de novo”"],
  ] as const)("%s: offers no leftover while installed applications could not be read, and names each once", async (locale, tab, says, todo) => {
    setLocale(locale);
    const quiet: InstalledApp = { ...notes, name: "Quiet", bundle_id: null, version: null, path: "/Applications/Quiet.app", bundle_unread: true };
    const other: InstalledApp = { ...notes, name: "Other", bundle_id: null, version: null, path: "/Applications/Other.app", bundle_unread: true };
    vi.spyOn(api, "listApps").mockResolvedValue([notes, other, quiet]);
    const refusal = { code: "not_read", params: { path: quiet.path, reason_kind: "not_read" }, message: "x" };
    vi.spyOn(api, "findOrphans").mockRejectedValue(refusal);
    vi.spyOn(api, "uninstallApp").mockRejectedValue(refusal);
    renderScreen();
    await settle();
    fireEvent.click(row("Quiet"));
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    await settle();
    const note = screen.getByTestId("orphans-apps-not-read");
    expect(note).toHaveTextContent(says);
    expect(note).toHaveTextContent(todo);
    expect(within(note).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["/Applications/Quiet.app", "/Applications/Other.app"]);
    // Named once on the screen: neither the refusal's own line nor a second note.
    expect(screen.getAllByText("/Applications/Quiet.app")).toHaveLength(1);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(screen.queryByRole("button", { name: locale === "en" ? "Check old ones" : /antigas/ })).toBeNull();
  });

  it("drops the groups read before once a rescan could not be made", async () => {
    const group = {
      bundle_id: "com.gone.Old",
      items: [{ path: "/h/Library/Caches/com.gone.Old", kind: "Cache", size_bytes: 1000, modified_secs: 1 }],
      total_bytes: 1000,
      last_modified_secs: 1,
      recently_used: false,
      may_contain_user_data: false,
    };
    const refusal = { code: "not_read", params: { path: "/Applications/Quiet.app", reason_kind: "not_read" }, message: "x" };
    vi.spyOn(api, "findOrphans").mockResolvedValueOnce([group]).mockRejectedValueOnce(refusal);
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Leftovers of removed apps" }));
    await settle();
    expect(screen.getByText("com.gone.Old")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Scan again" }));
    await settle();
    expect(screen.getByTestId("orphans-apps-not-read")).toHaveTextContent("/Applications/Quiet.app");
    expect(screen.queryByText("com.gone.Old")).toBeNull();
    expect(screen.queryByRole("button", { name: /Move to Trash/ })).toBeNull();
  });

  it("checks old groups and moves them after the confirmation", async () => {
    const groups = [
      {
        bundle_id: "com.gone.Old",
        items: [{ path: "/h/Library/Caches/com.gone.Old", kind: "Cache", size_bytes: 1000, modified_secs: 1 }],
        total_bytes: 1000,
        last_modified_secs: 1,
        recently_used: false,
        may_contain_user_data: false,
      },
      {
        bundle_id: "com.gone.Data",
        items: [{ path: "/h/Library/Application Support/com.gone.Data", kind: "Application Support", size_bytes: 5, modified_secs: 1 }],
        total_bytes: 5,
        last_modified_secs: 1,
        recently_used: false,
        may_contain_user_data: true,
      },
    ];
    vi.spyOn(api, "findOrphans").mockResolvedValue(groups);
    const trash = vi.spyOn(api, "trashOrphans").mockResolvedValue({ dry_run: false, total_bytes: 1000, trashed: ["/h/Library/Caches/com.gone.Old"], errors: [], rejected: [] });
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Leftovers of removed apps" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Check old ones" }));
    expect(screen.getByRole("checkbox", { name: "com.gone.Old" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "com.gone.Data" })).not.toBeChecked();
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("/h/Library/Caches/com.gone.Old")).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(trash).toHaveBeenCalledWith(["/h/Library/Caches/com.gone.Old"], false);
    expect(screen.getByText(/^1(\.0)? kB went to the Trash\.$/i)).toBeInTheDocument();
  });

  // The engine names each leftover's kind in Portuguese: the row says them in the language shown.
  it.each([
    ["en", "Leftovers of removed apps", "Saved state · Preferences"],
    ["pt-BR", "Sobras de apps removidos", "Estado salvo · Preferências"],
  ] as const)("lists a group's kinds in the language shown (%s)", async (locale, tab, kinds) => {
    setLocale(locale);
    vi.spyOn(api, "findOrphans").mockResolvedValue([
      { bundle_id: "com.gone.Old", items: [
        { path: "/h/Library/Saved Application State/com.gone.Old.savedState", kind: "Estado salvo", size_bytes: 10, modified_secs: 1 },
        { path: "/h/Library/Preferences/com.gone.Old.plist", kind: "Preferências", size_bytes: 10, modified_secs: 1 },
      ], total_bytes: 20, last_modified_secs: 1, recently_used: false, may_contain_user_data: false },
    ]);
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    await settle();
    const group = screen.getByRole("checkbox", { name: "com.gone.Old" }).closest("li")!;
    expect(group).toHaveTextContent(kinds);
    if (locale === "en") expect(group).not.toHaveTextContent("Estado salvo");
  });

  it("names each leftover that stayed, with the path and the reason, in the warning style", async () => {
    vi.spyOn(api, "findOrphans").mockResolvedValue([
      { bundle_id: "com.gone.Old", items: [
        { path: "/h/Library/Caches/com.gone.Old", kind: "Caches", size_bytes: 1000, modified_secs: 1 },
        { path: "/h/Library/Logs/com.gone.Old", kind: "Logs", size_bytes: 10, modified_secs: 1 },
      ], total_bytes: 1010, last_modified_secs: 1, recently_used: false, may_contain_user_data: false },
    ]);
    vi.spyOn(api, "trashOrphans").mockResolvedValue({
      dry_run: false,
      total_bytes: 1000,
      trashed: ["/h/Library/Caches/com.gone.Old"],
      errors: ["/h/Library/Logs/com.gone.Old: Operation not permitted (os error 1)"],
      rejected: [],
    });
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Leftovers of removed apps" }));
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "com.gone.Old" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Move to Trash" }));
    await settle();
    const note = screen.getByTestId("orphans-result");
    expect(note).toHaveClass("warn");
    expect(note).not.toHaveClass("info");
    expect(within(note).getByText("/h/Library/Logs/com.gone.Old")).toBeInTheDocument();
    expect(within(note).getByText("Operation not permitted (os error 1)")).toBeInTheDocument();
  });

  // A refusal's text is added at arrival by the call layer; the note words it from its
  // record when shown, so it follows a language switch, listed once.
  it("writes a refused leftover in the language shown after a switch", async () => {
    setLocale("pt-BR");
    vi.spyOn(api, "findOrphans").mockResolvedValue([
      { bundle_id: "com.gone.Old", items: [
        { path: "/h/Library/Caches/com.gone.Old", kind: "Cache", size_bytes: 1000, modified_secs: 1 },
      ], total_bytes: 1000, last_modified_secs: 1, recently_used: false, may_contain_user_data: false },
    ]);
    const record = { code: "belongs_to_installed_app", params: { id: "com.gone.Old", path: "/h/Library/Caches/com.gone.Old" }, message: "com.gone.Old pertence a um app instalado" };
    vi.spyOn(api, "trashOrphans").mockResolvedValue(
      withRejectedErrors({ dry_run: false, total_bytes: 0, trashed: [], errors: [], error_reasons: [], rejected: [record] }),
    );
    const view = renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Sobras de apps removidos" }));
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "com.gone.Old" }));
    fireEvent.click(within(document.querySelector(".action-bar") as HTMLElement).getByRole("button", { name: "Mover para a Lixeira" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Mover para a Lixeira" }));
    await settle();
    expect(screen.getByTestId("orphans-result")).toHaveTextContent("com.gone.Old pertence a um app instalado");
    act(() => setLocale("en"));
    view.rerender(renderScreenElement());
    const note = screen.getByTestId("orphans-result");
    expect(note).toHaveTextContent("/h/Library/Caches/com.gone.Old: com.gone.Old belongs to an installed app");
    expect(note.querySelectorAll("li")).toHaveLength(1);
  });
});

describe("a run where nothing went", () => {
  const WORDS = {
    en: { nothing: "Nothing went to the Trash.", move: "Move 2 item(s) to the Trash", tab: "Leftovers of removed apps", moveLeftovers: "Move to Trash" },
    "pt-BR": { nothing: "Nada foi para a Lixeira.", move: "Mover 2 item(ns) para a Lixeira", tab: "Sobras de apps removidos", moveLeftovers: "Mover para a Lixeira" },
  } as const;
  const LEFTOVER = "/h/Library/Caches/com.gone.Old";
  // language, what stayed in place (none: the run simply moved nothing)
  const cases: ["en" | "pt-BR", string | null][] = [
    ["en", null],
    ["pt-BR", null],
    ["en", "Operation not permitted"],
    ["pt-BR", "Operation not permitted"],
  ];
  // A zero count ("0 item(s) went…", "0 B went…") reads like a result; it is never written.
  const ZERO = /(^|[^\d.,])0 (item|B\b)/;

  it.each(cases)("%s: an uninstall that moved nothing says so plainly (stayed: %s)", async (locale, why) => {
    setLocale(locale);
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf());
    vi.spyOn(api, "uninstallAppWithOptions").mockResolvedValue(
      planOf({ dry_run: false, total_bytes: 0, trashed: [], errors: why ? [`${notes.path}: ${why}`] : [] }),
    );
    renderScreen({ confirmBeforeDelete: false });
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: WORDS[locale].move }));
    await settle();
    const note = screen.getByTestId("uninstall-result");
    expect(note).toHaveTextContent(WORDS[locale].nothing);
    expect(note).not.toHaveTextContent(ZERO);
    expect(note).toHaveClass("error");
    if (why) expect(note).toHaveTextContent(`${notes.path}: ${why}`);
  });

  it.each(cases)("%s: leftovers that moved nothing say so plainly (stayed: %s)", async (locale, why) => {
    setLocale(locale);
    vi.spyOn(api, "findOrphans").mockResolvedValue([
      {
        bundle_id: "com.gone.Old",
        items: [{ path: LEFTOVER, kind: "Cache", size_bytes: 1000, modified_secs: 1 }],
        total_bytes: 1000,
        last_modified_secs: 1,
        recently_used: false,
        may_contain_user_data: false,
      },
    ]);
    vi.spyOn(api, "trashOrphans").mockResolvedValue({ dry_run: false, total_bytes: 0, trashed: [], errors: why ? [`${LEFTOVER}: ${why}`] : [], rejected: [] });
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: WORDS[locale].tab }));
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "com.gone.Old" }));
    fireEvent.click(within(document.querySelector(".action-bar") as HTMLElement).getByRole("button", { name: WORDS[locale].moveLeftovers }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: WORDS[locale].moveLeftovers }));
    await settle();
    const note = screen.getByTestId("orphans-result");
    expect(note).toHaveTextContent(WORDS[locale].nothing);
    expect(note).not.toHaveTextContent(ZERO);
    expect(note).toHaveClass("error");
    if (why) expect(note).toHaveTextContent(`${LEFTOVER}: ${why}`);
  });
});

describe("updates tab", () => {
  it("checks only when asked and copies a cask's command", async () => {
    const check = vi.spyOn(api, "checkAppUpdates").mockResolvedValue({
      updates: [
        { name: "alfred", bundle_id: null, path: "", installed_version: "5.0, 5.1", latest_version: "5.5", source: "homebrew", command: "brew upgrade --cask alfred" },
        { name: "Figma", bundle_id: "com.figma.Desktop", path: "/Applications/Figma.app", installed_version: "1", latest_version: "2", source: "sparkle", command: null },
      ],
      checked: 3,
      failed: 1,
      homebrew_available: true,
    });
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const open = vi.spyOn(api, "openApp").mockResolvedValue(undefined);
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Updates" }));
    expect(check).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await settle();
    expect(screen.getByText("3 app(s) checked · 2 update(s) No answer from 1.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Copy command" }));
    await settle();
    expect(writeText).toHaveBeenCalledWith("brew upgrade --cask alfred");
    expect(screen.getByRole("button", { name: "Copied" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Open app" }));
    expect(open).toHaveBeenCalledWith("/Applications/Figma.app");
    expect(screen.getByRole("button", { name: "Check again" })).toBeEnabled();
  });

  // The opener that failed is named with its failure in the language shown; its own words
  // stay for the hover.
  it.each([
    ["en", "Open app", "Check for updates", "open reported a failure"],
    ["pt-BR", "Abrir app", "Procurar atualizações", "open informou uma falha"],
  ] as const)("says so when the app's opener fails (%s)", async (locale, openLabel, checkLabel, said) => {
    vi.spyOn(api, "checkAppUpdates").mockResolvedValue({
      updates: [{ name: "Figma", bundle_id: "com.figma.Desktop", path: "/Applications/Figma.app", installed_version: "1", latest_version: "2", source: "sparkle", command: null }],
      checked: 1,
      failed: 0,
      homebrew_available: false,
    });
    const detail = "open: exit status: 1 (LSOpenURLsWithRole() failed with error -10810)";
    vi.spyOn(api, "openApp").mockRejectedValue({
      code: "io",
      message: `erro de E/S: ${detail}`,
      params: { detail, reason_kind: "tool_failed", tool: "open" },
    });
    setLocale(locale);
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: locale === "en" ? "Updates" : "Atualizações" }));
    fireEvent.click(screen.getByRole("button", { name: checkLabel }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: openLabel }));
    await settle();
    const note = screen.getByRole("alert");
    expect(note).toHaveTextContent(said);
    expect(note).not.toHaveTextContent("LSOpenURLsWithRole");
    expect(note.title).toContain(detail);
  });

  it.each([
    ["en", "Updates", "Check for updates", "The apps in /Users/u/Applications could not be read, so their updates were not checked.", "The apps that answered are up to date."],
    ["pt-BR", "Atualizações", "Procurar atualizações", "Não foi possível ler os apps em /Users/u/Applications, então as atualizações deles não foram procuradas.", null],
  ] as const)("%s: names the Applications folder whose apps were not checked, never all up to date", async (locale, tab, button, note, current) => {
    setLocale(locale);
    vi.spyOn(api, "checkAppUpdates").mockResolvedValue({
      updates: [],
      checked: 2,
      failed: 0,
      homebrew_available: false,
      apps_not_read: ["/Users/u/Applications"],
    });
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    fireEvent.click(screen.getByRole("button", { name: button }));
    await settle();
    expect(screen.getByTestId("updates-folder-unread")).toHaveTextContent(note);
    if (current) expect(screen.getByText(current)).toBeInTheDocument();
    expect(screen.queryByText(locale === "en" ? "Everything is up to date." : "Tudo em dia.")).toBeNull();
  });

  const brewFailed = { kind: "tool_failed" as const, tool: "brew" };
  const brewUnrunnable = { kind: "tool_unavailable" as const, tool: "brew" };
  it.each([
    ["no feed answered and no Homebrew", { checked: 2, failed: 2, homebrew_available: false }, "The check failed: no update server answered, and Homebrew is not installed."],
    ["no feed answered and Homebrew failed", { checked: 2, failed: 2, homebrew_available: true, homebrew_failure: { kind: "tool_failed" as const, tool: "brew" } }, "The check failed: no update server answered, and neither did Homebrew."],
    // Nothing was asked: never "no update server answered".
    ["no feed to ask and no Homebrew", { checked: 0, failed: 0, homebrew_available: false }, "None of your apps names an update server to ask, and Homebrew is not installed: nothing was checked."],
    ["some feeds did not answer", { checked: 3, failed: 1, homebrew_available: false }, "The apps that answered are up to date."],
    ["only Homebrew answered", { checked: 1, failed: 1, homebrew_available: true }, "The apps that answered are up to date."],
    ["every feed answered", { checked: 3, failed: 0, homebrew_available: false }, "Everything is up to date."],
    // A Homebrew that failed is said in its own fields (`failed` counts the feeds alone):
    // never "up to date" on its word.
    ["Homebrew failed and no feed to ask", { checked: 0, failed: 0, homebrew_available: true, homebrew_failure: brewFailed }, "None of your apps names an update server to ask, and Homebrew did not answer: nothing was checked."],
    ["Homebrew failed, the feeds answered", { checked: 2, failed: 0, homebrew_available: true, homebrew_failure: brewFailed }, "The apps that answered are up to date."],
    // One there that could not even start was asked and failed: the feed that answered still did.
    ["Homebrew there but not runnable, the feed answered", { checked: 1, failed: 0, homebrew_available: false, homebrew_failure: brewUnrunnable }, "The apps that answered are up to date."],
    ["Homebrew there but not runnable, no feed to ask", { checked: 0, failed: 0, homebrew_available: false, homebrew_failure: brewUnrunnable }, "None of your apps names an update server to ask, and Homebrew did not answer: nothing was checked."],
  ])("without updates, says what was checked: %s", async (_name, counts, want) => {
    vi.spyOn(api, "checkAppUpdates").mockResolvedValue({ updates: [], ...counts });
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Updates" }));
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await settle();
    expect(screen.getByText(want)).toBeInTheDocument();
    if (!want.startsWith("Everything")) expect(screen.queryByText("Everything is up to date.")).toBeNull();
  });

  it.each([
    ["en", { kind: "tool_unavailable" as const, tool: "brew" }, "Homebrew could not be asked: brew could not run (not installed or not allowed)."],
    ["en", { kind: "timed_out" as const, tool: "brew" }, "Homebrew could not be asked: brew gave no answer in time."],
    ["pt-BR", { kind: "tool_failed" as const, tool: "brew" }, "Não foi possível consultar o Homebrew: brew informou uma falha."],
  ] as const)("%s: a Homebrew that is there and failed is named with why, its words on hover", async (locale, failure, want) => {
    setLocale(locale);
    vi.spyOn(api, "checkAppUpdates").mockResolvedValue({
      updates: [],
      checked: 0,
      failed: 0,
      homebrew_available: failure.kind !== "tool_unavailable",
      homebrew_failure: failure,
      homebrew_error: "brew outdated: saída acima de 64 MiB",
    });
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: locale === "en" ? "Updates" : "Atualizações" }));
    fireEvent.click(screen.getByRole("button", { name: locale === "en" ? "Check for updates" : "Procurar atualizações" }));
    await settle();
    const line = screen.getByTestId("homebrew-failure");
    expect(line).toHaveTextContent(want);
    expect(line).toHaveAttribute("title", `brew outdated: ${locale === "en" ? "output over" : "saída acima de"} 64 MiB`);
  });
});

const diskError = {
  code: "io",
  message: "erro de E/S: Input/output error (os error 5)",
  params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
};

describe("failures named with what was read", () => {
  // The list of applications failed, and the leftovers scan with the same failure: said
  // once, as the list's, on the tabs that show no list of their own.
  it.each([
    ["en", "Leftovers of removed apps", "Could not read the installed apps: Read/write error: the system refused"],
    ["pt-BR", "Sobras de apps removidos", "Não foi possível ler os apps instalados: Erro de leitura/gravação: o sistema recusou"],
    ["en", "Updates", "Could not read the installed apps: Read/write error: the system refused"],
    ["pt-BR", "Atualizações", "Não foi possível ler os apps instalados: Erro de leitura/gravação: o sistema recusou"],
  ] as const)("%s, %s tab: the list's failure once, with its subject", async (locale, tab, text) => {
    setLocale(locale);
    vi.mocked(api.listApps).mockRejectedValue(diskError);
    vi.spyOn(api, "findOrphans").mockRejectedValue(diskError);
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    await settle();
    const alerts = screen.getAllByRole("alert");
    expect(alerts).toHaveLength(1);
    expect(alerts[0]).toHaveTextContent(text);
    expect(alerts[0]).toHaveAttribute("title", expect.stringContaining("Input/output error (os error 5)"));
  });

  // An applications folder that loops is a folder, not "these 1 app(s)".
  it.each([
    ["en", "Leftovers of removed apps", "while this applications folder can't be read", "these 1 app(s)"],
    ["pt-BR", "Sobras de apps removidos", "enquanto esta pasta de aplicativos não puder ser lida", "destes 1 app(s)"],
  ] as const)("%s: calls an unreadable applications folder a folder", async (locale, tab, says, never) => {
    setLocale(locale);
    const refusal = { code: "not_read", params: { path: "/Applications", reason_kind: "not_read" }, message: "x" };
    vi.spyOn(api, "findOrphans").mockRejectedValue(refusal);
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    await settle();
    const note = screen.getByTestId("orphans-apps-not-read");
    expect(note).toHaveTextContent(says);
    expect(note).not.toHaveTextContent(never);
    expect(within(note).getAllByRole("listitem").map((li) => li.textContent)).toEqual(["/Applications"]);
  });

  // The open apps could not be read: the details pane says so, what to do, and offers to try again.
  it.each([
    ["en", "Couldn't read which apps are open", "Quit the app if it is open", "Try again"],
    ["pt-BR", "Não foi possível ler quais apps estão abertos", "Feche o app se estiver aberto", "Tentar de novo"],
  ] as const)("%s: a plan refused for unread processes fills the details pane with the next step", async (locale, says, todo, retry) => {
    setLocale(locale);
    const refusal = { code: "processes_not_read", params: { reason_kind: "not_read" }, message: "x" };
    const preview = vi.spyOn(api, "uninstallApp").mockRejectedValueOnce(refusal).mockResolvedValueOnce(planOf());
    renderScreen();
    await settle();
    fireEvent.click(row("Notes"));
    await settle();
    const pane = screen.getByTestId("plan-failed");
    expect(pane).toHaveTextContent(says);
    expect(pane).toHaveTextContent(todo);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    fireEvent.click(within(pane).getByRole("button", { name: retry }));
    await settle();
    expect(preview).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId("plan-failed")).toBeNull();
    expect(document.querySelector(".plan-list")).not.toBeNull();
  });
});

// A size that counts an unread part: the app in the list and in its plan, a leftover group
// and every sum over them read "at least" (or "—" with nothing read), never a plain figure.
describe("sizes read in part", () => {
  const cases = [
    ["en", "at least 5.0 MB", "—", "Selected: at least"],
    ["pt-BR", "pelo menos 5,0 MB", "—", "Selecionado: pelo menos"],
  ] as const;
  it.each(cases)("%s: an app whose bundle was read in part, in the list and its plan", async (locale, atLeast, none, selected) => {
    setLocale(locale);
    const locked: InstalledApp = { ...notes, name: "Locked", path: "/Applications/Locked.app", size_bytes: 0, size_unread: true };
    vi.spyOn(api, "listApps").mockResolvedValue([{ ...notes, size_unread: true }, locked]);
    const app = { ...notes, size_unread: true };
    vi.spyOn(api, "uninstallApp").mockResolvedValue(planOf({ app, items: [{ path: notes.path, kind: "Aplicativo", size_bytes: 5_000_000, default_selected: true }] }));
    renderScreen();
    await settle();
    expect(within(row("Notes")).getByTestId("app-size")).toHaveTextContent(atLeast);
    expect(within(row("Locked")).getByTestId("app-size").textContent).toBe(none);
    fireEvent.click(row("Notes"));
    await settle();
    expect(screen.getByTestId("plan-size")).toHaveTextContent(atLeast);
    expect(screen.getByText(new RegExp(`^${selected} `))).toHaveTextContent(atLeast);
  });

  it.each(cases)("%s: a leftover group with an item read in part", async (locale, atLeast) => {
    setLocale(locale);
    const group = {
      bundle_id: "com.gone.Old",
      items: [{ path: "/h/Library/Caches/com.gone.Old", kind: "Cache", size_bytes: 5_000_000, modified_secs: 1, size_unread: true }],
      total_bytes: 5_000_000,
      last_modified_secs: 1,
      recently_used: false,
      may_contain_user_data: false,
    };
    vi.spyOn(api, "findOrphans").mockResolvedValue([group]);
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: locale === "en" ? "Leftovers of removed apps" : "Sobras de apps removidos" }));
    await settle();
    expect(screen.getByTestId("orphan-size")).toHaveTextContent(atLeast);
    fireEvent.click(screen.getByText("com.gone.Old"));
    await settle();
    expect(document.querySelector(".action-bar strong")).toHaveTextContent(atLeast);
  });
});

// An app whose Info.plist could not be read is named as not checked once, apart from the
// folders, never as "the apps in Foo.app".
describe("updates of apps whose information was not read", () => {
  it.each([
    ["en", "Updates", "Check for updates", "The information (Info.plist) of 1 app(s) could not be read, so their updates were not checked:"],
    ["pt-BR", "Atualizações", "Procurar atualizações", "Não foi possível ler as informações (Info.plist) de 1 app(s), então as atualizações deles não foram procuradas:"],
  ] as const)("%s: names the app, not a folder", async (locale, tab, button, note) => {
    setLocale(locale);
    vi.spyOn(api, "checkAppUpdates").mockResolvedValue({
      updates: [],
      checked: 1,
      failed: 0,
      homebrew_available: false,
      apps_not_read: ["/Applications/Quiet.app"],
    });
    renderScreen();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    fireEvent.click(screen.getByRole("button", { name: button }));
    await settle();
    const said = screen.getByTestId("updates-apps-unread");
    expect(said).toHaveTextContent(note);
    expect(within(said).getByRole("listitem")).toHaveTextContent("/Applications/Quiet.app");
    expect(screen.queryByTestId("updates-folder-unread")).toBeNull();
    expect(screen.queryByText(locale === "en" ? "Everything is up to date." : "Tudo em dia.")).toBeNull();
  });
});
