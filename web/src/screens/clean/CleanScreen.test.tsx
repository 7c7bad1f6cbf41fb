import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import type { CleanItemReport, CleanReport, FailureReason, TargetScan, TrashBinListing } from "../../api/types";
import { executeAssistantTool } from "../../assistant/toolExecutor";
import { setLocale } from "../../i18n";
import { cleanItemsCache, cleanStore } from "../../lib/cleanStore";
import { SETTINGS_KEY, SettingsProvider } from "../../settings/settings";
import { CleanScreen } from "./CleanScreen";

const target = (id: string, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label: id,
  description: id,
  rel_path: id,
  category: "developer",
  risk: "low",
  default_selected: true,
  path: `/Users/a/${id}`,
  exists: true,
  size_bytes: 2_000_000,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const SCAN = [
  target("npm_cache"),
  target("yarn_cache", { size_bytes: 3_000_000 }),
  target("docker_build_cache", { risk: "medium", safety: "review", default_selected: false }),
];
const item = (id: string, failed: string[] = []): CleanItemReport => ({
  id,
  path: `/Users/a/${id}`,
  bytes: 2_000_000,
  entries_removed: 3,
  errors: [],
  to_trash: true,
  trash_failed: failed,
});
const reportOf = (dryRun: boolean, items: CleanItemReport[]): CleanReport => ({
  dry_run: dryRun,
  total_bytes: 4_000_000,
  items,
  trashed_bytes: 4_000_000,
  permanent_bytes: 0,
});

const bin = (total: number, blocked = false): TrashBinListing => ({ items: [], total_bytes: total, count: total > 0 ? 3 : 0, blocked });

const flush = () => act(async () => { for (let i = 0; i < 8; i++) await Promise.resolve(); });

beforeEach(() => {
  setLocale("en");
  cleanItemsCache.clear();
  cleanStore.setState({ items: null, report: null, error: null, whitelistError: null, isLoading: false, isStale: false, lastUpdated: null });
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
  vi.spyOn(api, "scanCachesWithWhitelist").mockImplementation(async () => structuredClone(SCAN));
  vi.spyOn(api, "scanTrashBin").mockResolvedValue(bin(0));
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

async function mount(settings: Record<string, unknown> = {}) {
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  const view = render(
    <SettingsProvider>
      <CleanScreen go={vi.fn()} />
    </SettingsProvider>,
  );
  await flush();
  await screen.findAllByTestId("clean-row");
  return view;
}

describe("running a clean", () => {
  // settings, whether a dialog opens, whether the last-clean time is written
  const cases: [string, Record<string, unknown>, boolean, boolean][] = [
    ["a simulation never asks", { dryRunDefault: true, confirmBeforeDelete: true }, false, false],
    ["a real run asks first", { dryRunDefault: false, confirmBeforeDelete: true }, true, true],
    ["a real run without confirmations runs at once", { dryRunDefault: false, confirmBeforeDelete: false }, false, true],
  ];
  it.each(cases)("%s", async (_name, settings, dialog, stamped) => {
    const dry = settings.dryRunDefault as boolean;
    const clean = vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue(reportOf(dry, [item("npm_cache"), item("yarn_cache")]));
    await mount(settings);
    fireEvent.click(screen.getByTestId("clean-main"));
    if (dialog) {
      const d = await screen.findByRole("alertdialog");
      expect(d).toHaveTextContent("This frees 5.0 MB. None of it deletes accounts");
      expect(d).toHaveTextContent("can be undone in History");
      expect(clean).not.toHaveBeenCalled();
      fireEvent.click(within(d).getByRole("button", { name: "Move to Trash" }));
    }
    await flush();
    expect(clean).toHaveBeenCalledWith(["npm_cache", "yarn_cache"], dry, { excluded_target_ids: [], excluded_rel_paths: [] });
    await screen.findByTestId("clean-report");
    expect(localStorage.getItem("nimbra.lastClean.v1") !== null).toBe(stamped);
    expect(api.scanCachesWithWhitelist).toHaveBeenCalledTimes(dry ? 1 : 2);
  });

  it("warns that container rows are permanent and drops the undo sentence", async () => {
    await mount({ dryRunDefault: false });
    fireEvent.click(screen.getByRole("checkbox", { name: "Docker build cache" }));
    fireEvent.click(screen.getByTestId("clean-main"));
    const d = await screen.findByRole("alertdialog");
    expect(d).toHaveTextContent("This frees 7.0 MB.");
    expect(d).toHaveTextContent("emptying the Trash and cleaning Docker items is permanent");
    expect(d).not.toHaveTextContent("can be undone in History");
    expect(d).toHaveTextContent("You checked 1 item(s) that are not “Safe”");
  });

  it("stops with a clear error when the whitelist cannot be read", async () => {
    const clean = vi.spyOn(api, "cleanSelectedWithWhitelist");
    await mount({ dryRunDefault: true });
    vi.mocked(api.getWhitelist).mockRejectedValue({ code: "io", message: "whitelist.json ilegível" });
    fireEvent.click(screen.getByTestId("clean-main"));
    await flush();
    expect(clean).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't read your “Never clean” list");
  });
});

describe("a whitelist that could not be read", () => {
  // language, the note, the hover, the button that asks again
  const cases: [string, RegExp, string, string][] = [
    ["en", /^Couldn't read your “Never clean” list: Read\/write error: .* nothing is selected for you, and cleaning waits until the list can be read\. Try again$/, "Details: Input/output error (os error 5)", "Try again"],
    ["pt-BR", /^Não foi possível ler a sua lista “Nunca limpar”: Erro de leitura\/gravação: .* nada vem marcado, e a limpeza espera até dar para ler a lista\. Tentar de novo$/, "Detalhes: Input/output error (os error 5)", "Tentar de novo"],
  ];
  it.each(cases)("%s: says so, ticks nothing, offers no safe selection, and reads it again", async (locale, note, hover, retry) => {
    setLocale(locale as "en" | "pt-BR");
    vi.mocked(api.getWhitelist).mockRejectedValue({ code: "io", message: "x", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } });
    await mount({ dryRunDefault: true });
    const said = screen.getByTestId("whitelist-unread");
    expect(said).toHaveTextContent(note);
    expect(within(said).getByTestId("load-failed")).toHaveAttribute("title", hover);
    // The scan went on without the list: its rows show, none of them ticked.
    expect(api.scanCachesWithWhitelist).toHaveBeenCalledWith({ excluded_target_ids: [], excluded_rel_paths: [] });
    expect(screen.getAllByRole("checkbox").filter((box) => (box as HTMLInputElement).checked)).toEqual([]);
    expect(screen.getByTestId("clean-main")).toBeDisabled();
    expect(screen.getByRole("button", { name: locale === "en" ? "Check only safe items" : "Marcar só os seguros" })).toBeDisabled();

    vi.mocked(api.getWhitelist).mockResolvedValue({ excluded_target_ids: ["yarn_cache"], excluded_rel_paths: [] });
    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(SCAN.filter((t) => t.id !== "yarn_cache")));
    fireEvent.click(within(said).getByRole("button", { name: retry }));
    await flush();
    expect(screen.queryByTestId("whitelist-unread")).toBeNull();
    expect(api.scanCachesWithWhitelist).toHaveBeenLastCalledWith({ excluded_target_ids: ["yarn_cache"], excluded_rel_paths: [] });
    expect(screen.getAllByRole("checkbox").filter((box) => (box as HTMLInputElement).checked).map((box) => box.getAttribute("aria-label"))).toEqual([locale === "en" ? "npm cache" : "Cache do npm"]);
  });
});

describe("an empty home", () => {
  // language, the Docker chip, a section's meta with nothing in it
  const cases: [string, string, string][] = [
    ["en", "Safe Docker", "0 items · 0 B"],
    ["pt-BR", "Docker seguro", "0 itens · 0 B"],
  ];
  it.each(cases)("%s: no empty group and no Docker chip without Docker; both once Docker has something", async (locale, chip, empty) => {
    setLocale(locale as "en" | "pt-BR");
    const missing = (id: string, over: Partial<TargetScan> = {}) => target(id, { exists: false, size_bytes: 0, ...over });
    const nothing = [
      missing("user_caches", { default_selected: false, children: [] }),
      missing("npm_cache"),
      missing("docker_build_cache", { risk: "medium", safety: "review", default_selected: false }),
    ];
    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(nothing));
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({}));
    render(
      <SettingsProvider>
        <CleanScreen go={vi.fn()} />
      </SettingsProvider>,
    );
    await flush();
    expect(screen.queryByText(empty)).toBeNull();
    expect(document.querySelector(".clean-section")).toBeNull();
    expect(screen.queryByRole("button", { name: chip })).toBeNull();

    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(SCAN));
    fireEvent.click(screen.getByTestId("clean-rescan"));
    await flush();
    expect(await screen.findByRole("button", { name: chip })).toBeInTheDocument();
    expect(document.querySelector(".clean-section")).not.toBeNull();
  });
});

