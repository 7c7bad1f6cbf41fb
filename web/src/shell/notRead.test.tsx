// A list the back end could not read whole says so on its screen: how many places were not
// read (one or several, in the words for that many), which ones on hover and in a list that
// opens, and the figure drawn from the list as "at least", in both languages.
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import type { DuplicateGroup, LargeFile, OrphanGroup, ReadList } from "../api/types";
import { setLocale } from "../i18n";
import { appsStore } from "../lib/appsStore";
import { largeFilesStore } from "../lib/largeFilesStore";
import { orphansStore } from "../lib/orphansStore";
import { DuplicatesScreen } from "../screens/duplicates/DuplicatesScreen";
import { LargeFilesScreen } from "../screens/large/LargeFilesScreen";
import { OrphansPanel } from "../screens/uninstall/OrphansPanel";
import { SettingsProvider } from "../settings/settings";

const read = <T,>(items: T[], notRead: string[]): ReadList<T> => Object.assign(items, { notRead });

const large: LargeFile[] = [{ path: "/Users/a/Movies/trip.mov", size_bytes: 300_000_000, modified_secs: 1_700_000_000 }];
const copies: DuplicateGroup[] = [{ size_bytes: 3_000, hash: "aa", paths: ["/Users/a/Documents/a.txt", "/Users/a/Documents/copy/a.txt"] }];
// A leftover measured only in part is among what was not read.
const leftovers = (sizeUnread: boolean): OrphanGroup[] => [
  {
    bundle_id: "com.gone.Editor",
    items: [{ path: "/Users/a/Library/Caches/com.gone.Editor", kind: "Cache", size_bytes: 5_000_000, modified_secs: 1, size_unread: sizeUnread }],
    total_bytes: 5_000_000,
    last_modified_secs: 1,
    recently_used: false,
    may_contain_user_data: false,
  },
];

interface Row {
  name: string;
  view: () => ReactElement;
  answer: (notRead: string[], found?: boolean) => void;
  notRead: string[];
  start?: { en: string; "pt-BR": string };
  /** The figure drawn from the list, as the screen writes it; `whole`: with all read (en). */
  figure: { en: RegExp; "pt-BR": RegExp; whole: RegExp };
  /** A list with nothing in it, where not all was read: what is said, and the "none" it is not. */
  empty?: { en: string; "pt-BR": string; none: { en: string; "pt-BR": string } };
}

const rows: Row[] = [
  {
    name: "large files",
    view: () => <LargeFilesScreen />,
    answer: (notRead, found = true) => void vi.spyOn(api, "findLargeFiles").mockResolvedValue(read(found ? [...large] : [], notRead)),
    notRead: ["/Users/a/Downloads/locked", "/Users/a/Movies/old"],
    figure: { en: /^At least 1 file\(s\) found$/, "pt-BR": /^Pelo menos 1 arquivo\(s\) encontrado\(s\)$/, whole: /^1 file\(s\) found$/ },
    empty: {
      en: "No large files in what could be read",
      "pt-BR": "Nenhum arquivo grande no que pôde ser lido",
      none: { en: "No files match these filters", "pt-BR": "Nenhum arquivo com esses filtros" },
    },
  },
  {
    name: "duplicates",
    view: () => <DuplicatesScreen />,
    answer: (notRead, found = true) => void vi.spyOn(api, "findDuplicates").mockResolvedValue(read(found ? [...copies] : [], notRead)),
    notRead: ["/Users/a/Documents/locked"],
    start: { en: "Find duplicates", "pt-BR": "Procurar duplicados" },
    figure: { en: /^At least 1 group\(s\) of duplicates$/, "pt-BR": /^Pelo menos 1 grupo\(s\) de duplicados$/, whole: /^1 group\(s\) of duplicates$/ },
    empty: {
      en: "No duplicates in what could be read",
      "pt-BR": "Nenhum duplicado no que pôde ser lido",
      none: { en: "No duplicate files in these folders", "pt-BR": "Nenhum arquivo duplicado nessas pastas" },
    },
  },
  {
    name: "leftovers",
    view: () => <OrphansPanel />,
    answer: (notRead) => void vi.spyOn(api, "findOrphans").mockResolvedValue(read(leftovers(notRead.length > 0), notRead)),
    notRead: ["/Users/a/Library/Caches/com.gone.Editor", "/Users/a/Library/Containers"],
    figure: { en: /^at least 5[.,]0 MB$/, "pt-BR": /^pelo menos 5[.,]0 MB$/, whole: /^5\.0 MB$/ },
  },
];

