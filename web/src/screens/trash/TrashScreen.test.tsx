import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import type { EmptyTrashReport, TrashBinItem, TrashBinListing } from "../../api/types";
import { setLocale } from "../../i18n";
import { SETTINGS_KEY, SettingsProvider } from "../../settings/settings";
import { TrashScreen } from "./TrashScreen";

const item = (name: string, size: number, origin: string | null = null): TrashBinItem => ({
  path: `/Users/ana/.Trash/${name}`,
  name,
  size_bytes: size,
  is_dir: false,
  moved_secs: 1_700_000_000,
  location: "home",
  origin,
  session_id: origin ? "1" : null,
});
const listingOf = (items: TrashBinItem[], blocked = false): TrashBinListing => ({
  items,
  total_bytes: items.reduce((s, i) => s + i.size_bytes, 0),
  count: items.length,
  blocked,
});

let listing: TrashBinListing;
const flush = () => act(async () => { for (let i = 0; i < 6; i++) await Promise.resolve(); });

beforeEach(() => {
  setLocale("en");
  listing = listingOf([item("a.dmg", 3_000_000), item("b.png", 2_000_000, "/Users/ana/Pictures/b.png")]);
  vi.spyOn(api, "scanTrashBin").mockImplementation(async () => structuredClone(listing));
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

async function mount(settings: Record<string, unknown> = {}) {
  localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  const view = render(
    <SettingsProvider>
      <TrashScreen active go={vi.fn()} />
    </SettingsProvider>,
  );
  await flush();
  return view;
}

describe("git's record of a worktree", () => {
  // Listed as git's record of the worktree (its own name is the worktree's); when the
  // worktree's folder came back without it, why that folder is no worktree and what to run.
  it.each([
    ["its folder came back alone", true, true],
    ["its folder is still in the Trash", false, false],
  ])("is named for its worktree (%s)", async (_name, back, said) => {
    listing = listingOf([
      { ...item("feat-a", 10, "/Users/ana/app/.git/worktrees/feat-a"), part_of: "/Users/ana/wt/feat-a", part_of_restored: back },
    ]);
    await mount();
    const row = screen.getByTestId("trash-row");
    expect(row.querySelector(".trash-name")).toHaveTextContent("git's record of feat-a");
    expect(row.querySelector(".trash-name")).toHaveAttribute("title", "/Users/ana/.Trash/feat-a");
    const note = within(row).queryByTestId("trash-detached");
    expect(note !== null).toBe(said);
    if (note) {
      expect(note).toHaveTextContent("feat-a came back as a plain folder, not as a git worktree: git's record of it did not come back — it stayed in the Trash.");
      expect(note).toHaveTextContent("git -C /Users/ana/app worktree add /Users/ana/wt/feat-a <branch>");
    }
  });
});

describe("a Trash folder that cannot be read", () => {
  it.each([
    ["en", "Part of the Trash could not be read", "connect the disk", "part of its path is not a folder", "Details:", "Size not known"],
    ["pt-BR", "Não foi possível ler parte da Lixeira", "conecte o disco", "parte do caminho não é uma pasta", "Detalhes:", "Tamanho desconhecido"],
  ] as const)("is named with what to do, never shown as an empty Trash, in %s", async (locale, title, hint, why, details, figure) => {
    setLocale(locale);
    listing = { ...listingOf([]), unread: [{ path: "/Users/ana/.Trash", location: "home", detail: "Not a directory (os error 20)" }] };
    await mount();
    const note = screen.getByTestId("trash-unread");
    expect(note).toHaveTextContent(title);
    // The system's own words only on hover: the note speaks the screen's language.
    expect(note).toHaveTextContent(`/Users/ana/.Trash: ${why}`);
    expect(note).not.toHaveTextContent("Not a directory");
    expect(note.querySelector("li")).toHaveAttribute("title", `${details} Not a directory (os error 20)`);
    expect(note).toHaveTextContent(hint);
    expect(screen.queryByTestId("trash-empty-state")).toBeNull();
    // What could not be read has no size: never "0 B · 0 item(s)".
    expect(screen.getByTestId("trash-total")).toHaveTextContent("—");
    expect(screen.getByTestId("trash-count")).toHaveTextContent(figure);
    expect(screen.getByTestId("trash-count")).not.toHaveTextContent("0");
  });
});

describe("a listing that cannot be read", () => {
  it("ends the waiting and says why", async () => {
    vi.mocked(api.scanTrashBin).mockRejectedValue({ code: "io", message: "erro", params: { detail: "Input/output error (os error 5)" } });
    await mount();
    expect(screen.getByRole("alert")).toHaveTextContent("Read/write error: Input/output error (os error 5)");
    expect(screen.queryByText("Loading...")).toBeNull();
    expect(document.querySelector(".spinner")).toBeNull();
  });
});

// A listing that worked, then one that failed (Refresh, or shown again): the note names the
// reading, and nothing of the earlier listing stays listed, totalled or offered to delete
// or put back, until a reading works again.
describe("a listing that fails after one that worked", () => {
  const failure = { code: "io", message: "erro de E/S", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } };
  it.each([
    ["en", "refresh", "Could not read the Trash: Read/write error: the system refused", "Refresh", "Empty Trash", "Delete selected"],
    ["pt-BR", "refresh", "Não foi possível ler a Lixeira: Erro de leitura/gravação: o sistema recusou", "Atualizar", "Esvaziar Lixeira", "Apagar selecionados"],
    ["en", "shown again", "Could not read the Trash: Read/write error: the system refused", "Refresh", "Empty Trash", "Delete selected"],
  ] as const)("%s, %s", async (locale, way, said, refresh, emptyAll, deleteSelected) => {
    setLocale(locale);
    const view = await mount({ dryRunDefault: false });
    // The healthy listing: two rows, a total, one to put back, both actions on offer once chosen.
    expect(screen.getAllByTestId("trash-row")).toHaveLength(2);
    fireEvent.click(screen.getAllByRole("checkbox")[0]);
    expect(screen.getByTestId("trash-total")).toHaveTextContent(/^5[.,]0 MB$/);
    expect(screen.getByTestId("trash-empty-all")).toHaveTextContent(emptyAll);
    expect(screen.getByTestId("trash-empty-all")).toBeEnabled();
    expect(screen.getByTestId("trash-delete-selected")).toHaveTextContent(deleteSelected);
    expect(screen.getByTestId("trash-delete-selected")).toBeEnabled();

    vi.mocked(api.scanTrashBin).mockRejectedValue(failure);
    if (way === "refresh") fireEvent.click(screen.getByRole("button", { name: refresh }));
    else {
      view.rerender(
        <SettingsProvider>
          <TrashScreen active={false} go={vi.fn()} />
        </SettingsProvider>,
      );
      view.rerender(
        <SettingsProvider>
          <TrashScreen active go={vi.fn()} />
        </SettingsProvider>,
      );
    }
    await flush();
    expect(screen.getByRole("alert")).toHaveTextContent(said);
    expect(screen.queryAllByTestId("trash-row")).toHaveLength(0);
    expect(screen.getByTestId("trash-total")).toHaveTextContent("—");
    expect(screen.getByTestId("trash-count")).not.toHaveTextContent(/\d/);
    expect(screen.getByTestId("trash-empty-all")).toBeDisabled();
    expect(screen.getByTestId("trash-delete-selected")).toBeDisabled();
    expect(document.querySelector(".action-bar strong")).toHaveTextContent("—");
    expect(screen.queryByTestId("trash-empty-state")).toBeNull();

    vi.mocked(api.scanTrashBin).mockImplementation(async () => structuredClone(listing));
    fireEvent.click(screen.getByRole("button", { name: refresh }));
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getAllByTestId("trash-row")).toHaveLength(2);
  });
});