describe("Docker there but not to be asked", () => {
  const cases: [string, FailureReason, string][] = [
    ["en", { kind: "timed_out", tool: "docker" }, "Docker's items could not be read, so they are not listed: docker gave no answer in time."],
    [
      "pt-BR",
      { kind: "tool_unavailable", tool: "docker" },
      "Não foi possível ler os itens do Docker, então eles não aparecem: não foi possível executar docker (não instalado ou sem permissão).",
    ],
  ];
  it.each(cases)("%s: says why its rows are missing, its words on hover", async (locale, failure, want) => {
    setLocale(locale as "en" | "pt-BR");
    const unread = (id: string) =>
      target(id, { exists: false, size_bytes: 0, risk: "medium", safety: "review", default_selected: false, failure, error: "docker version: sem resposta em 4s" });
    const rows = [...structuredClone(SCAN), unread("docker_build_cache"), unread("docker_dangling_images")];
    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(rows));
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({}));
    render(
      <SettingsProvider>
        <CleanScreen go={vi.fn()} />
      </SettingsProvider>,
    );
    await flush();
    const note = await screen.findByTestId("clean-tool-failed");
    expect(note).toHaveTextContent(want);
    expect(note).toHaveAttribute("title", `docker version: ${locale === "en" ? "no answer in" : "sem resposta em"} 4s`);
  });

  // A folder that could not be looked at or listed is named, never shown as empty or absent.
  it.each([
    ["en", "/h/Library/Caches could not be read, so what it holds is not listed."],
    ["pt-BR", "Não foi possível ler /h/Library/Caches, então o que há lá não aparece."],
  ])("%s: names a folder that could not be read", async (locale, want) => {
    setLocale(locale as "en" | "pt-BR");
    const rows = structuredClone(SCAN).filter((row) => row.id !== "user_caches");
    rows.unshift(
      target("user_caches", {
        path: "/h/Library/Caches",
        exists: false,
        size_bytes: 0,
        failure: { kind: "not_read" },
        error: "/h/Library/Caches: não foi possível ler — nada que dependa disso foi tocado",
      }),
    );
    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(rows));
    render(
      <SettingsProvider>
        <CleanScreen go={vi.fn()} />
      </SettingsProvider>,
    );
    await flush();
    const note = await screen.findByTestId("clean-folder-unread");
    expect(note).toHaveTextContent(want);
    expect(screen.queryByTestId("clean-tool-failed")).toBeNull();
  });

  it("says nothing when Docker is simply not there", async () => {
    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(SCAN));
    render(
      <SettingsProvider>
        <CleanScreen go={vi.fn()} />
      </SettingsProvider>,
    );
    await flush();
    expect(screen.queryByTestId("clean-tool-failed")).toBeNull();
  });
});

