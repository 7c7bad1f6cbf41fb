import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ReactNode } from "react";
import { api } from "../../api";
import type { PrivacyTarget } from "../../api/types";
import { setLocale, translate, type Locale } from "../../i18n";
import { SETTINGS_KEY, SettingsProvider } from "../../settings/settings";
import { PrivacyScreen } from "./PrivacyScreen";

const settle = () => act(async () => {});
const row = (id: string, over: Partial<PrivacyTarget>): PrivacyTarget => ({
  id,
  owner: "chrome",
  app_name: "Chrome",
  bundle_id: "com.google.Chrome",
  kind: "cache",
  default_selected: false,
  running: false,
  paths: ["/p"],
  bytes: 1_000_000,
  ...over,
});
const rows = [
  row("chrome_cache", { default_selected: true }),
  row("chrome_cookies", { kind: "cookies" }),
  row("brave_cache", { owner: "brave", app_name: "Brave", default_selected: true, running: true }),
  row("recent", { owner: "system", app_name: "macOS", kind: "recent_items", bytes: 10_000 }),
];
const wrap = (node: ReactNode) => <SettingsProvider>{node}</SettingsProvider>;
const settingsWith = (over: object) => localStorage.setItem(SETTINGS_KEY, JSON.stringify(over));

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "scanPrivacy").mockResolvedValue(rows);
});
afterEach(() => setLocale("pt-BR"));