describe("Full Disk Access", () => {
  it("shows only the card while blocked and scans again on retry", async () => {
    listing = listingOf([item("x", 1)], true);
    await mount();
    expect(screen.getByTestId("trash-fda")).toBeInTheDocument();
    expect(screen.queryAllByTestId("trash-row")).toHaveLength(0);
    listing = listingOf([item("x", 1)]);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await flush();
    expect(api.scanTrashBin).toHaveBeenCalledTimes(2);
    expect(screen.getAllByTestId("trash-row")).toHaveLength(1);
  });
});

describe("emptying", () => {
  const report = (over: Partial<EmptyTrashReport>): EmptyTrashReport => ({
    dry_run: false,
    removed: [],
    bytes: 0,
    errors: [],
    blocked: false,
    ...over,
  });
  // switch on/off, the button, the answer, the shown text, the note style
  const cases: [string, boolean, EmptyTrashReport, string, string][] = [
    ["a simulation", true, report({ dry_run: true, removed: ["/a", "/b"], bytes: 5_000_000 }), "Simulation: would free 5.0 MB (2 item(s)). Nothing was deleted.", "info"],
    ["a clean real run", false, report({ removed: ["/a", "/b"], bytes: 5_000_000 }), "Done: 5.0 MB freed (2 item(s)).", "ok"],
    ["a partly failed real run", false, report({ removed: ["/a"], bytes: 3_000_000, errors: ["/b: denied"] }), "3.0 MB freed (1 item(s) deleted).1 item(s) couldn't be deleted./b: denied", "warn"],
    [
      "an immutable item refused while the rest went",
      false,
      report({ removed: ["/a"], bytes: 3_000_000, errors: ["/t/b: Operation not permitted (os error 1)"], blocked: true }),
      "3.0 MB freed (1 item(s) deleted).1 item(s) couldn't be deleted./t/b: Operation not permitted (os error 1)",
      "warn",
    ],
    ["a real run where nothing could go", false, report({ errors: ["/b: denied"] }), "/b: denied", "error"],
    ["a blocked real run", false, report({ blocked: true }), "macOS didn't let us read the Trash", "warn"],
  ];
  it.each(cases)("%s", async (_name, dry, answer, text, tone) => {
    const empty = vi.spyOn(api, "emptyTrashBin").mockResolvedValue(answer);
    await mount({ dryRunDefault: dry });
    fireEvent.click(screen.getByTestId("trash-empty-all"));
    if (!dry) {
      const dialog = await screen.findByRole("alertdialog");
      expect(dialog).toHaveTextContent("2 item(s) (5.0 MB) will be deleted forever.");
      expect(empty).not.toHaveBeenCalled();
      fireEvent.click(within(dialog).getByRole("button", { name: "Empty forever" }));
    }
    await flush();
    expect(empty).toHaveBeenCalledWith(null, dry);
    const note = screen.getByTestId("trash-empty-report");
    expect(note).toHaveTextContent(text);
    expect(note).toHaveClass(tone);
    expect(api.scanTrashBin).toHaveBeenCalledTimes(dry ? 1 : 2);
  });

  // language, what stayed (none: the run found nothing to delete), the plain note, a figure of nothing it never writes
  const nothing: ["en" | "pt-BR", string[], string, RegExp][] = [
    ["en", [], "Nothing was deleted.", /0 B freed|Done/],
    ["pt-BR", [], "Nada foi apagado.", /0 B liberados|Pronto/],
    ["en", ["/b: denied"], "Nothing was deleted.", /0 B freed/],
    ["pt-BR", ["/b: denied"], "Nada foi apagado.", /0 B liberados/],
  ];
  it.each(nothing)("%s: a real run that deleted nothing says so and never reads as done (stayed: %j)", async (locale, errors, note, zero) => {
    setLocale(locale);
    vi.spyOn(api, "emptyTrashBin").mockResolvedValue(report({ errors }));
    await mount({ dryRunDefault: false });
    fireEvent.click(screen.getByTestId("trash-empty-all"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getAllByRole("button").at(-1)!);
    await flush();
    const shown = screen.getByTestId("trash-empty-report");
    expect(shown).toHaveTextContent(note);
    expect(shown).not.toHaveTextContent(zero);
    expect(shown).toHaveClass("error");
    for (const line of errors) expect(shown).toHaveTextContent(line);
  });

  it.each([
    ["en", "1 item(s) couldn't be deleted."],
    ["pt-BR", "1 item(ns) não puderam ser apagados."],
  ] as const)("%s: the items that could not be deleted are listed under their count", async (locale, label) => {
    setLocale(locale);
    vi.spyOn(api, "emptyTrashBin").mockResolvedValue(report({ removed: ["/a"], bytes: 3_000_000, errors: ["/b: denied"] }));
    await mount({ dryRunDefault: false });
    fireEvent.click(screen.getByTestId("trash-empty-all"));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getAllByRole("button").at(-1)!);
    await flush();
    const shown = screen.getByTestId("trash-empty-report");
    expect(within(shown).getByText(label)).toBeInTheDocument();
    expect(within(shown).getByRole("list")).toHaveTextContent("/b: denied");
  });

  it("asks for real deletion even with confirmations turned off", async () => {
    const empty = vi.spyOn(api, "emptyTrashBin").mockResolvedValue(report({}));
    await mount({ dryRunDefault: false, confirmBeforeDelete: false });
    fireEvent.click(screen.getAllByRole("checkbox")[0]);
    fireEvent.click(screen.getByTestId("trash-delete-selected"));
    expect(await screen.findByRole("alertdialog")).toHaveTextContent("Delete the selected items?");
    expect(empty).not.toHaveBeenCalled();
  });

  it("sends nothing when a rescan has dropped the selected items", async () => {
    const empty = vi.spyOn(api, "emptyTrashBin").mockResolvedValue(report({}));
    await mount({ dryRunDefault: false });
    fireEvent.click(screen.getAllByRole("checkbox")[1]);
    fireEvent.click(screen.getByTestId("trash-delete-selected"));
    const dialog = await screen.findByRole("alertdialog");
    expect(dialog).toHaveTextContent("1 item(s) (2.0 MB)");
    listing = listingOf([item("a.dmg", 3_000_000)]);
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:trashed", { detail: { source: "files" } }));
    });
    await flush();
    expect(dialog).toHaveTextContent("0 item(s) (0 B)");
    const confirm = within(dialog).getByRole("button", { name: "Delete forever" });
    expect(confirm).toBeDisabled();
    fireEvent.click(confirm);
    await flush();
    expect(empty).not.toHaveBeenCalled();
  });

  it("keeps the selection and the list after a simulation of the selection", async () => {
    const empty = vi.spyOn(api, "emptyTrashBin").mockResolvedValue(report({ dry_run: true, removed: ["/x"], bytes: 2_000_000 }));
    await mount();
    fireEvent.click(screen.getAllByTestId("trash-row")[1]);
    fireEvent.click(screen.getByTestId("trash-delete-selected"));
    await flush();
    expect(empty).toHaveBeenCalledWith([listing.items[1].path], true);
    expect(screen.getAllByRole("checkbox")[1]).toBeChecked();
    expect(api.scanTrashBin).toHaveBeenCalledTimes(1);
  });
});