describe("Trash failures", () => {
  it("offers permanent deletion of 14 failed paths, listing 12", async () => {
    const failed = Array.from({ length: 14 }, (_, i) => `/Users/a/npm_cache/f${i}`);
    vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue(reportOf(false, [item("npm_cache", failed), item("yarn_cache")]));
    const del = vi.spyOn(api, "cleanDeletePermanently").mockResolvedValue(reportOf(false, []));
    await mount({ dryRunDefault: false, confirmBeforeDelete: false });
    fireEvent.click(screen.getByTestId("clean-main"));
    await flush();
    const alert = await screen.findByTestId("clean-trash-failed");
    expect(alert).toHaveTextContent("14 item(s) could not be moved to the Trash");
    fireEvent.click(within(alert).getByRole("button", { name: "Delete these 14 for good…" }));
    const d = await screen.findByRole("alertdialog");
    expect(d).toHaveTextContent("Delete 14 item(s) for good?");
    expect(within(d).getAllByRole("listitem")).toHaveLength(12);
    expect(d).toHaveTextContent("…and 2 more");
    fireEvent.click(within(d).getByRole("button", { name: "Delete for good" }));
    await flush();
    expect(del).toHaveBeenCalledWith(["npm_cache"], failed, { excluded_target_ids: [], excluded_rel_paths: [] });
  });
});