describe("privacy screen", () => {
  it("preselects closed browsers' caches and simulates without asking", async () => {
    const clean = vi.spyOn(api, "cleanPrivacy").mockResolvedValue({
      dry_run: true,
      total_bytes: 1_000_000,
      items: [{ id: "chrome_cache", bytes: 1_000_000, paths: ["/p"], trashed: [], errors: [], skipped_running: false }],
    });
    render(wrap(<PrivacyScreen />));
    await settle();
    expect(screen.getByRole("checkbox", { name: "Chrome · Cache" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Chrome · Cookies" })).not.toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Brave · Cache" })).toBeDisabled();
    expect(screen.getByRole("checkbox", { name: "Brave · Cache" })).not.toBeChecked();
    expect(screen.getByText("Quit Brave to clear")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Simulate cleanup" }));
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(clean).toHaveBeenCalledWith(["chrome_cache"], true);
    expect(screen.getByText("1.0 MB would go to the Trash. Nothing was moved.")).toBeInTheDocument();
    expect(api.scanPrivacy).toHaveBeenCalledTimes(1);
  });

  it("confirms a real clean, listing what optional rows lose, and shows failures apart", async () => {
    settingsWith({ dryRunDefault: false });
    vi.spyOn(api, "cleanPrivacy").mockResolvedValue({
      dry_run: false,
      total_bytes: 2_000_000,
      items: [
        { id: "chrome_cache", bytes: 1_000_000, paths: ["/p"], trashed: ["/p"], errors: [], skipped_running: false },
        { id: "chrome_cookies", bytes: 1_000_000, paths: ["/p"], trashed: [], errors: ["/p: busy"], skipped_running: false },
      ],
    });
    render(wrap(<PrivacyScreen />));
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "Chrome · Cookies" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("Chrome · Cookies: site logins · site preferences")).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(api.cleanPrivacy).toHaveBeenCalledWith(["chrome_cache", "chrome_cookies"], false);
    // Only what went counts, and the failed line reads as a warning.
    expect(screen.getByText("1.0 MB went to the Trash. You can undo from the notice or from History.")).toBeInTheDocument();
    expect(document.querySelector('.privacy-report [data-id="chrome_cookies"]')).toHaveClass("privacy-failed");
    expect(screen.getByText("1 item(s) couldn't go to the Trash and stayed in place.")).toBeInTheDocument();
    expect(api.scanPrivacy).toHaveBeenCalledTimes(2);
    const card = document.querySelector(".privacy-report") as HTMLElement;
    expect(within(card).getByRole("heading")).toHaveTextContent("Partly done");
    expect(card.querySelector(".card-head .badge")).toHaveTextContent(/^partly done$/);
    expect(card.querySelector(".removal-failures.warn")).toHaveTextContent("/p: busy: could not go to the Trash; still in place");
  });

  it("keeps every report line's name and kind after the scan that follows no longer lists what moved", async () => {
    settingsWith({ dryRunDefault: false, confirmBeforeDelete: false });
    vi.spyOn(api, "cleanPrivacy").mockResolvedValue({
      dry_run: false,
      total_bytes: 1_000_000,
      items: [
        { id: "chrome_cache", bytes: 1_000_000, paths: ["/p"], trashed: ["/p"], errors: [], skipped_running: false },
        { id: "chrome_cookies", bytes: 1_000_000, paths: ["/q"], trashed: [], errors: ["/q: busy"], skipped_running: false },
      ],
    });
    render(wrap(<PrivacyScreen />));
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "Chrome · Cookies" }));
    // The moved cache is gone from the next scan.
    vi.mocked(api.scanPrivacy).mockResolvedValue(rows.filter((r) => r.id !== "chrome_cache"));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    await settle();
    const line = (id: string) => document.querySelector(`.privacy-report [data-id="${id}"] .privacy-text > span`);
    expect(line("chrome_cache")).toHaveTextContent(/^Chrome · Cache$/);
    expect(line("chrome_cookies")).toHaveTextContent(/^Chrome · Cookies$/);
    expect(document.querySelector(".privacy-report")).not.toHaveTextContent("chrome_cache");
  });

  it("scans again after a restore and drops the report of the clean undone", async () => {
    settingsWith({ dryRunDefault: false, confirmBeforeDelete: false });
    vi.spyOn(api, "cleanPrivacy").mockResolvedValue({
      dry_run: false,
      total_bytes: 1_000_000,
      items: [{ id: "chrome_cache", bytes: 1_000_000, paths: ["/p"], trashed: ["/p"], errors: [], skipped_running: false }],
    });
    render(wrap(<PrivacyScreen />));
    await settle();
    vi.mocked(api.scanPrivacy).mockResolvedValue(rows.filter((r) => r.id !== "chrome_cache"));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(document.querySelector('li[data-id="chrome_cache"]:not(.privacy-report li)')).toBeNull();
    expect(document.querySelector(".privacy-report")).not.toBeNull();

    vi.mocked(api.scanPrivacy).mockResolvedValue(rows);
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    await settle();
    expect(api.scanPrivacy).toHaveBeenCalledTimes(3);
    expect(document.querySelector(".privacy-report")).toBeNull();
    expect(screen.getByRole("checkbox", { name: "Chrome · Cache" })).toBeInTheDocument();
  });

  it("drops the undo sentence when nothing moved and skips the dialog when the setting says so", async () => {
    settingsWith({ dryRunDefault: false, confirmBeforeDelete: false });
    vi.spyOn(api, "cleanPrivacy").mockResolvedValue({
      dry_run: false,
      total_bytes: 1_000_000,
      items: [{ id: "chrome_cache", bytes: 1_000_000, paths: ["/p"], trashed: [], errors: ["/p: busy"], skipped_running: false }],
    });
    render(wrap(<PrivacyScreen />));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByText("Nothing went to the Trash.")).toBeInTheDocument();
    expect(screen.queryByText(/You can undo/)).toBeNull();
    const card = document.querySelector(".privacy-report") as HTMLElement;
    expect(within(card).getByRole("heading")).toHaveTextContent("Nothing was removed");
    expect(card.querySelector(".card-head .badge")).toHaveTextContent(/^not done$/);
    expect(card.querySelector(".removal-failures.error")).toHaveTextContent("/p: busy");
  });

  // locale, the reason as written, the screen's own words for a path that stayed
  const refused: [Locale, string, string][] = [
    ["en", "macOS did not allow it (no permission)", "could not go to the Trash; still in place"],
    ["pt-BR", "o macOS não permitiu (sem permissão)", "não pôde ir para a Lixeira; continua no lugar"],
  ];
  it.each(refused)("writes why a trace stayed from the kind the engine gave, in %s", async (locale, reason, words) => {
    setLocale(locale);
    settingsWith({ dryRunDefault: false, confirmBeforeDelete: false });
    const cookies = "/Users/a/Library/Application Support/Google/Chrome/Default/Cookies";
    vi.spyOn(api, "cleanPrivacy").mockResolvedValue({
      dry_run: false,
      total_bytes: 1_000_000,
      items: [
        { id: "chrome_cache", bytes: 1_000_000, paths: ["/p"], trashed: ["/p"], errors: [], skipped_running: false },
        {
          id: "chrome_cookies",
          bytes: 0,
          paths: [cookies],
          trashed: [],
          errors: [cookies],
          skipped_running: false,
          error_reasons: [{ kind: "permission" }],
        },
      ],
    });
    render(wrap(<PrivacyScreen />));
    await settle();
    fireEvent.click(document.querySelector('li[data-id="chrome_cookies"] input')!);
    fireEvent.click(screen.getByRole("button", { name: translate("clean.moveToTrashNow") }));
    await settle();
    const failures = document.querySelector(".privacy-report .removal-failures") as HTMLElement;
    expect(failures).toHaveTextContent(`${cookies}: ${reason}`);
    expect(failures).not.toHaveTextContent(words);
    expect(failures.querySelector(".removal-reason")?.getAttribute("title")).toContain(words);
  });

  it("opens one row's explanation at a time without toggling the row", async () => {
    render(wrap(<PrivacyScreen />));
    await settle();
    const cookies = screen.getByRole("checkbox", { name: "Chrome · Cookies" });
    const cookiesRow = cookies.closest("li")!;
    fireEvent.click(within(cookiesRow).getByRole("button", { name: "Details" }));
    expect(cookies).not.toBeChecked();
    const panel = within(cookiesRow).getByTestId("explain-panel");
    expect(panel).toHaveTextContent("Chrome cookies: what keeps you signed in to sites.");
    expect(panel).toHaveTextContent("site preferences");
    const cacheRow = screen.getByRole("checkbox", { name: "Chrome · Cache" }).closest("li")!;
    fireEvent.click(within(cacheRow).getByRole("button", { name: "Details" }));
    expect(within(cookiesRow).queryByTestId("explain-panel")).toBeNull();
    expect(within(cacheRow).getByTestId("explain-panel")).toHaveTextContent("Chrome cache: copies of pages");
  });
});

