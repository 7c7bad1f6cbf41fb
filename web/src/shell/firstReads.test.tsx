// A screen whose reading fails says which reading failed, not only why: the same failure
// (a disk error of no known kind) on each screen's first reading, in both languages.
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { setLocale } from "../i18n";
import { cleanItemsCache, cleanStore } from "../lib/cleanStore";
import { largeFilesStore } from "../lib/largeFilesStore";
import { CleanScreen } from "../screens/clean/CleanScreen";
import { WorktreeSection } from "../screens/dev/WorktreeSection";
import { DuplicatesScreen } from "../screens/duplicates/DuplicatesScreen";
import { SimilarTab } from "../screens/duplicates/SimilarTab";
import { HistoryScreen } from "../screens/history/HistoryScreen";
import { LargeFilesScreen } from "../screens/large/LargeFilesScreen";
import { PrivacyScreen } from "../screens/privacy/PrivacyScreen";
import { StartupScreen } from "../screens/startup/StartupScreen";
import { TrashScreen } from "../screens/trash/TrashScreen";
import { UpdatesPanel } from "../screens/uninstall/UpdatesPanel";
import { SettingsProvider } from "../settings/settings";

const diskError = {
  code: "io",
  message: "erro de E/S: Input/output error (os error 5)",
  params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
};

interface Row {
  name: string;
  view: () => ReactElement;
  fails: keyof typeof api;
  /** The button that starts the reading, where the screen waits for the user. */
  start?: { en: string; "pt-BR": string };
  en: string;
  "pt-BR": string;
}

const rows: Row[] = [
  { name: "clean", view: () => <CleanScreen />, fails: "scanCachesWithWhitelist", en: "Could not look for what can be cleaned", "pt-BR": "Não foi possível procurar o que dá para limpar" },
  {
    name: "worktrees card",
    view: () => <WorktreeSection extraRoots={[]} advanced={false} active />,
    fails: "scanWorktrees",
    en: "Could not look for git worktrees",
    "pt-BR": "Não foi possível procurar worktrees do git",
  },
  { name: "large files", view: () => <LargeFilesScreen />, fails: "findLargeFiles", en: "Could not search for large files", "pt-BR": "Não foi possível procurar arquivos grandes" },
  {
    name: "duplicates",
    view: () => <DuplicatesScreen />,
    fails: "findDuplicates",
    start: { en: "Find duplicates", "pt-BR": "Procurar duplicados" },
    en: "Could not search for duplicate files",
    "pt-BR": "Não foi possível procurar arquivos duplicados",
  },
  {
    name: "photos",
    view: () => <SimilarTab />,
    fails: "findSimilarPhotos",
    start: { en: "Find similar photos", "pt-BR": "Procurar fotos parecidas" },
    en: "Could not search for similar photos",
    "pt-BR": "Não foi possível procurar fotos parecidas",
  },
  { name: "privacy", view: () => <PrivacyScreen />, fails: "scanPrivacy", en: "Could not read the privacy traces", "pt-BR": "Não foi possível ler os rastros de privacidade" },
  { name: "trash", view: () => <TrashScreen active />, fails: "scanTrashBin", en: "Could not read the Trash", "pt-BR": "Não foi possível ler a Lixeira" },
  { name: "history", view: () => <HistoryScreen />, fails: "trashHistory", en: "Could not read the history", "pt-BR": "Não foi possível ler o histórico" },
  {
    name: "updates tab",
    view: () => <UpdatesPanel />,
    fails: "checkAppUpdates",
    start: { en: "Check for updates", "pt-BR": "Procurar atualizações" },
    en: "Could not check for updates",
    "pt-BR": "Não foi possível procurar atualizações",
  },
  { name: "startup", view: () => <StartupScreen />, fails: "listStartupItems", en: "Could not read the startup items", "pt-BR": "Não foi possível ler os itens de inicialização" },
];

const why = { en: "Read/write error: the system refused", "pt-BR": "Erro de leitura/gravação: o sistema recusou" } as const;
const details = { en: "Details: Input/output error (os error 5)", "pt-BR": "Detalhes: Input/output error (os error 5)" } as const;

beforeEach(() => {
  cleanItemsCache.clear();
  cleanStore.setState({ items: null, report: null, error: null, isLoading: false, isStale: false, lastUpdated: null });
  largeFilesStore.reset();
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("a failed first reading", () => {
  const cases = rows.flatMap((row) => (["en", "pt-BR"] as const).map((locale) => [row.name, locale, row] as const));
  it.each(cases)("%s says what it was reading (%s)", async (_name, locale, row) => {
    setLocale(locale);
    vi.spyOn(api, row.fails).mockRejectedValue(diskError);
    render(<SettingsProvider>{row.view()}</SettingsProvider>);
    if (row.start) fireEvent.click(await screen.findByRole("button", { name: row.start[locale] }));
    await act(async () => {});
    const note = await screen.findByText(`${row[locale]}: ${why[locale]}`, {}, { timeout: 15_000 });
    expect(note).toHaveAttribute("title", details[locale]);
    expect(screen.queryByText(why[locale])).toBeNull();
  });
});