describe("the names in the report", () => {
  const child = (key: string, label: string) => ({
    id: `user_caches/${key}`,
    bucket: "user_caches",
    key,
    label,
    kb: null,
    category: "app",
    safety: "safe" as const,
    default_selected: true,
    size_bytes: 2_000_000,
    members: [],
    member_count: 0,
    path: `/Users/a/Library/Caches/${key}`,
    app_path: null,
    bundle_hint: null,
    running: null,
  });
  const before = [
    target("user_caches", { default_selected: false, children: [child("com.google.Chrome", "Google Chrome"), child("com.microsoft.VSCode", "Visual Studio Code")] }),
    target("npm_cache"),
  ];
  // Emptied rows leave the breakdown; the emptied target is still listed, as missing.
  const after = [target("user_caches", { default_selected: false, children: [] }), target("npm_cache", { exists: false, size_bytes: 0 })];
  const itemAt = (id: string, path: string, failed: string[] = []): CleanItemReport => ({ ...item(id, failed), path });
  const answer = reportOf(false, [
    itemAt("user_caches/com.google.Chrome", "/Users/a/Library/Caches/com.google.Chrome"),
    itemAt("user_caches/com.microsoft.VSCode", "/Users/a/Library/Caches/com.microsoft.VSCode", ["/Users/a/Library/Caches/com.microsoft.VSCode/x"]),
    itemAt("npm_cache", "/Users/a/npm_cache"),
  ]);
  // language, each line's name and kind, in report order
  const cases: [string, string[]][] = [
    ["en", ["Google Chrome · App caches", "Visual Studio Code · App caches", "npm cache · Developer tools and more"]],
    ["pt-BR", ["Google Chrome · Caches de apps", "Visual Studio Code · Caches de apps", "Cache do npm · Ferramentas de dev e outros"]],
  ];
  it.each(cases)("%s: a real clean keeps every item's name and kind, also for rows the rescan no longer shows", async (locale, names) => {
    setLocale(locale as "en" | "pt-BR");
    let scans = 0;
    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(scans++ === 0 ? before : after));
    vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue(answer);
    const del = vi.spyOn(api, "cleanDeletePermanently").mockResolvedValue(
      reportOf(false, [itemAt("user_caches/com.microsoft.VSCode", "/Users/a/Library/Caches/com.microsoft.VSCode")]),
    );
    await mount({ dryRunDefault: false, confirmBeforeDelete: false });
    fireEvent.click(screen.getByTestId("clean-main"));
    await flush();
    const lines = () =>
      screen.getAllByTestId("clean-report-item").map((li) => li.querySelector(".clean-report-name")?.textContent ?? "");
    expect(await screen.findAllByTestId("clean-report-item")).toHaveLength(3);
    expect(lines()).toEqual(names);
    // The permanent deletion of what the Trash refused names it as well.
    fireEvent.click(within(await screen.findByTestId("clean-trash-failed")).getByRole("button"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: locale === "en" ? "Delete for good" : "Apagar de vez" }));
    await flush();
    expect(del).toHaveBeenCalled();
    expect(lines()).toEqual([names[1]]);
  });
});

