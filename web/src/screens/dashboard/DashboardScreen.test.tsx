import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, withRejectedErrors } from "../../api";
import type { CleanReport, ForgottenScan, TargetScan, TrashBinListing, VolumeSpace } from "../../api/types";
import { volumeSpaceStore } from "../../api/volume";
import { setLocale, type Locale } from "../../i18n";
import { cleanItemsCache, cleanStore } from "../../lib/cleanStore";
import { appsStore } from "../../lib/appsStore";
import { largeFilesStore } from "../../lib/largeFilesStore";
import { trashReading } from "../../lib/trashReading";
import { LAST_CLEAN_KEY } from "../../lib/lastClean";
import { WhitelistUnreadableError } from "../../lib/whitelist";
import { SETTINGS_KEY, SettingsProvider } from "../../settings/settings";
import { requestSmartScan, takeSmartScanRequest } from "../../shell/smartScan";
import { DashboardScreen } from "./DashboardScreen";
import { createDashboardStore, type DashboardBackend } from "./dashboardStore";

const target = (id: string, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label: id,
  description: id,
  rel_path: id,
  category: "system",
  risk: "low",
  default_selected: true,
  path: `/Users/a/${id}`,
  exists: true,
  size_bytes: 2_000_000_000,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const SCAN = [target("npm_cache"), target("user_trash", { default_selected: false, size_bytes: 700_000_000 })];
const FORGOTTEN: ForgottenScan = {
  installers: [{ path: "/Users/a/Downloads/a.dmg", name: "a.dmg", size_bytes: 3_000_000_000, modified_secs: 1, source: "downloads" }],
  ios_backups: [],
  backups_need_full_disk_access: false,
  backups_outside_home: false,
};
const volume = (purgeable: number): VolumeSpace => ({
  mount_point: "/",
  total_bytes: 500_000_000_000,
  available_bytes: 100_000_000_000,
  free_bytes: 100_000_000_000 - purgeable,
  purgeable_bytes: purgeable,
});
const dryReport = (): CleanReport => ({
  dry_run: true,
  total_bytes: 2_000_000_000,
  items: [
    { id: "npm_cache", path: "/Users/a/npm_cache", bytes: 2_000_000_000, entries_removed: 3, errors: [], to_trash: true, trash_failed: [] },
    {
      id: "yarn_cache",
      path: "/Users/a/yarn_cache",
      bytes: 1,
      entries_removed: 0,
      errors: [],
      to_trash: true,
      trash_failed: [],
      skipped_reason: "App open",
    },
  ],
  trashed_bytes: 2_000_000_000,
  permanent_bytes: 0,
});

// language, the Trash button, the note when nothing went
const nothing: [string, string, string][] = [
  ["en", "Open Trash", "Nothing went to the Trash."],
  ["pt-BR", "Abrir Lixeira", "Nada foi para a Lixeira."],
];

let backend: { [K in keyof DashboardBackend]: ReturnType<typeof vi.fn> };
let bin: TrashBinListing | Error;

const flush = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

beforeEach(() => {
  setLocale("en");
  takeSmartScanRequest();
  cleanItemsCache.clear();
  cleanStore.setState({ items: structuredClone(SCAN), whitelistError: null, loadItems: vi.fn(async () => undefined) });
  volumeSpaceStore.setState({ data: null, error: null });
  vi.spyOn(api, "volumeSpace").mockImplementation(() => new Promise(() => undefined));
  bin = { items: [], total_bytes: 0, count: 0, blocked: true };
  backend = {
    loadItems: vi.fn(async () => structuredClone(SCAN)),
    loadOrphans: vi.fn(async () => [
      { bundle_id: "com.gone", items: [], total_bytes: 1_000_000_000, last_modified_secs: 0, recently_used: false, may_contain_user_data: false },
    ]),
    whitelistError: vi.fn(() => null),
    itemsError: vi.fn(() => null),
    appsError: vi.fn(() => null),
    scanForgotten: vi.fn(async () => FORGOTTEN),
    scanProjects: vi.fn(async () => ({ artifacts: [], roots: [], total_bytes: 0 })),
    projectRoots: vi.fn(() => []),
    loadApps: vi.fn(async () => undefined),
    scanTrashBin: vi.fn(async () => {
      if (bin instanceof Error) throw bin;
      return bin;
    }),
    cleanWhitelist: vi.fn(async () => ({ excluded_target_ids: [], excluded_rel_paths: [] })),
    clean: vi.fn(async () => dryReport()),
    trashForgotten: vi.fn(async (paths: string[]) => ({ dry_run: false, total_bytes: 0, trashed: [], errors: paths.map((p) => `${p}: busy`), rejected: [] })),
    markLastClean: vi.fn(),
    readLastClean: vi.fn(() => Number(localStorage.getItem(LAST_CLEAN_KEY)) || null),
  };
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  setLocale("pt-BR");
});

async function mount(settings: Record<string, unknown> = {}) {
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  const go = vi.fn();
  const store = createDashboardStore(backend as unknown as DashboardBackend);
  const view = render(
    <SettingsProvider>
      <DashboardScreen go={go} active store={store} />
    </SettingsProvider>,
  );
  await flush();
  return { ...view, go, store };
}

async function scan() {
  fireEvent.click(screen.getByTestId("home-scan"));
  await flush();
  await screen.findByTestId("home-clean");
}

describe("readings that failed beside the smart scan", () => {
  const failure = { code: "io", message: "erro de E/S", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } };
  const row = (id: string) => screen.getByTestId("home-review").querySelector(`[data-row="${id}"]`) as HTMLElement;
  const reviewHead = () => screen.getByTestId("home-review").closest(".card")!.querySelector(".card-head") as HTMLElement;
  const said = {
    en: { couldNot: "Couldn't check: Read/write error: the system refused", whitelist: /^Couldn't read your “Never clean” list: Read\/write error: the system refused\. What it protects may be counted/ },
    "pt-BR": { couldNot: "Não deu para verificar: Erro de leitura/gravação: o sistema recusou", whitelist: /^Não foi possível ler a sua lista “Nunca limpar”: Erro de leitura\/gravação: o sistema recusou\. O que ela protege pode entrar/ },
  };
  // [what failed, set up, what the screen then says]
  const cases: [string, () => void, (locale: Locale) => void][] = [
    [
      "scan_forgotten",
      () => backend.scanForgotten.mockRejectedValue(failure),
      (locale) => {
        for (const id of ["installers", "backups"]) {
          expect(row(id)).toHaveTextContent(said[locale as "en"].couldNot);
          expect(row(id).querySelector(".cell-size")).toHaveTextContent(/^—$/);
          expect(row(id).querySelector("[title]")).toHaveAttribute("title", expect.stringContaining("Input/output error (os error 5)"));
          expect(within(row(id)).getByRole("button")).toBeDisabled();
        }
        expect(screen.getByTestId("home-review")).not.toHaveTextContent(/\b0 (installer|instalador)/);
        expect(reviewHead()).toHaveTextContent(/· —$/);
        expect(screen.getByTestId("home-safe-bytes")).toHaveTextContent(locale === "en" ? "2.0 GB" : "2,0 GB");
      },
    ],
    [
      "find_orphans",
      () => backend.loadOrphans.mockResolvedValue(null),
      (locale) => {
        expect(row("orphans").querySelector(".cell-size")).toHaveTextContent(/^—$/);
        expect(reviewHead()).toHaveTextContent(/· —$/);
        expect(row("installers").querySelector(".cell-size")).toHaveTextContent(locale === "en" ? "3.0 GB" : "3,0 GB");
      },
    ],
    [
      "get_whitelist",
      () => {
        cleanStore.setState({ whitelistError: failure });
        backend.whitelistError.mockReturnValue(failure);
      },
      (locale) => {
        const note = screen.getByTestId("whitelist-unread");
        expect(note).toHaveTextContent(said[locale as "en"].whitelist);
        expect(within(note).getByTestId("load-failed")).toHaveAttribute("title", expect.stringContaining("Input/output error (os error 5)"));
        expect(screen.getByTestId("home-safe-unread")).toHaveTextContent(/^—$/);
        expect(screen.queryByTestId("home-safe-bytes")).toBeNull();
        expect(screen.getByTestId("home-clean")).toBeDisabled();
        expect(screen.getByTestId("home-clean")).toHaveTextContent("—");
        expect(screen.getByTestId("quick-clean").querySelector(".quick-value")).toHaveTextContent(/^—$/);
      },
    ],
  ];
  const table = cases.flatMap(([name, arrange, check]) => (["en", "pt-BR"] as const).map((locale) => [name, locale, arrange, check] as const));
  it.each(table)("%s failing (%s) is said as a failure, its figures as —", async (_name, locale, arrange, check) => {
    setLocale(locale);
    arrange();
    volumeSpaceStore.setState({ data: volume(0), error: null });
    await mount();
    await scan();
    check(locale);
  });
});

describe("hero", () => {
  it("shows placeholders without figures, and no hint or projection", async () => {
    await mount();
    expect(screen.getByTestId("home-figure-placeholder")).toBeInTheDocument();
    expect(screen.getByTestId("capacity-placeholder")).toBeInTheDocument();
    expect(screen.queryByTestId("home-purgeable")).toBeNull();
    expect(screen.queryByTestId("home-projection")).toBeNull();
  });

  // Figures that cannot be read are waited for no longer, and nothing says they are live.
  it.each([
    ["en", "Could not read the disk's figures: Read/write error: the system refused", "Details: Input/output error (os error 5)"],
    ["pt-BR", "Não foi possível ler os números do disco: Erro de leitura/gravação: o sistema recusou", "Detalhes: Input/output error (os error 5)"],
  ] as const)("says the disk's figures could not be read instead of placeholders (%s)", async (locale, text, hover) => {
    setLocale(locale);
    const failure = {
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    };
    volumeSpaceStore.setState({ data: null, error: failure });
    await mount();
    expect(screen.getByTestId("load-failed")).toHaveTextContent(text);
    expect(screen.getByTestId("load-failed")).toHaveAttribute("title", hover);
    expect(screen.queryByTestId("home-figure-placeholder")).toBeNull();
    expect(screen.queryByTestId("capacity-placeholder")).toBeNull();
    expect(document.querySelector(".live-dot:not(.failed)")).toBeNull();
    expect(screen.getByTestId("home-live-failed")).toBeInTheDocument();
    // Figures read before the failure are not the disk's now: they show no more.
    act(() => volumeSpaceStore.setState({ data: volume(0) }));
    expect(screen.queryByTestId("capacity-bar")).toBeNull();
    expect(screen.getByTestId("home-available-unread")).toHaveTextContent("—");
    expect(screen.getByTestId("load-failed")).toHaveTextContent(text);
    expect(screen.getByTestId("home-live-failed")).toBeInTheDocument();
  });

  it.each([
    [99_999_999, false],
    [100_000_000, true],
  ])("purgeable %i bytes: hint shown %s", async (purgeable, shown) => {
    volumeSpaceStore.setState({ data: volume(purgeable) });
    await mount();
    expect(screen.queryByTestId("home-purgeable") !== null).toBe(shown);
    expect(screen.getByTestId("capacity-bar")).toHaveAttribute("aria-label", "100.0 GB free of 500.0 GB");
  });

  it("after a smart scan shows what can be freed, the projection and a reclaim segment", async () => {
    volumeSpaceStore.setState({ data: volume(0) });
    await mount();
    await scan();
    expect(screen.getByTestId("home-projection")).toHaveTextContent("After cleanup");
    expect(screen.getByTestId("home-clean")).toHaveTextContent("Clean 2.0 GB");
    expect(screen.getByTestId("home-clean")).toBeEnabled();
    expect(document.querySelector('.capacity-seg[data-segment="reclaim"]')).not.toBeNull();
  });

  // 5.5 MB to free moves 100.0 GB to 100.0 GB: the gain is said beside, never two equal figures alone.
  it.each([
    ["en", "(+5.5 MB)"],
    ["pt-BR", "(+5,5 MB)"],
  ] as const)("a gain too small to move the figure is said (%s)", async (locale, gain) => {
    setLocale(locale);
    backend.loadItems.mockResolvedValue([target("npm_cache", { size_bytes: 5_500_000 })]);
    backend.scanForgotten.mockResolvedValue({ ...FORGOTTEN, installers: [] });
    backend.loadOrphans.mockResolvedValue([]);
    volumeSpaceStore.setState({ data: volume(0) });
    await mount();
    await scan();
    expect(screen.getByTestId("home-safe-bytes")).toHaveTextContent(gain.slice(2, -1));
    expect(screen.getByTestId("home-projection")).toHaveTextContent(gain);
  });

  it("the safe figure starts at its own value, not easing down from the free space it replaces", async () => {
    vi.stubGlobal("requestAnimationFrame", () => 1);
    vi.stubGlobal("cancelAnimationFrame", () => {});
    try {
      volumeSpaceStore.setState({ data: volume(0) });
      await mount();
      expect(screen.getByTestId("home-available")).toHaveTextContent("100.0 GB");
      await scan();
      expect(screen.getByTestId("home-safe-bytes")).toHaveTextContent("2.0 GB");
    } finally {
      vi.unstubAllGlobals();
    }
  });

  // language, the clean button, the big figure, the legend's reclaim figure
  const small: [string, string, string, string][] = [
    ["en", "Clean 5.3 MB", "5.3 MB", "5.3 MB"],
    ["pt-BR", "Limpar 5,3 MB", "5,3 MB", "5,3 MB"],
  ];
  it.each(small)("%s: a safe set under 0.1 GB is written in the unit that shows it", async (locale, button, figure, legend) => {
    setLocale(locale as "en" | "pt-BR");
    volumeSpaceStore.setState({ data: volume(0) });
    backend.loadItems.mockResolvedValue([target("npm_cache", { size_bytes: 5_300_000 })]);
    await mount();
    await scan();
    expect(screen.getByTestId("home-clean")).toHaveTextContent(button);
    expect(screen.getByTestId("home-safe-bytes")).toHaveTextContent(new RegExp(`^${figure}$`));
    expect(document.querySelector('.capacity-legend-item[data-segment="reclaim"] strong')).toHaveTextContent(new RegExp(`^${legend}$`));
    expect(screen.getByTestId("home-hero")).not.toHaveTextContent(/(^|\D)0[.,]0 GB/);
  });

  it("a safe set of 0 bytes leaves the clean button off and draws no reclaim segment", async () => {
    volumeSpaceStore.setState({ data: volume(0) });
    backend.loadItems.mockResolvedValue([target("npm_cache", { size_bytes: 0, exists: false })]);
    await mount();
    await scan();
    expect(screen.getByTestId("home-clean")).toBeDisabled();
    expect(document.querySelector('.capacity-seg[data-segment="reclaim"]')).toBeNull();
  });
});

describe("reminder banner", () => {
  // settings, stored last clean (days ago), expected text or null
  const cases: [string, number, number | null, RegExp | null][] = [
    ["off", 0, null, null],
    ["never cleaned", 14, null, /haven't cleaned up here yet/],
    ["due", 14, 20, /20 day\(s\) since your last cleanup/],
    ["not due yet", 14, 3, null],
  ];
  it.each(cases)("%s", async (_name, reminderDays, days, text) => {
    if (days !== null) localStorage.setItem(LAST_CLEAN_KEY, String(Date.now() - days * 86_400_000 - 1000));
    await mount({ reminderDays });
    const banner = screen.queryByTestId("home-reminder");
    if (text === null) expect(banner).toBeNull();
    else expect(banner).toHaveTextContent(text);
    if (text !== null) {
      await scan();
      expect(screen.queryByTestId("home-reminder")).toBeNull();
    }
  });
});

describe("menu bar's smart scan", () => {
  it("a request made before the home existed runs once when it mounts, a later one runs again", async () => {
    requestSmartScan();
    await mount();
    await screen.findByTestId("home-clean");
    expect(backend.scanForgotten).toHaveBeenCalledTimes(1);
    act(() => requestSmartScan());
    await flush();
    expect(backend.scanForgotten).toHaveBeenCalledTimes(2);
    // The event alone, without a request, runs nothing.
    act(() => void window.dispatchEvent(new Event("nimbra:smart-scan")));
    await flush();
    expect(backend.scanForgotten).toHaveBeenCalledTimes(2);
  });
});

describe("safe clean dialog", () => {
  it("lists the items that will go and notes the skipped ones", async () => {
    await mount();
    await scan();
    fireEvent.click(screen.getByTestId("home-clean"));
    const dialog = await screen.findByRole("alertdialog");
    const items = within(dialog).getByTestId("home-confirm-items");
    expect(items.querySelectorAll("li")).toHaveLength(1);
    expect(items).toHaveTextContent("2.0 GB");
    expect(dialog).toHaveTextContent("Some items are left out for now");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await flush();
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});

describe("the note after a safe clean", () => {
  it.each(nothing)("%s: a clean where nothing went offers no Trash", async (locale, openTrash, note) => {
    setLocale(locale as "en" | "pt-BR");
    const go = vi.fn();
    await mount();
    await scan();
    fireEvent.click(screen.getByTestId("home-clean"));
    const dialog = await screen.findByRole("alertdialog");
    backend.clean.mockResolvedValue({
      ...dryReport(),
      dry_run: false,
      total_bytes: 0,
      trashed_bytes: 0,
      items: [{ id: "npm_cache", path: "/Users/a/npm_cache", bytes: 0, entries_removed: 0, errors: [], to_trash: true, trash_failed: ["/Users/a/npm_cache/x"] }],
    });
    fireEvent.click(within(dialog).getAllByRole("button").at(-1)!);
    await flush();
    const result = await screen.findByTestId("home-clean-result");
    expect(result).toHaveTextContent(note);
    expect(within(result).queryByRole("button", { name: openTrash })).toBeNull();
    expect(go).not.toHaveBeenCalled();
  });
});

describe("language switch", () => {
  const child = (bucket: string, key: string, label: string) => ({
    id: `${bucket}/${key}`,
    bucket,
    key,
    label,
    kb: null,
    category: "app",
    safety: "safe" as const,
    default_selected: true,
    size_bytes: 300_000_000,
    members: [],
    member_count: 0,
    path: `/Users/a/${bucket}/${key}`,
    app_path: null,
    bundle_hint: null,
    running: null,
  });
  const slackCache = child("user_caches", "com.tinyspeck.slackmacgap", "Slack");
  const slackSupport = { ...child("app_support_caches", "Slack", "Slack"), cleans: ["Cache"] };
  const items = [
    ...SCAN,
    target("user_caches", { default_selected: false, size_bytes: 300_000_000, children: [slackCache] }),
    target("app_support_caches", { default_selected: false, size_bytes: 300_000_000, children: [slackSupport] }),
  ];
  const entry = (id: string) => ({ id, path: `/Users/a/${id}`, bytes: 300_000_000, entries_removed: 1, errors: [], to_trash: true, trash_failed: [] });

  it("the map, the confirmation list and a note already shown follow it; an app's cache and internal caches are told apart", async () => {
    bin = { items: [], total_bytes: 700_000_000, count: 3, blocked: false };
    cleanStore.setState({ items: structuredClone(items) });
    backend.loadItems.mockResolvedValue(structuredClone(items));
    backend.clean.mockResolvedValue({ ...dryReport(), items: [entry(slackCache.id), entry(slackSupport.id)] });
    const view = await mount();
    await scan();
    const again = () =>
      view.rerender(
        <SettingsProvider>
          <DashboardScreen go={view.go} active store={view.store} />
        </SettingsProvider>,
      );
    const map = () => screen.getByTestId("home-map");
    expect(within(map()).getByRole("button", { name: /^Trash,/ })).toBeInTheDocument();

    fireEvent.click(screen.getByTestId("home-clean"));
    const list = () => within(screen.getByRole("alertdialog")).getByTestId("home-confirm-items");
    await screen.findByRole("alertdialog");
    expect([...list().querySelectorAll("li > span:first-child")].map((e) => e.textContent)).toEqual(["Slack — cache", "Slack — internal caches"]);

    act(() => setLocale("pt-BR"));
    again();
    expect(within(map()).getByRole("button", { name: /^Lixeira,/ })).toBeInTheDocument();
    expect(list()).toHaveTextContent("Slack — caches internos");

    // The clean stops on an unreadable whitelist; its note follows the next switch.
    backend.cleanWhitelist.mockRejectedValue(new WhitelistUnreadableError({ code: "io", params: { detail: "whitelist.json: x" }, message: "" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Mover para a Lixeira" }));
    await flush();
    expect(screen.getByRole("alert")).toHaveTextContent("whitelist.json: x");
    const portuguese = screen.getByRole("alert").textContent;
    act(() => setLocale("en"));
    again();
    expect(screen.getByRole("alert").textContent).not.toBe(portuguese);
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't read your “Never clean” list");
  });
});

describe("tiles and rows", () => {
  it("the Trash tile reads the Trash again after it is emptied elsewhere", async () => {
    bin = { items: [], total_bytes: 3_000_000_000, count: 2, blocked: false };
    await mount();
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:trashed"));
    });
    await flush();
    expect(screen.getByTestId("quick-trash")).toHaveTextContent("3.0 GB");
    bin = { items: [], total_bytes: 0, count: 0, blocked: false };
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:trash-emptied"));
    });
    await flush();
    expect(screen.getByTestId("quick-trash")).not.toHaveTextContent("3.0 GB");
  });

  // language, review total before and after, hero line after, the Trash tile's name on the map
  const emptied: [string, string, string, string, RegExp][] = [
    ["en", "For you to review · 4.7 GB", "For you to review · 4.0 GB", "+4.0 GB for you to review", /^Trash,/],
    ["pt-BR", "Para você revisar · 4,7 GB", "Para você revisar · 4,0 GB", "+4,0 GB para você revisar", /^Lixeira,/],
  ];
  it.each(emptied)("%s: every figure that counts the Trash follows its emptying", async (locale, before, after, heroAfter, block) => {
    setLocale(locale as "en" | "pt-BR");
    volumeSpaceStore.setState({ data: volume(0) });
    bin = { items: [], total_bytes: 700_000_000, count: 3, blocked: false };
    await mount();
    await scan();
    await act(async () => void window.dispatchEvent(new CustomEvent("nimbra:trashed")));
    await flush();
    const review = () => screen.getByTestId("home-review").closest(".card") as HTMLElement;
    const trashRow = () => screen.getByTestId("home-review").querySelector('[data-row="trash"] .cell-size');
    expect(review().querySelector(".card-head")).toHaveTextContent(before);
    expect(trashRow()).toHaveTextContent(/^700 MB$/);
    expect(within(screen.getByTestId("home-map")).getByRole("button", { name: block })).toBeInTheDocument();

    bin = { items: [], total_bytes: 0, count: 0, blocked: false };
    await act(async () => void window.dispatchEvent(new CustomEvent("nimbra:trash-emptied")));
    await flush();
    expect(screen.getByTestId("quick-trash")).toHaveTextContent("0 B");
    expect(review().querySelector(".card-head")).toHaveTextContent(after);
    expect(trashRow()).toHaveTextContent(/^0 B$/);
    expect(screen.getByTestId("home-hero")).toHaveTextContent(heroAfter);
    expect(within(screen.getByTestId("home-map")).queryByRole("button", { name: block })).toBeNull();
  });

  it.each([
    ["en", "Your backups folder leads outside your user folder"],
    ["pt-BR", "A pasta de backups leva para fora da sua pasta de usuário"],
  ])("%s: backups kept outside the home folder are not offered, and the row says why", async (locale, why) => {
    setLocale(locale as "en" | "pt-BR");
    backend.scanForgotten.mockResolvedValue({ ...FORGOTTEN, backups_outside_home: true });
    await mount();
    await scan();
    const row = screen.getByTestId("home-review").querySelector('[data-row="backups"]') as HTMLElement;
    expect(row).toHaveTextContent(why);
    expect(within(row).getByRole("button")).toBeDisabled();
  });

  // The scan measured the Trash as 700 MB; macOS now lets nothing of it be read. The scan
  // could read no more of a blocked Trash than the bin's reading: no figure stands for it.
  it("a blocked Trash says so and draws no figure, the scan's neither; its review row offers nothing", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
    await flush();
    const tile = screen.getByTestId("quick-trash");
    expect(tile).toHaveTextContent("Needs Full Disk Access");
    expect(tile).toHaveTextContent("—");
    await scan();
    expect(screen.getByTestId("quick-trash")).toHaveTextContent("—");
    expect(screen.getByTestId("quick-trash")).not.toHaveTextContent(/\d/);
    const row = screen.getByTestId("home-review").querySelector('[data-row="trash"]') as HTMLElement;
    expect(row).toHaveTextContent("The Trash could not be read");
    expect(row.querySelector(".cell-size")).toHaveTextContent("—");
    expect(within(row).getByRole("button")).toBeDisabled();
    expect(within(screen.getByTestId("home-map")).queryByRole("button", { name: /^Trash,/ })).toBeNull();
  });

  // The Trash screen reads the bin through the shared reading: Home draws its latest one.
  it("the Trash screen's reading that failed takes Home's Trash figure, and Home offers to read again", async () => {
    bin = { items: [], total_bytes: 602_000, count: 1, blocked: false };
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
    await flush();
    expect(screen.getByTestId("quick-trash")).toHaveTextContent("602");
    act(() => trashReading.setState({ bin: null, error: new Error("Permission denied") }));
    expect(screen.getByTestId("quick-trash").querySelector(".quick-value")).toHaveTextContent(/^—$/);
    const again = screen.getAllByRole("button", { name: "Try again" });
    expect(again.length).toBeGreaterThan(0);
    act(() => trashReading.setState({ bin: { items: [], total_bytes: 9_000, count: 1, blocked: false }, error: null }));
    expect(screen.getByTestId("quick-trash")).toHaveTextContent("9.0 KB");
    trashReading.setState({ bin: null, error: null });
  });

  it("the leftovers row opens the uninstall screen at its leftovers tab; the map block at its default tab", async () => {
    const { go } = await mount();
    await scan();
    fireEvent.click(within(screen.getByTestId("home-review")).getAllByRole("button", { name: "Review" })[0]);
    expect(sessionStorage.getItem("nimbra.uninstallTab")).toBe("orphans");
    expect(go).toHaveBeenLastCalledWith("uninstall");
    sessionStorage.clear();
    const block = document.querySelector('[data-path="block:orphans"]');
    expect(block).not.toBeNull();
    fireEvent.click(block!);
    expect(go).toHaveBeenLastCalledWith("uninstall");
    expect(sessionStorage.getItem("nimbra.uninstallTab")).toBeNull();
  });

  it("leftovers that could not be read are said so, never shown as none, and the row still opens them", async () => {
    backend.loadOrphans.mockResolvedValue(null);
    const { go } = await mount();
    await scan();
    const review = screen.getByTestId("home-review");
    expect(review).toHaveTextContent("Couldn't check: open it to see why");
    expect(review).not.toHaveTextContent("0 removed app(s) left files behind");
    fireEvent.click(within(review).getAllByRole("button", { name: "Review" })[0]);
    expect(go).toHaveBeenLastCalledWith("uninstall");
  });

  // locale, heading, the move button, the reason as written
  const stayed: [Locale, string, string, string][] = [
    ["en", "1 item(s) could not go to the Trash", "Move to Trash", "macOS did not allow it (no permission)"],
    ["pt-BR", "1 item(ns) não puderam ir para a Lixeira", "Mover para a Lixeira", "o macOS não permitiu (sem permissão)"],
  ];
  it.each(stayed)("the forgotten panel says which items stayed and why, in %s", async (locale, heading, move, reason) => {
    setLocale(locale);
    const refusal = "trashItemAtURL failed: Operation not permitted";
    backend.trashForgotten.mockImplementation(async (paths: string[]) => ({
      dry_run: false,
      total_bytes: 0,
      trashed: [],
      errors: paths.map((p) => `${p}: ${refusal}`),
      error_reasons: paths.map(() => ({ kind: "permission" })),
      rejected: [],
    }));
    await mount();
    await scan();
    fireEvent.click(document.querySelector('[data-row="installers"] button')!);
    const panel = await screen.findByTestId("forgotten-panel");
    fireEvent.click(within(panel).getByTestId("forgotten-row"));
    fireEvent.click(within(panel).getByTestId("forgotten-trash"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: move }));
    await flush();
    const outcome = await screen.findByTestId("forgotten-outcome");
    expect(outcome).toHaveTextContent(heading);
    expect(outcome).toHaveTextContent(`/Users/a/Downloads/a.dmg: ${reason}`);
    // The engine's words stay only as the details, on hover.
    expect(outcome).not.toHaveTextContent("trashItemAtURL");
    expect(outcome).not.toHaveTextContent("Operation not permitted");
    expect(outcome.querySelector(".removal-reason")?.getAttribute("title")).toContain(refusal);
    expect(within(screen.getByTestId("forgotten-panel")).getByRole("checkbox")).toBeChecked();
  });

  // The call layer adds a refusal's text at arrival; the panel words it from its record
  // when shown, so a switch of language after the outcome changes it too.
  it("the forgotten panel's refusals follow a language switch", async () => {
    setLocale("pt-BR");
    backend.trashForgotten.mockImplementation(async (paths: string[]) =>
      withRejectedErrors({
        dry_run: false,
        total_bytes: 0,
        trashed: [],
        errors: [],
        error_reasons: [],
        rejected: paths.map((path) => ({ code: "no_longer_exists", params: { path }, message: `${path}: não existe mais` })),
      }),
    );
    const { rerender, go, store } = await mount();
    await scan();
    fireEvent.click(document.querySelector('[data-row="installers"] button')!);
    const panel = await screen.findByTestId("forgotten-panel");
    fireEvent.click(within(panel).getByTestId("forgotten-row"));
    fireEvent.click(within(panel).getByTestId("forgotten-trash"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Mover para a Lixeira" }));
    await flush();
    expect(await screen.findByTestId("forgotten-outcome")).toHaveTextContent("/Users/a/Downloads/a.dmg: não existe mais");
    // The shell draws the screen again when the language changes.
    act(() => setLocale("en"));
    rerender(
      <SettingsProvider>
        <DashboardScreen go={go} active store={store} />
      </SettingsProvider>,
    );
    await flush();
    const outcome = screen.getByTestId("forgotten-outcome");
    expect(outcome).toHaveTextContent("/Users/a/Downloads/a.dmg: no longer exists");
    expect(outcome).not.toHaveTextContent("não existe mais");
    // Once: the text the call layer added is not a second failure.
    expect(outcome.querySelectorAll("li")).toHaveLength(1);
  });

  it("the forgotten panel keeps the engine's words when it gave no reason", async () => {
    await mount();
    await scan();
    fireEvent.click(document.querySelector('[data-row="installers"] button')!);
    const panel = await screen.findByTestId("forgotten-panel");
    fireEvent.click(within(panel).getByTestId("forgotten-row"));
    fireEvent.click(within(panel).getByTestId("forgotten-trash"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Move to Trash" }));
    await flush();
    expect(await screen.findByTestId("forgotten-outcome")).toHaveTextContent("/Users/a/Downloads/a.dmg: busy");
  });
});

// The large files and the leftovers read in part: Home says how many places were not read,
// which ones on hover, and their figures as "at least".
describe("figures from lists read in part", () => {
  const said = {
    en: { one: "1 folder or file could not be read, so what it holds may be missing here.", two: "2 folders or files could not be read, so what they hold may be missing here.", atLeast: /^at least \S+ \S+$/, total: /at least \S+ \S+ in total/i },
    "pt-BR": { one: "Não foi possível ler 1 pasta ou arquivo: o que há nele pode estar faltando aqui.", two: "Não foi possível ler 2 pastas ou arquivos: o que há neles pode estar faltando aqui.", atLeast: /^pelo menos \S+ \S+$/, total: /pelo menos \S+ \S+ no total/i },
  } as const;
  afterEach(() => largeFilesStore.reset());

  it.each(["en", "pt-BR"] as const)("say what was not read (%s)", async (locale) => {
    setLocale(locale);
    const lockedLarge = ["/Users/a/Downloads/locked", "/Users/a/Movies/old"];
    largeFilesStore.setState({ files: [{ path: "/Users/a/Movies/trip.mov", size_bytes: 300_000_000, modified_secs: 1 }], notRead: lockedLarge });
    const lockedLeftovers = ["/Users/a/Library/Containers"];
    backend.loadOrphans.mockResolvedValue(
      Object.assign(
        [{ bundle_id: "com.gone", items: [], total_bytes: 1_000_000_000, last_modified_secs: 0, recently_used: false, may_contain_user_data: false }],
        { notRead: lockedLeftovers },
      ),
    );
    await mount();
    await scan();

    const tile = screen.getByTestId("quick-large");
    const tileHint = within(tile).getByText(said[locale].two);
    expect(tileHint).toHaveAttribute("title", lockedLarge.join("\n"));
    expect(tile.querySelector(".quick-value")).toHaveTextContent(said[locale].atLeast);

    const row = screen.getByTestId("home-review").querySelector('[data-row="orphans"]') as HTMLElement;
    expect(within(row).getByText(said[locale].one)).toHaveAttribute("title", lockedLeftovers[0]);
    expect(row.querySelector(".cell-size")).toHaveTextContent(said[locale].atLeast);
    expect(screen.getByTestId("home-map").closest(".card")).toHaveTextContent(said[locale].total);
  });

  // The apps' answer names an Applications folder it could not list: what is there is not counted.
  it.each(["en", "pt-BR"] as const)("the apps' figure when a folder of them was not listed (%s)", async (locale) => {
    setLocale(locale);
    const app = (name: string, path: string, size: number, folderUnread = false) => ({
      name,
      bundle_id: folderUnread ? null : `com.example.${name}`,
      version: null,
      path,
      size_bytes: size,
      protected: false,
      icon_base64: null,
      folder_unread: folderUnread,
    });
    appsStore.setState({
      apps: [app("Notes", "/Applications/Notes.app", 36_900), app("Applications", "/Users/a/Applications", 0, true)],
      error: null,
    });
    volumeSpaceStore.setState({ data: volume(0), error: null });
    try {
      await mount();
      const tile = screen.getByTestId("quick-uninstall");
      expect(within(tile).getByText(said[locale].one)).toHaveAttribute("title", "/Users/a/Applications");
      expect(tile.querySelector(".quick-value")).toHaveTextContent(said[locale].atLeast);
      const legend = document.querySelector('.capacity-legend-item[data-segment="apps"]') as HTMLElement;
      expect(legend.querySelector("strong")).toHaveTextContent(said[locale].atLeast);
    } finally {
      appsStore.invalidate();
    }
  });
});

// A download folder or an installer that could not be read: the row never reads as none
// found and 0 B; it says how many places were not read, figures read "at least" or "—",
// and its panel names them instead of "Nothing found".
describe("review figures read in part", () => {
  const locked = "/Users/a/Downloads";
  const cases: [Locale, string, ForgottenScan["installers"], string[], string, string, RegExp][] = [
    ["en", "a download folder", [], [locked], "0 installer(s) found; 1 place(s) could not be read, so there may be more", "—", /Nothing found/],
    ["pt-BR", "a download folder", [], [locked], "0 instalador(es) encontrado(s); 1 local(is) não pôde(puderam) ser lido(s)", "—", /Nada encontrado/],
    ["en", "an installer", FORGOTTEN.installers, ["/Users/a/Downloads/a.dmg"], "1 installer(s) found; 1 place(s) could not be read", "at least 3.0 GB", /Nothing found/],
    ["pt-BR", "an installer", FORGOTTEN.installers, ["/Users/a/Downloads/a.dmg"], "1 instalador(es) encontrado(s); 1 local(is)", "pelo menos 3,0 GB", /Nada encontrado/],
  ];
  it.each(cases)("%s, %s not read: says so, never 0 B nor \"Nothing found\"", async (locale, _name, installers, notRead, hint, size, none) => {
    setLocale(locale);
    backend.scanForgotten.mockResolvedValue({ ...FORGOTTEN, installers, not_read: notRead });
    await mount();
    await scan();
    const review = screen.getByTestId("home-review");
    const row = review.querySelector('[data-row="installers"]') as HTMLElement;
    expect(row).toHaveTextContent(hint);
    expect(row.querySelector(".cell-size")).toHaveTextContent(new RegExp(`^${size}$`));
    expect(review.closest(".card")!.querySelector(".card-head")).toHaveTextContent("—");
    fireEvent.click(within(row).getByRole("button"));
    const panel = await screen.findByTestId("forgotten-panel");
    expect(within(panel).getByTestId("forgotten-not-read")).toHaveTextContent(notRead[0]);
    expect(panel).not.toHaveTextContent(none);
    if (installers.length > 0) expect(within(panel).getByTestId("forgotten-row").querySelector(".cell-size")).toHaveTextContent(size);
  });

  it.each([
    ["en", "at least 1.0 GB"],
    ["pt-BR", "pelo menos 1,0 GB"],
  ] as const)("%s: leftovers whose size counts an unread part read at least", async (locale, size) => {
    setLocale(locale);
    backend.loadOrphans.mockResolvedValue([
      {
        bundle_id: "com.gone",
        items: [{ path: "/Users/a/Library/Caches/com.gone", kind: "Cache", size_bytes: 1_000_000_000, modified_secs: 0, size_unread: true }],
        total_bytes: 1_000_000_000,
        last_modified_secs: 0,
        recently_used: false,
        may_contain_user_data: false,
      },
    ]);
    await mount();
    await scan();
    const review = screen.getByTestId("home-review");
    expect(review.querySelector('[data-row="orphans"] .cell-size')).toHaveTextContent(new RegExp(`^${size}$`));
    expect(review.closest(".card")!.querySelector(".card-head")).toHaveTextContent("—");
  });

  it.each([
    ["en", "0 device backup(s) found; 1 could not be read"],
    ["pt-BR", "0 backup(s) de dispositivo encontrado(s); 1 não pôde(puderam) ser lido(s)"],
  ] as const)("%s: an unread backups folder is said on its own row, never 0 B", async (locale, hint) => {
    setLocale(locale);
    backend.scanForgotten.mockResolvedValue({ ...FORGOTTEN, not_read: ["/Users/a/Library/Application Support/MobileSync/Backup"] });
    await mount();
    await scan();
    const review = screen.getByTestId("home-review");
    const backups = review.querySelector('[data-row="backups"]') as HTMLElement;
    expect(backups).toHaveTextContent(hint);
    expect(backups.querySelector(".cell-size")).toHaveTextContent(/^—$/);
    // The installers were read whole: their row is as before.
    expect(review.querySelector('[data-row="installers"] .cell-size')).toHaveTextContent(/^3\.0 GB$|^3,0 GB$/);
  });
});

// A project search that could not read a place, or a build folder's whole size: the map's
// total and the developer figure are floors, said as such.
describe("build folders read in part, on Home", () => {
  it.each([
    ["en", "not_read", "at least"],
    ["pt-BR", "not_read", "pelo menos"],
    ["en", "size_unread", "at least"],
    ["pt-BR", "size_unread", "pelo menos"],
  ] as const)("%s, %s: the map's total says %s", async (locale, field, atLeast) => {
    setLocale(locale);
    bin = { items: [], total_bytes: 0, count: 0, blocked: false };
    backend.scanProjects.mockResolvedValue({
      artifacts: [
        {
          path: "/Users/a/Projects/shop/node_modules",
          kind: "node_modules",
          project_name: "shop",
          project_path: "/Users/a/Projects/shop",
          size_bytes: 2_000_000_000,
          modified_secs: 1,
          recent: false,
          ...(field === "size_unread" ? { size_unread: true } : {}),
        },
      ],
      roots: [],
      total_bytes: 2_000_000_000,
      ...(field === "not_read" ? { not_read: ["/Users/a/Projects/shut"] } : {}),
    });
    await mount();
    await scan();
    const map = screen.getByTestId("home-map").closest(".card") as HTMLElement;
    expect(map.querySelector(".card-head")).toHaveTextContent(atLeast);
    const dev = screen.getByTestId("home-review").querySelector('[data-row="dev"] .cell-size')!;
    expect(dev.textContent).toMatch(new RegExp(`^(${atLeast} .*|—)$`));
  });
});

// A cache item not wholly read is never in the safe figure: Home says it left it out.
describe("a cache item not wholly read, on Home", () => {
  it.each([
    ["en", "1 cache item(s) could not be read whole and are left out of this figure: see Clean."],
    ["pt-BR", "1 item(ns) de cache não pôde(puderam) ser lido(s) por inteiro e fica(m) fora deste número: veja Limpar."],
  ] as const)("%s: says so beside the safe figure, which leaves it out", async (locale, said) => {
    setLocale(locale);
    const locked = {
      id: "user_caches/com.google.Chrome",
      bucket: "user_caches",
      key: "com.google.Chrome",
      label: "Chrome",
      kb: null,
      category: "browser",
      safety: "safe" as const,
      default_selected: true,
      size_bytes: 4_096,
      members: ["com.google.Chrome"],
      member_count: 1,
      path: "/Users/a/Library/Caches/com.google.Chrome",
      app_path: null,
      bundle_hint: null,
      running: null,
      failure: { kind: "not_read" as const },
      error: "not read: /Users/a/Library/Caches/com.google.Chrome",
    };
    backend.loadItems.mockResolvedValue([...structuredClone(SCAN), target("user_caches", { rel_path: "Library/Caches", size_bytes: 4_096, children: [locked] })]);
    await mount();
    await scan();
    expect(screen.getByTestId("home-caches-not-read")).toHaveTextContent(said);
    expect(screen.getByTestId("home-safe-bytes")).toHaveTextContent(/2[.,]0 GB/);
  });
});