describe("put back", () => {
  it("shows only for items this app moved and reports the skips", async () => {
    const restore = vi.spyOn(api, "restoreTrashItems").mockResolvedValue({
      restored: [],
      skipped: [{ original: "/Users/ana/Pictures/b.png", trashed: listing.items[1].path, reason: "original_occupied" }],
    });
    await mount();
    const rows = screen.getAllByTestId("trash-row");
    expect(within(rows[0]).queryByRole("button", { name: "Put Back" })).toBeNull();
    expect(rows[1]).toHaveTextContent("came from ~/Pictures");
    fireEvent.click(within(rows[1]).getByRole("button", { name: "Put Back" }));
    await flush();
    expect(restore).toHaveBeenCalledWith([listing.items[1].path]);
    const note = screen.getByTestId("trash-restore-report");
    expect(note).toHaveClass("warn");
    expect(note).toHaveTextContent("b.png: something with that name already exists");
    expect(api.scanTrashBin).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["en", "came from ~/Pictures", "can't be put back from here", "a link now stands on the way", "Put Back"],
    ["pt-BR", "veio de ~/Pictures", "não dá para devolver por aqui", "há um link no caminho", "Devolver"],
  ])("%s: an item a restore would refuse keeps its origin but offers no Put Back", async (locale, from, note, hint, putBack) => {
    setLocale(locale as "en" | "pt-BR");
    listing = listingOf([
      { ...item("b.png", 2_000_000, "/Users/ana/Pictures/b.png"), restorable: false },
      { ...item("c.png", 1_000_000, "/Users/ana/Pictures/c.png"), restorable: true },
    ]);
    await mount();
    const [refused, offered] = screen.getAllByTestId("trash-row");
    expect(refused).toHaveTextContent(from);
    expect(within(refused).getByTestId("trash-not-restorable")).toHaveTextContent(note);
    expect(within(refused).getByTestId("trash-not-restorable").getAttribute("title")).toContain(hint);
    expect(within(refused).queryByRole("button", { name: putBack })).toBeNull();
    expect(within(offered).queryByTestId("trash-not-restorable")).toBeNull();
    expect(within(offered).getByRole("button", { name: putBack })).toBeEnabled();
  });

  it("says when a worktree folder came back without git's record of it", async () => {
    vi.spyOn(api, "restoreTrashItems").mockResolvedValue({
      restored: ["/Users/ana/Pictures/b.png"],
      skipped: [
        {
          original: "/Users/ana/app/.git/worktrees/b.png",
          trashed: "/Users/ana/.Trash/b.png 2",
          reason: "not_in_trash",
          part_of: "/Users/ana/Pictures/b.png",
        },
      ],
    });
    await mount();
    fireEvent.click(within(screen.getAllByTestId("trash-row")[1]).getByRole("button", { name: "Put Back" }));
    await flush();
    const note = screen.getByTestId("trash-restore-report");
    expect(note).toHaveClass("warn");
    expect(note).toHaveTextContent("b.png is back where it was.");
    expect(note).toHaveTextContent(
      "b.png came back as a plain folder, not as a git worktree: git's record of it did not come back — is no longer in the Trash.",
    );
    expect(note).toHaveTextContent("git -C /Users/ana/app worktree add /Users/ana/Pictures/b.png <branch>");
  });
});