describe("the report after a removal", () => {
  const refused = (id: string, paths: string[]): CleanItemReport => ({
    ...item(id),
    bytes: 0,
    entries_removed: 0,
    to_trash: false,
    errors: paths.map((p) => `${p}: Operation not permitted (os error 1)`),
  });
  // the permanent deletion's answer, the title, the badge, the failure lines
  const cases: [string, CleanReport, string, string, string[]][] = [
    ["everything went", reportOf(false, [item("npm_cache")]), "Cleanup finished", "done", []],
    [
      "nothing could be deleted",
      { ...reportOf(false, [refused("npm_cache", ["/Users/a/npm_cache/f0", "/Users/a/npm_cache/f1"])]), total_bytes: 0, trashed_bytes: 0 },
      "Nothing was removed",
      "not done",
      ["/Users/a/npm_cache/f0: Operation not permitted (os error 1)", "/Users/a/npm_cache/f1: Operation not permitted (os error 1)"],
    ],
    [
      "part could be deleted",
      reportOf(false, [item("yarn_cache"), refused("npm_cache", ["/Users/a/npm_cache/f1"])]),
      "Partly done",
      "partly done",
      ["/Users/a/npm_cache/f1: Operation not permitted (os error 1)"],
    ],
  ];
  it.each(cases)("%s", async (_name, answer, title, badge, lines) => {
    const failed = ["/Users/a/npm_cache/f0", "/Users/a/npm_cache/f1"];
    vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue(reportOf(false, [item("npm_cache", failed)]));
    vi.spyOn(api, "cleanDeletePermanently").mockResolvedValue(answer);
    await mount({ dryRunDefault: false, confirmBeforeDelete: false });
    fireEvent.click(screen.getByTestId("clean-main"));
    await flush();
    fireEvent.click(within(await screen.findByTestId("clean-trash-failed")).getByRole("button"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete for good" }));
    await flush();
    const card = (await screen.findByTestId("clean-report")).closest(".card") as HTMLElement;
    expect(within(card).getByRole("heading")).toHaveTextContent(title);
    expect(card.querySelector(".card-head .badge")).toHaveTextContent(new RegExp(`^${badge}$`));
    expect(card).not.toHaveTextContent(/no permission or in use/);
    const failures = card.querySelectorAll(".removal-failures li");
    expect([...failures].map((li) => li.textContent)).toEqual(lines);
  });
});

describe("the head of a real clean's report", () => {
  // language, the report, what the report says first, what it never says
  const cases: [string, "en" | "pt-BR", Partial<CleanReport>, string, RegExp | null][] = [
    ["en: all to the Trash", "en", {}, "4.0 MB went to the Trash", /Freed/],
    ["pt-BR: all to the Trash", "pt-BR", {}, "4,0 MB foram para a Lixeira", /Liberados/],
    ["en: deleted for good", "en", { trashed_bytes: 0, permanent_bytes: 4_000_000 }, "Freed 4.0 MB.", null],
    ["pt-BR: deleted for good", "pt-BR", { trashed_bytes: 0, permanent_bytes: 4_000_000 }, "Liberados 4,0 MB.", null],
  ];
  it.each(cases)("%s", async (_name, locale, over, first, never) => {
    setLocale(locale);
    vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue({ ...reportOf(false, [item("npm_cache")]), ...over });
    await mount({ dryRunDefault: false, confirmBeforeDelete: false });
    fireEvent.click(screen.getByTestId("clean-main"));
    await flush();
    const report = await screen.findByTestId("clean-report");
    expect(report.querySelector("p")!.textContent).toContain(first);
    if (never) expect(report).not.toHaveTextContent(never);
  });
});

describe("a real clean where nothing went", () => {
  // language, the title, the plain note, a figure of nothing it never writes
  const words = {
    en: ["Nothing was removed", "Nothing went to the Trash.", /Freed 0 B/],
    "pt-BR": ["Nada foi removido", "Nada foi para a Lixeira.", /Liberados 0 B/],
  } as const;
  const empty = (id: string, failed: string[] = []): CleanItemReport => ({ ...item(id, failed), bytes: 0, entries_removed: 0 });
  // language, what the Trash refused (none: the clean simply moved nothing)
  const cases: ["en" | "pt-BR", string[]][] = [
    ["en", []],
    ["pt-BR", []],
    ["en", ["/Users/a/npm_cache/f0"]],
    ["pt-BR", ["/Users/a/npm_cache/f0"]],
  ];
  it.each(cases)("%s: says so and never reads as freed (refused: %j)", async (locale, refused) => {
    setLocale(locale);
    const [title, note, zero] = words[locale];
    vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue({
      ...reportOf(false, [empty("npm_cache", refused), empty("yarn_cache")]),
      total_bytes: 0,
      trashed_bytes: 0,
    });
    await mount({ dryRunDefault: false, confirmBeforeDelete: false });
    fireEvent.click(screen.getByTestId("clean-main"));
    await flush();
    const card = (await screen.findByTestId("clean-report")).closest(".card") as HTMLElement;
    expect(within(card).getByRole("heading")).toHaveTextContent(title);
    expect(card).not.toHaveTextContent(zero);
    // Beside what stayed, the title says it; alone, the card says it in words too.
    if (refused.length === 0) expect(card.querySelector(".removal-report-body")).toHaveTextContent(note);
    for (const path of refused) expect(card.querySelector(".removal-failures")).toHaveTextContent(path);
  });
});

describe("the Trash row", () => {
  const WITH_TRASH = [...SCAN, target("user_trash", { category: "trash", risk: "medium", safety: "caution", default_selected: false, size_bytes: 1_500_000_000 })];
  const trashSize = () => document.querySelector(".clean-trash-row .cell-size")?.textContent ?? null;
  const assistantTrash = async () => {
    const listed = await executeAssistantTool("list_targets", {}, { screen: "clean" });
    return (listed.data as { id: string; size_bytes: number }[]).find((row) => row.id === "user_trash")?.size_bytes;
  };

  // language, the change made elsewhere, the Trash as read after it, the row's size then (none: no row)
  const changes: [string, string, number, string | null][] = [
    ["en", "nimbra:trash-emptied", 0, null],
    ["pt-BR", "nimbra:trash-emptied", 0, null],
    ["en", "nimbra:trashed", 2_500_000_000, "2.5 GB"],
    ["pt-BR", "nimbra:restored", 400_000_000, "400 MB"],
  ];
  it.each(changes)("%s: follows %s without a rescan", async (locale, event, after, shown) => {
    setLocale(locale as "en" | "pt-BR");
    vi.mocked(api.scanCachesWithWhitelist).mockImplementation(async () => structuredClone(WITH_TRASH));
    vi.mocked(api.scanTrashBin).mockResolvedValue(bin(1_500_000_000));
    await mount();
    expect(trashSize()).toBe(locale === "en" ? "1.5 GB" : "1,5 GB");
    expect(document.querySelector(".clean-trash-row")).toHaveTextContent(locale === "en" ? "Trash" : "Lixeira");

    vi.mocked(api.scanTrashBin).mockResolvedValue(bin(after));
    await act(async () => void window.dispatchEvent(new CustomEvent(event)));
    await flush();
    expect(trashSize()).toBe(shown);
    expect(await assistantTrash()).toBe(after);
    expect(api.scanCachesWithWhitelist).toHaveBeenCalledTimes(1);
  });

  // the Trash as read when the screen opens on a scan kept from before, the row's size
  const opened: [string, TrashBinListing, string | null][] = [
    ["emptied since the scan", bin(0), null],
    ["filled since the scan", bin(2_500_000_000), "2.5 GB"],
    // Not the scan's figure: macOS refused the bin now, so its size is not known.
    ["unreadable (no Full Disk Access)", bin(0, true), "—"],
  ];
  it.each(opened)("opening on a kept scan takes the Trash as it is now: %s", async (_name, now, shown) => {
    cleanItemsCache.set("clean-items", structuredClone(WITH_TRASH));
    vi.mocked(api.scanTrashBin).mockResolvedValue(now);
    await mount();
    expect(api.scanCachesWithWhitelist).not.toHaveBeenCalled();
    expect(trashSize()).toBe(shown);
  });
});

// A cache folder of an application that could not be wholly read (one member locked): its
// size counts only what was read, so it is never ticked for the user, never folded in with
// the small ones, and its size and its section's read "at least" (or "—" with nothing read).
describe("a cache item not wholly read", () => {
  const child = (key: string, size: number, unread: boolean) => ({
    id: `user_caches/${key}`,
    bucket: "user_caches",
    key,
    label: key,
    kb: null,
    category: "browser",
    safety: "safe" as const,
    default_selected: !unread,
    size_bytes: size,
    members: [key],
    member_count: 1,
    path: `/Users/a/Library/Caches/${key}`,
    app_path: null,
    bundle_hint: null,
    running: null,
    ...(unread
      ? { failure: { kind: "not_read" as const }, error: `not read: /Users/a/Library/Caches/${key}` }
      : {}),
  });
  const scanWith = (size: number) => [
    target("user_caches", {
      rel_path: "Library/Caches",
      children: [child("com.google.Chrome", size, true), child("com.example.big", 5_000_000, false)],
    }),
  ];
  const cases = [
    ["en", 4_096, "at least 4.1 KB", "Not wholly read", "at least 5.0 MB"],
    ["en", 0, "—", "Not wholly read", "at least 5.0 MB"],
    ["pt-BR", 4_096, "pelo menos 4,1 KB", "Não lido por inteiro", "pelo menos 5,0 MB"],
    ["pt-BR", 0, "—", "Não lido por inteiro", "pelo menos 5,0 MB"],
  ] as const;
  it.each(cases)("%s, %i bytes read: named, unticked, shown, its size %j", async (locale, size, shown, said, section) => {
    setLocale(locale);
    vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue(scanWith(size));
    await mount();
    const row = screen.getAllByTestId("clean-row").find((r) => r.getAttribute("data-id") === "user_caches/com.google.Chrome")!;
    expect(row).toBeDefined();
    expect(within(row).getByTestId("clean-row-unread")).toHaveTextContent(said);
    expect(within(row).getByTestId("clean-row-unread")).toHaveAttribute("title", expect.stringContaining("com.google.Chrome"));
    expect(within(row).getByRole("checkbox")).not.toBeChecked();
    expect(row.querySelector(".cell-size")).toHaveTextContent(shown);
    expect(screen.queryByText(/Show 1 more small|Mostrar mais 1/)).toBeNull();
    expect(screen.getByText(new RegExp(`2 (items|itens) · ${section}`))).toBeInTheDocument();
  });
});

describe("counts of one", () => {
  // language, how many, the section's figures, the small rows' button, the report line
  const cases = [
    ["en", 1, "1 item · 2.0 MB", "Show 1 more small or empty item", "1 item"],
    ["en", 2, "2 items · 4.0 MB", "Show 2 more small or empty items", "2 items"],
    ["pt-BR", 1, "1 item · 2,0 MB", "Mostrar mais 1 item pequeno ou vazio", "1 item"],
    ["pt-BR", 2, "2 itens · 4,0 MB", "Mostrar mais 2 itens pequenos ou vazios", "2 itens"],
  ] as const;
  it.each(cases)("%s, %i: %j, %j, %j", async (locale, n, meta, more, entries) => {
    setLocale(locale);
    const found = ["npm_cache", "yarn_cache"].slice(0, n).map((id) => target(id));
    const missing = ["pip_cache", "gem_cache"].slice(0, n).map((id) => target(id, { exists: false, size_bytes: 0, default_selected: false }));
    vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([...found, ...missing]);
    vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue(reportOf(false, [{ ...item("npm_cache"), entries_removed: n }]));
    await mount({ dryRunDefault: false, confirmBeforeDelete: false });
    const section = document.querySelector(".clean-section") as HTMLElement;
    expect(section.querySelector(".card-head")).toHaveTextContent(meta);
    expect(within(section).getByRole("button", { name: more })).toBeInTheDocument();
    fireEvent.click(screen.getByTestId("clean-main"));
    await flush();
    expect((await screen.findByTestId("clean-report")).querySelector(".cell-size")).toHaveTextContent(new RegExp(`· ${entries}$`));
  });
});
