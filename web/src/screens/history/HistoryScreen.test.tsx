import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import type { RestoreReport, TrashHistory } from "../../api/types";
import { setLocale } from "../../i18n";
import { HistoryScreen } from "./HistoryScreen";

let history: TrashHistory;
const flush = () => act(async () => { for (let i = 0; i < 6; i++) await Promise.resolve(); });

beforeEach(() => {
  setLocale("en");
  history = {
    sessions: [
      {
        id: "2",
        ts: 1_700_000_000,
        source: "clean",
        bytes: 3_000_000,
        entries: [
          { original: "/Users/ana/Library/Caches/a", trashed: "/Users/ana/.Trash/a", restored: false },
          { original: "/Users/ana/Library/Caches/b", trashed: "/Users/ana/.Trash/b", restored: true },
        ],
      },
      { id: "1", ts: 1_600_000_000, source: "mystery", bytes: 0, entries: [{ original: "/x", trashed: null, restored: false }] },
    ],
  };
  vi.spyOn(api, "trashHistory").mockImplementation(async () => structuredClone(history));
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("history rows", () => {
  it("shows each session and disables Undo when nothing can come back", async () => {
    render(<HistoryScreen />);
    await flush();
    const rows = screen.getAllByTestId("history-row");
    expect(rows[0]).toHaveTextContent("Cleanup");
    expect(rows[0]).toHaveTextContent("2 item(s) · 1 restored");
    expect(rows[0]).toHaveTextContent("3.0 MB");
    expect(within(rows[0]).getByRole("button", { name: "Undo" })).toBeEnabled();
    expect(rows[1]).toHaveTextContent("mystery");
    expect(rows[1]).toHaveTextContent("—");
    const off = within(rows[1]).getByRole("button", { name: "Undo" });
    expect(off).toBeDisabled();
    expect(off).toHaveAttribute("title", "Nothing to undo for this action.");
  });

  it.each([
    ["en", "Projects (build)", "Git worktrees"],
    ["pt-BR", "Projetos (build)", "Worktrees do git"],
  ])("%s: still names a worktree removal an earlier version recorded as its own kind", async (locale, builds, worktrees) => {
    setLocale(locale as "en" | "pt-BR");
    const entry = { original: "/Users/ana/Projects/app/node_modules", trashed: "/Users/ana/.Trash/node_modules", restored: false };
    history = {
      sessions: [
        { id: "4", ts: 1_700_000_100, source: "worktrees", bytes: 1, entries: [{ ...entry, original: "/Users/ana/.cursor/worktrees/x" }] },
        { id: "3", ts: 1_700_000_000, source: "projects", bytes: 1, entries: [entry] },
      ],
    };
    render(<HistoryScreen />);
    await flush();
    const rows = screen.getAllByTestId("history-row");
    expect(rows[0]).toHaveTextContent(worktrees);
    expect(rows[0]).not.toHaveTextContent(builds);
    expect(rows[1]).toHaveTextContent(builds);
  });

  // The notice's undo (or a Put Back) brought the worktree's folder back and left git's
  // record of it in the Trash: the row names the record as git's record of that worktree,
  // not by the folder's name, and says why the folder is no worktree and what to run.
  it.each([
    ["in the Trash", true, "Put the record back from the Trash", "it stayed in the Trash"],
    ["gone from the Trash", false, "To make it a worktree again", "is no longer in the Trash"],
  ])("names git's record of a worktree and says what to do when its folder came back alone (%s)", async (_name, inTrash, advice, reason) => {
    history = {
      sessions: [
        {
          id: "5",
          ts: 1_700_000_200,
          source: "projects",
          bytes: 1,
          entries: [
            { original: "/Users/ana/wt/feat-a", trashed: "/Users/ana/.Trash/feat-a", restored: true, in_trash: false },
            {
              original: "/Users/ana/app/.git/worktrees/feat-a",
              trashed: "/Users/ana/.Trash/feat-a 2",
              restored: false,
              part_of: "/Users/ana/wt/feat-a",
              in_trash: inTrash,
            },
          ],
        },
      ],
    };
    render(<HistoryScreen />);
    await flush();
    const row = screen.getAllByTestId("history-row")[0];
    const names = [...row.querySelectorAll(".entry-name")].map((name) => name.textContent);
    expect(names).toEqual(["feat-a", "git's record of feat-a"]);
    const note = within(row).getByTestId("detached-note");
    expect(note).toHaveTextContent(`feat-a came back as a plain folder, not as a git worktree: git's record of it did not come back — ${reason}.`);
    expect(note).toHaveTextContent(advice);
    expect(note).toHaveTextContent("git -C /Users/ana/app worktree add /Users/ana/wt/feat-a <branch>");
  });

  it("says nothing of a record that came back with its worktree, or went with it", async () => {
    const record = { original: "/Users/ana/app/.git/worktrees/feat-a", trashed: "/t/2", part_of: "/Users/ana/wt/feat-a" };
    history = {
      sessions: [
        { id: "7", ts: 3, source: "projects", bytes: 1, entries: [{ original: "/Users/ana/wt/feat-a", trashed: "/t/1", restored: true }, { ...record, restored: true }] },
        { id: "6", ts: 2, source: "projects", bytes: 1, entries: [{ original: "/Users/ana/wt/feat-a", trashed: "/t/1", restored: false }, { ...record, restored: false }] },
      ],
    };
    render(<HistoryScreen />);
    await flush();
    expect(screen.queryByTestId("detached-note")).toBeNull();
  });

  it("ends the waiting when the history cannot be read", async () => {
    vi.mocked(api.trashHistory).mockRejectedValue({ code: "io", message: "erro", params: { detail: "Permission denied (os error 13)", reason_kind: "permission" } });
    render(<HistoryScreen />);
    await flush();
    expect(screen.getByRole("alert")).toHaveTextContent("Read/write error: macOS did not allow it (no permission)");
    expect(screen.queryByText("Loading...")).toBeNull();
    expect(document.querySelector(".spinner")).toBeNull();
  });

  it("shows the empty state", async () => {
    history = { sessions: [] };
    render(<HistoryScreen />);
    await flush();
    expect(screen.getByTestId("history-empty")).toHaveTextContent("Nothing here yet");
    expect(screen.queryByTestId("history-unreadable")).toBeNull();
  });

  it.each([
    ["en", "The saved history couldn't be read", "Nothing here yet"],
    ["pt-BR", "O histórico salvo não pôde ser lido", "Nada por aqui ainda"],
  ])("%s: a history that could not be read says so, never that nothing was done", async (locale, note, empty) => {
    setLocale(locale as "en" | "pt-BR");
    history = { sessions: [], unreadable: true };
    render(<HistoryScreen />);
    await flush();
    expect(screen.getByTestId("history-unreadable")).toHaveTextContent(note);
    expect(screen.queryByTestId("history-empty")).toBeNull();
    expect(document.body).not.toHaveTextContent(empty);
  });

  it("lists what could be kept under the note of a history that could not be read", async () => {
    history = { sessions: history.sessions.slice(0, 1), unreadable: true };
    render(<HistoryScreen />);
    await flush();
    expect(screen.getByTestId("history-unreadable")).toBeInTheDocument();
    expect(screen.getAllByTestId("history-row")).toHaveLength(1);
  });
});

describe("undo of a row", () => {
  // the answer, the note text, its style, whether a reveal link shows
  const cases: [string, RestoreReport, string[], string, boolean][] = [
    ["everything back", { restored: ["/a"], skipped: [{ original: "/b", trashed: "/t/b", reason: "already_restored" }] }, ["Everything is back in place."], "ok", false],
    [
      "a skip that can be revealed",
      { restored: ["/a"], skipped: [{ original: "/Users/ana/b", trashed: "/t/b", reason: "original_occupied" }] },
      ["1 of 2 item(s) came back.", "b: something with that name"],
      "warn",
      true,
    ],
    [
      "a worktree back without git's record",
      {
        restored: ["/Users/ana/wt/a"],
        skipped: [
          { original: "/Users/ana/app/.git/worktrees/a", trashed: "/t/b", reason: "original_occupied", part_of: "/Users/ana/wt/a" },
        ],
      },
      [
        "1 of 2 item(s) came back.",
        "a came back as a plain folder, not as a git worktree: git's record of it did not come back — something with that name",
        "run git -C /Users/ana/app worktree add /Users/ana/wt/a <branch>",
      ],
      "warn",
      true,
    ],
    [
      "nothing came back",
      { restored: [], skipped: [{ original: "/Users/ana/a", trashed: null, reason: "not_in_trash" }] },
      ["0 of 1 item(s) came back.", "a: is no longer in the Trash"],
      "warn",
      false,
    ],
  ];
  it.each(cases)("%s", async (_name, answer, texts, tone, reveal) => {
    const restore = vi.spyOn(api, "restoreTrashSession").mockResolvedValue(answer);
    const revealCall = vi.spyOn(api, "revealInFinder").mockResolvedValue(undefined);
    render(<HistoryScreen />);
    await flush();
    fireEvent.click(within(screen.getAllByTestId("history-row")[0]).getByRole("button", { name: "Undo" }));
    await flush();
    expect(restore).toHaveBeenCalledWith("2");
    expect(api.trashHistory).toHaveBeenCalledTimes(2);
    const note = screen.getByTestId("restore-note");
    for (const text of texts) expect(note).toHaveTextContent(text);
    expect(note).toHaveClass(tone);
    const link = within(note).queryByRole("button", { name: "Show in Trash" });
    expect(link !== null).toBe(reveal);
    if (link) {
      fireEvent.click(link);
      expect(revealCall).toHaveBeenCalledWith("/t/b");
    }
  });

  it("shows a failed undo in the error note and keeps the list", async () => {
    vi.spyOn(api, "restoreTrashSession").mockRejectedValue({ code: "io", message: "falhou" });
    render(<HistoryScreen />);
    await flush();
    fireEvent.click(within(screen.getAllByTestId("history-row")[0]).getByRole("button", { name: "Undo" }));
    await flush();
    expect(screen.getByRole("alert")).toBeInTheDocument();
    expect(screen.getAllByTestId("history-row")).toHaveLength(2);
  });

  it("reloads after an undo asked for elsewhere and then offers nothing more to undo", async () => {
    render(<HistoryScreen />);
    await flush();
    const row = () => screen.getAllByTestId("history-row")[0];
    expect(within(row()).getByRole("button", { name: "Undo" })).toBeEnabled();
    // The undo notice restores through the call table; this screen is not the one asking.
    history.sessions[0].entries.forEach((entry) => (entry.restored = true));
    await act(async () => {
      await api.restoreTrashSession("2").catch(() => undefined);
    });
    await flush();
    expect(within(row()).getByRole("button", { name: "Undo" })).toBeDisabled();
    expect(row()).toHaveTextContent("2 item(s) · 2 restored");
  });

  it("offers no Undo for entries whose Trash items were deleted since", async () => {
    history.sessions[0].entries.forEach((entry) => (entry.in_trash = false));
    render(<HistoryScreen />);
    await flush();
    expect(within(screen.getAllByTestId("history-row")[0]).getByRole("button", { name: "Undo" })).toBeDisabled();
  });

  // In the Trash, yet its way back has changed: the row says why it cannot go back.
  it.each([
    ["en", "Undo", "1 item(s) are still in the Trash but can't go back from here"],
    ["pt-BR", "Desfazer", "1 item(ns) ainda estão na Lixeira, mas não dá para devolvê-los daqui"],
  ] as const)("%s: says why entries still in the Trash cannot go back", async (locale, undo, why) => {
    setLocale(locale);
    history.sessions[0].entries.forEach((entry) => Object.assign(entry, { in_trash: true, restorable: false }));
    render(<HistoryScreen />);
    await flush();
    const row = screen.getAllByTestId("history-row")[0];
    const button = within(row).getByRole("button", { name: undo });
    expect(button).toBeDisabled();
    expect(within(row).getByTestId("history-cannot-go-back")).toHaveTextContent(why);
    expect(button.title).toContain(why);
  });

  // A check that could not read the Trash or the way back knows nothing either way: never
  // "no longer in the Trash", never counted among those that cannot come back.
  it.each([
    ["en", null, "the Trash could not be read", "1 could not be checked", "Undo puts back 1 of 2 item(s) for sure; 1 could not be checked"],
    ["en", true, "a place on its way back could not be read", "1 could not be checked", "Undo puts back 1 of 2 item(s) for sure; 1 could not be checked"],
    ["pt-BR", null, "a Lixeira não pôde ser lida", "1 sem conferir", "Desfazer devolve com certeza 1 de 2 item(ns); não foi possível conferir 1"],
    ["pt-BR", true, "um lugar no caminho de volta não pôde ser lido", "1 sem conferir", "Desfazer devolve com certeza 1 de 2 item(ns); não foi possível conferir 1"],
  ] as const)("%s: an entry whose check could not read (in_trash %s) says so", async (locale, inTrash, said, count, undo) => {
    setLocale(locale);
    history.sessions[0].entries = [
      { original: "/Users/ana/Docs/ok.txt", trashed: "/Users/ana/.Trash/ok.txt", restored: false, in_trash: true, restorable: true },
      {
        original: "/Users/ana/Docs/shut/b.txt",
        trashed: "/Users/ana/.Trash/b.txt",
        restored: false,
        in_trash: inTrash,
        restorable: false,
        restore_reason: "failed",
        restore_cause: { kind: "permission" },
        restore_failed_at: "/Users/ana/Docs/shut",
      },
    ];
    render(<HistoryScreen />);
    await flush();
    const row = screen.getAllByTestId("history-row")[0];
    const entry = within(row).getByTestId("history-entry-unchecked");
    expect(entry).toHaveTextContent(said);
    expect(entry).toHaveAttribute("title", "/Users/ana/Docs/shut");
    expect(row).not.toHaveTextContent(/no longer in the Trash|não está mais na Lixeira|can't come back|não pode\(m\) voltar/);
    expect(within(row).queryByTestId("history-stuck-count")).toBeNull();
    expect(within(row).getByTestId("history-unchecked-count")).toHaveTextContent(count);
    expect(within(row).getByRole("button", { name: locale === "en" ? "Undo" : "Desfazer" }).title).toContain(undo);
  });

  it("reads the history again each time it is shown", async () => {
    const view = render(<HistoryScreen active />);
    await flush();
    view.rerender(<HistoryScreen active={false} />);
    // The Trash was emptied meanwhile: nothing can come back any more.
    history.sessions[0].entries.forEach((entry) => (entry.in_trash = false));
    view.rerender(<HistoryScreen active />);
    await flush();
    expect(within(screen.getAllByTestId("history-row")[0]).getByRole("button", { name: "Undo" })).toBeDisabled();
  });

  it("reloads on a new trashing action", async () => {
    render(<HistoryScreen />);
    await flush();
    history.sessions.unshift({ id: "3", ts: 1_800_000_000, source: "uninstall", bytes: 1, entries: [] });
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:trashed", { detail: { source: "uninstall" } }));
    });
    await flush();
    expect(screen.getAllByTestId("history-row")).toHaveLength(3);
  });
});

// A reading that worked, then one that failed (shown again, or after a trashing action):
// the note names the reading with the way to read again, and no session stays listed with
// an Undo on what the earlier reading said.
describe("a reading that fails after one that worked", () => {
  const diskError = { code: "io", message: "erro", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } };
  it.each([
    ["en", "shown again", "Could not read the history: Read/write error: the system refused", "Try again", "Undo"],
    ["pt-BR", "shown again", "Não foi possível ler o histórico: Erro de leitura/gravação: o sistema recusou", "Tentar de novo", "Desfazer"],
    ["en", "a trashing action", "Could not read the history: Read/write error: the system refused", "Try again", "Undo"],
  ] as const)("%s, %s", async (locale, way, said, retry, undo) => {
    setLocale(locale);
    const view = render(<HistoryScreen active />);
    await flush();
    // The healthy reading: sessions listed, one with Undo on offer.
    expect(screen.getAllByTestId("history-row")).toHaveLength(2);
    expect(within(screen.getAllByTestId("history-row")[0]).getByRole("button", { name: undo })).toBeEnabled();

    vi.mocked(api.trashHistory).mockRejectedValue(diskError);
    if (way === "shown again") {
      view.rerender(<HistoryScreen active={false} />);
      view.rerender(<HistoryScreen active />);
    } else {
      await act(async () => {
        window.dispatchEvent(new CustomEvent("nimbra:trashed", { detail: { source: "clean" } }));
      });
    }
    await flush();
    expect(screen.getByRole("alert")).toHaveTextContent(said);
    expect(screen.queryAllByTestId("history-row")).toHaveLength(0);
    expect(screen.queryByRole("button", { name: undo })).toBeNull();
    expect(screen.queryByTestId("history-empty")).toBeNull();

    vi.mocked(api.trashHistory).mockImplementation(async () => structuredClone(history));
    fireEvent.click(screen.getByRole("button", { name: retry }));
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getAllByTestId("history-row")).toHaveLength(2);
  });
});