// An action that fails says which action it was, in the language shown, the system's words on hover.
describe("a failed action", () => {
  const failure = {
    code: "io",
    message: "erro de E/S: Input/output error (os error 5)",
    params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
  };
  const actions = {
    reveal: { fails: "revealInFinder", press: (locale: string) => (locale === "en" ? "Show in Finder: a.dmg" : "Mostrar no Finder: a.dmg") },
    putBack: { fails: "restoreTrashItems", press: (locale: string) => (locale === "en" ? "Put Back" : "Devolver") },
    empty: { fails: "emptyTrashBin", press: (locale: string) => (locale === "en" ? "Simulate emptying" : "Simular esvaziar") },
  } as const;
  it.each([
    ["en", "reveal", "Could not show it in Finder: Read/write error: the system refused"],
    ["pt-BR", "reveal", "Não foi possível mostrar no Finder: Erro de leitura/gravação: o sistema recusou"],
    ["en", "putBack", "Could not put the item back: Read/write error: the system refused"],
    ["pt-BR", "putBack", "Não foi possível devolver o item: Erro de leitura/gravação: o sistema recusou"],
    ["en", "empty", "Could not simulate emptying the Trash: Read/write error: the system refused"],
    ["pt-BR", "empty", "Não foi possível simular o esvaziamento da Lixeira: Erro de leitura/gravação: o sistema recusou"],
  ] as const)("%s: %s names itself", async (locale, action, text) => {
    setLocale(locale);
    const { fails, press } = actions[action];
    vi.spyOn(api, fails).mockRejectedValue(failure);
    await mount({ dryRunDefault: true });
    fireEvent.click(screen.getByRole("button", { name: press(locale) }));
    await flush();
    const note = screen.getByRole("alert");
    expect(note).toHaveTextContent(text);
    expect(note).toHaveAttribute("title", expect.stringContaining("Input/output error (os error 5)"));
  });
});