// A cache whose folder could not be read in part: never ticked for the user, named, and its
// size and any total over it read "at least" (or "—" with nothing read).
describe("traces read in part", () => {
  it.each([
    ["en", 1_000_000, "at least 1.0 MB", "1 place(s) could not be read"],
    ["en", 0, "—", "1 place(s) could not be read"],
    ["pt-BR", 1_000_000, "pelo menos 1,0 MB", "1 local(is) não pôde(puderam) ser lido(s)"],
    ["pt-BR", 0, "—", "1 local(is) não pôde(puderam) ser lido(s)"],
  ] as const)("%s, %i bytes read: unticked, named, its size %j", async (locale, bytes, size, said) => {
    setLocale(locale);
    vi.mocked(api.scanPrivacy).mockResolvedValue([
      // Even were it offered ticked, the screen would not tick it.
      row("chrome_cache", { default_selected: true, bytes, not_read: ["/h/Library/Caches/Google/Chrome"] }),
    ]);
    render(wrap(<PrivacyScreen />));
    await settle();
    const box = screen.getByRole("checkbox", { name: "Chrome · Cache" });
    expect(box).not.toBeChecked();
    expect(screen.getByTestId("privacy-not-read")).toHaveTextContent(said);
    expect(screen.getByTestId("privacy-not-read")).toHaveAttribute("title", "/h/Library/Caches/Google/Chrome");
    expect(screen.getByTestId("privacy-size").textContent).toBe(size);
    fireEvent.click(box);
    await settle();
    expect(document.querySelector(".action-bar strong")!.textContent).toBe(size);
  });
});

// A scan that worked, then one that failed: the note names the scan with the way to scan
// again, and no trace of the earlier scan stays listed, chosen or offered to clear.
describe("a scan that fails after one that worked", () => {
  const diskError = {
    code: "io",
    message: "erro de E/S: Input/output error (os error 5)",
    params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
  };
  it.each([
    ["en", "rescan", "Could not read the privacy traces: Read/write error: the system refused"],
    ["pt-BR", "rescan", "Não foi possível ler os rastros de privacidade: Erro de leitura/gravação: o sistema recusou"],
    ["en", "after a real clean", "Could not read the privacy traces: Read/write error: the system refused"],
  ] as const)("%s, %s", async (locale, way, said) => {
    setLocale(locale);
    settingsWith({ dryRunDefault: false, confirmBeforeDelete: false });
    vi.spyOn(api, "cleanPrivacy").mockResolvedValue({
      dry_run: false,
      total_bytes: 1_000_000,
      items: [{ id: "chrome_cache", bytes: 1_000_000, paths: ["/p"], trashed: ["/p"], errors: [], skipped_running: false }],
    });
    render(wrap(<PrivacyScreen />));
    await settle();
    // The healthy answer: rows listed, the cache chosen, the action on offer.
    const act1 = screen.getByRole("button", { name: translate("clean.moveToTrashNow") });
    expect(screen.getByRole("checkbox", { name: `Chrome · ${translate("privacy.kind.cache")}` })).toBeChecked();
    expect(act1).toBeEnabled();

    vi.mocked(api.scanPrivacy).mockRejectedValue(diskError);
    fireEvent.click(way === "rescan" ? screen.getByRole("button", { name: translate("privacy.rescan") }) : act1);
    await settle();
    expect(screen.getByText(said)).toBeInTheDocument();
    expect(document.querySelector(".privacy-group")).toBeNull();
    expect(screen.queryAllByRole("checkbox")).toHaveLength(0);
    expect(screen.getByRole("button", { name: translate("clean.moveToTrashNow") })).toBeDisabled();
    expect(document.querySelector(".action-bar strong")!.textContent).toBe("—");

    vi.mocked(api.scanPrivacy).mockResolvedValue(rows);
    fireEvent.click(screen.getByRole("button", { name: translate("privacy.rescan") }));
    await settle();
    expect(screen.queryByText(said)).toBeNull();
    expect(screen.getByRole("checkbox", { name: `Chrome · ${translate("privacy.kind.cache")}` })).toBeChecked();
  });
});