// A session of mixed items: before Undo each item that cannot come back says why, and the
// size says it counts them; after Undo the refused one is told by what refused it, never
// with the advice to drag it back (that would follow the link out of the home folder).
describe("a session with items that cannot come back", () => {
  const mixed = (): TrashHistory => ({
    sessions: [
      {
        id: "9",
        ts: 1_700_000_000,
        source: "files",
        bytes: 5_000_000,
        entries: [
          { original: "/Users/ana/Docs/ok.txt", trashed: "/Users/ana/.Trash/ok.txt", restored: false, in_trash: true, restorable: true },
          {
            original: "/Users/ana/Linked/far.txt",
            trashed: "/Users/ana/.Trash/far.txt",
            restored: false,
            in_trash: true,
            restorable: false,
            restore_reason: "failed",
            restore_cause: { kind: "link" },
          },
          { original: "/Users/ana/Docs/gone.txt", trashed: "/Users/ana/.Trash/gone.txt", restored: false, in_trash: false, restorable: false, restore_reason: "not_in_trash" },
        ],
      },
    ],
  });
  const report: RestoreReport = {
    restored: ["/Users/ana/Docs/ok.txt"],
    skipped: [
      { original: "/Users/ana/Linked/far.txt", trashed: "/Users/ana/.Trash/far.txt", reason: "failed", cause: { kind: "link" } },
      { original: "/Users/ana/Docs/gone.txt", trashed: "/Users/ana/.Trash/gone.txt", reason: "not_in_trash" },
    ],
  };
  it.each([
    ["en", "2 can't come back", "a folder on its way back is now a link", "is no longer in the Trash", "Undo puts back 1 of 3 item(s)", "including the 2 item(s)", "macOS didn't allow the move", "Show in Trash"],
    ["pt-BR", "2 não pode(m) voltar", "uma pasta no caminho de volta agora é um link", "não está mais na Lixeira", "Desfazer devolve 1 de 3 item(ns)", "incluindo os 2 item(ns)", "o macOS não deixou mover", "Mostrar na Lixeira"],
  ] as const)("marks each with its own reason before and after Undo (%s)", async (locale, count, link, gone, undoTitle, sizeTitle, systemAdvice, reveal) => {
    setLocale(locale);
    history = mixed();
    vi.spyOn(api, "restoreTrashSession").mockResolvedValue(report);
    render(<HistoryScreen />);
    await flush();
    const row = screen.getByTestId("history-row");
    expect(within(row).getByTestId("history-stuck-count")).toHaveTextContent(count);
    const reasons = within(row).getAllByTestId("history-entry-stuck").map((el) => el.textContent);
    expect(reasons).toHaveLength(2);
    expect(reasons[0]).toContain(link);
    expect(reasons[1]).toContain(gone);
    expect(row.querySelector(".cell-size")).toHaveAttribute("title", expect.stringContaining(sizeTitle));
    const undo = within(row).getByRole("button", { name: /Undo|Desfazer/ });
    expect(undo).toHaveAttribute("title", expect.stringContaining(undoTitle));
    fireEvent.click(undo);
    await flush();
    const note = within(row).getByTestId("restore-note");
    expect(note).toHaveTextContent(link);
    expect(note).toHaveTextContent(gone);
    expect(note).not.toHaveTextContent(systemAdvice);
    // Showing it in the Trash would invite dragging it back through the link.
    expect(within(note).queryByRole("button", { name: reveal })).toBeNull();
  });

  it("offers the Trash where the system refused the move, and says so", async () => {
    history = mixed();
    vi.spyOn(api, "restoreTrashSession").mockResolvedValue({
      restored: [],
      skipped: [{ original: "/Users/ana/Docs/ok.txt", trashed: "/Users/ana/.Trash/ok.txt", reason: "failed", cause: { kind: "permission" } }],
    });
    render(<HistoryScreen />);
    await flush();
    fireEvent.click(within(screen.getByTestId("history-row")).getByRole("button", { name: "Undo" }));
    await flush();
    const note = screen.getByTestId("restore-note");
    expect(note).toHaveTextContent("ok.txt: it could not be moved back: macOS did not allow it (no permission)");
    expect(within(note).getByRole("button", { name: "Show in Trash" })).toBeInTheDocument();
  });
});