const said = {
  en: (n: number) =>
    n === 1
      ? "1 folder or file could not be read, so what it holds may be missing here."
      : `${n} folders or files could not be read, so what they hold may be missing here.`,
  "pt-BR": (n: number) =>
    n === 1
      ? "Não foi possível ler 1 pasta ou arquivo: o que há nele pode estar faltando aqui."
      : `Não foi possível ler ${n} pastas ou arquivos: o que há neles pode estar faltando aqui.`,
};
const which = { en: "Which ones", "pt-BR": "Ver quais" };

beforeEach(() => {
  largeFilesStore.reset();
  orphansStore.getState().reset();
  appsStore.invalidate();
  vi.spyOn(api, "listApps").mockResolvedValue([]);
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("a list read in part", () => {
  const cases = rows.flatMap((row) => (["en", "pt-BR"] as const).map((locale) => [row.name, locale, row] as const));
  it.each(cases)("%s says what it could not read (%s)", async (_name, locale, row) => {
    setLocale(locale);
    row.answer(row.notRead);
    render(<SettingsProvider>{row.view()}</SettingsProvider>);
    if (row.start) fireEvent.click(await screen.findByRole("button", { name: row.start[locale] }));
    await act(async () => {});
    const note = await screen.findByTestId("not-read", {}, { timeout: 15_000 });
    expect(note).toHaveTextContent(said[locale](row.notRead.length));
    expect(note).toHaveAttribute("title", row.notRead.join("\n"));
    fireEvent.click(screen.getByText(which[locale]));
    for (const path of row.notRead) expect(screen.getByText(path)).toBeInTheDocument();
    expect(screen.getAllByText(row.figure[locale]).length).toBeGreaterThan(0);
  });

  // Nothing found in what could be read is no "at least 0" beside a "none".
  const empties = rows.flatMap((row) => (row.empty ? (["en", "pt-BR"] as const).map((locale) => [row.name, locale, row] as const) : []));
  it.each(empties)("%s with nothing found says what it could not read, not none (%s)", async (_name, locale, row) => {
    setLocale(locale);
    row.answer(row.notRead, false);
    render(<SettingsProvider>{row.view()}</SettingsProvider>);
    if (row.start) fireEvent.click(await screen.findByRole("button", { name: row.start[locale] }));
    await act(async () => {});
    const note = await screen.findByTestId("not-read", {}, { timeout: 15_000 });
    expect(note).toHaveTextContent(said[locale](row.notRead.length));
    expect(screen.getByText(row.empty![locale])).toBeInTheDocument();
    expect(document.body.textContent).not.toContain(row.empty!.none[locale]);
    expect(document.body.textContent).not.toMatch(/(At least|Pelo menos) 0\b/);
  });

  it.each(rows.map((row) => [row.name, row] as const))("%s says nothing more when all was read", async (_name, row) => {
    setLocale("en");
    row.answer([]);
    render(<SettingsProvider>{row.view()}</SettingsProvider>);
    if (row.start) fireEvent.click(await screen.findByRole("button", { name: row.start.en }));
    await act(async () => {});
    await act(async () => {});
    expect(screen.queryByTestId("not-read")).toBeNull();
    expect(screen.queryAllByText(row.figure.en)).toEqual([]);
    expect(screen.getAllByText(row.figure.whole).length).toBeGreaterThan(0);
  });
});