// An item with a part that could not be read: its size, the total and any selection over
// it read "at least" (or "—" with nothing read), and the count says how many.
describe("an item whose size could not be read whole", () => {
  it.each([
    ["en", 4_000, "at least 4.0 KB", "—", "at least 3.0 MB", "3 item(s) in the Trash; the size of 2 could not be read whole"],
    ["pt-BR", 4_000, "pelo menos 4,0 KB", "—", "pelo menos 3,0 MB", "3 item(ns) na Lixeira; o tamanho de 2 não pôde ser lido por inteiro"],
  ] as const)("%s: at least what was read, — for nothing read", async (locale, size, shown, none, total, count) => {
    setLocale(locale);
    listing = listingOf([
      { ...item("locked", size), size_unread: true },
      { ...item("empty-locked", 0), size_unread: true },
      item("a.dmg", 3_000_000 - size),
    ]);
    await mount();
    const sizes = screen.getAllByTestId("trash-item-size").map((cell) => cell.textContent);
    expect(sizes).toContain(shown);
    expect(sizes).toContain(none);
    expect(screen.getByTestId("trash-total")).toHaveTextContent(total);
    expect(screen.getByTestId("trash-count")).toHaveTextContent(count);
  });
});

// A read that failed while working out where an item goes back, or the undo history itself
// unread: said as such (the path on hover), never as an item that cannot be put back.
describe("where an item came from could not be read", () => {
  it.each([
    ["en", "where it came from could not be read", "can't be put back"],
    ["pt-BR", "não foi possível ler de onde ele veio", "não dá para devolver"],
  ] as const)("%s: an item whose way back could not be read says so", async (locale, said, notSaid) => {
    setLocale(locale);
    listing = listingOf([
      { ...item("b.png", 2_000_000, "/Users/ana/Shut/b.png"), restorable: false, restore_failed_at: "/Users/ana/Shut" },
    ]);
    await mount();
    const row = screen.getByTestId("trash-row");
    expect(within(row).getByTestId("trash-origin-unread")).toHaveTextContent(said);
    expect(within(row).getByTestId("trash-origin-unread")).toHaveAttribute("title", "/Users/ana/Shut");
    expect(row).not.toHaveTextContent(notSaid);
  });

  it.each([
    ["en", "The undo history could not be read"],
    ["pt-BR", "Não foi possível ler o histórico de desfazer"],
  ] as const)("%s: a listing whose undo history could not be read says so", async (locale, said) => {
    setLocale(locale);
    listing = { ...listingOf([item("a.dmg", 3_000_000)]), history_unread: "/Users/ana/Library/Application Support/Nimbra/trash_history.json" };
    await mount();
    const note = screen.getByTestId("trash-history-unread");
    expect(note).toHaveTextContent(said);
    expect(note).toHaveAttribute("title", listing.history_unread);
  });
});
