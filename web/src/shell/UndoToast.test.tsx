import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import type { RestoreReport, TrashHistory, TrashSession } from "../api/types";
import { setLocale } from "../i18n";
import { UNDO_TOAST_MS, UndoToast } from "./UndoToast";

const session = (id: string, entries: TrashSession["entries"], bytes = 2_000_000): TrashSession => ({
  id,
  ts: 1,
  source: "clean",
  bytes,
  entries,
});
const entry = (name: string, restored = false, trashed: string | null = `/t/${name}`) => ({
  original: `/o/${name}`,
  trashed,
  restored,
});

let history: TrashHistory;
const flush = () => act(async () => { for (let i = 0; i < 5; i++) await Promise.resolve(); });
const trashed = async () => {
  await act(async () => {
    window.dispatchEvent(new CustomEvent("nimbra:trashed", { detail: { source: "clean" } }));
  });
  await flush();
};

beforeEach(() => {
  setLocale("en");
  history = { sessions: [session("1", [entry("old")])] };
  vi.spyOn(api, "trashHistory").mockImplementation(async () => structuredClone(history));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

async function mount(onOpenHistory = vi.fn()) {
  const view = render(<UndoToast onOpenHistory={onOpenHistory} />);
  await flush();
  return { ...view, onOpenHistory };
}

describe("which session the notice shows", () => {
  // Sessions after the event, and the title shown (null: no notice).
  const cases: [string, TrashSession[], string | null][] = [
    ["a new session", [session("2", [entry("a"), entry("b", true), entry("c")]), session("1", [])], "2 item(s) moved to the Trash"],
    ["nothing moved: no new session", [session("1", [entry("old")])], null],
    ["a new session with everything already back", [session("2", [entry("a", true)])], null],
    ["a new session with no Trash paths", [session("2", [entry("a", false, null)])], null],
    ["an emptied history", [], null],
  ];
  it.each(cases)("%s", async (_name, sessions, title) => {
    await mount();
    history = { sessions };
    await trashed();
    if (title === null) expect(screen.queryByTestId("undo-toast")).toBeNull();
    else expect(screen.getByTestId("undo-toast")).toHaveTextContent(title);
  });

  it("shows the newest session after a failed first load", async () => {
    vi.mocked(api.trashHistory).mockRejectedValueOnce(new Error("down"));
    await mount();
    await trashed();
    expect(screen.getByTestId("undo-toast")).toHaveTextContent("1 item(s) moved to the Trash");
    // The same session does not come back on the next event.
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await trashed();
    expect(screen.queryByTestId("undo-toast")).toBeNull();
  });
});

describe("undo from the notice", () => {
  // Restore answer (or a failure), and the texts shown after it.
  const cases: [string, RestoreReport | Error, string[], boolean][] = [
    ["all back", { restored: ["/o/a", "/o/b"], skipped: [] }, ["Everything is back in place."], false],
    [
      "already-back entries do not count",
      { restored: ["/o/a"], skipped: [{ original: "/o/b", trashed: "/t/b", reason: "already_restored" }] },
      ["Everything is back in place."],
      false,
    ],
    [
      "some stayed",
      { restored: ["/o/a"], skipped: [{ original: "/o/b", trashed: "/t/b", reason: "original_occupied" }] },
      ["1 of 2 item(s) came back.", "See History"],
      true,
    ],
    [
      "a worktree back without git's record",
      {
        restored: ["/o/a"],
        skipped: [{ original: "/o/.git/worktrees/a", trashed: "/t/b", reason: "original_occupied", part_of: "/o/a" }],
      },
      [
        "1 of 2 item(s) came back.",
        // Why, and what to run, right in the notice.
        "a came back as a plain folder, not as a git worktree: git's record of it did not come back — something with that name already exists in the original spot; nothing was overwritten.",
        "git -C /o worktree add /o/a <branch>",
        "See History",
      ],
      true,
    ],
    ["a failed call reads as nothing restored", new Error("boom"), ["0 of 2 item(s) came back."], true],
  ];
  it.each(cases)("%s", async (_name, answer, texts, offersHistory) => {
    const restore = vi.spyOn(api, "restoreTrashSession");
    if (answer instanceof Error) restore.mockRejectedValue(answer);
    else restore.mockResolvedValue(answer);
    const { onOpenHistory } = await mount();
    history = { sessions: [session("2", [entry("a"), entry("b")])] };
    await trashed();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await flush();
    expect(restore).toHaveBeenCalledWith("2");
    const toast = screen.getByTestId("undo-toast");
    for (const text of texts) expect(toast).toHaveTextContent(text);
    if (offersHistory) expect(toast).not.toHaveTextContent("Everything is back in place.");
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
    const open = screen.queryByRole("button", { name: "Open History" });
    expect(open !== null).toBe(offersHistory);
    if (open) {
      fireEvent.click(open);
      expect(onOpenHistory).toHaveBeenCalledOnce();
      expect(screen.queryByTestId("undo-toast")).toBeNull();
    }
  });

  it("ignores the answer of an undo whose session was replaced meanwhile", async () => {
    let answer!: (report: RestoreReport) => void;
    vi.spyOn(api, "restoreTrashSession").mockImplementation(
      () => new Promise<RestoreReport>((resolve) => (answer = resolve)),
    );
    await mount();
    history = { sessions: [session("2", [entry("a")])] };
    await trashed();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    history = { sessions: [session("3", [entry("x"), entry("y"), entry("z")]), session("2", [entry("a")])] };
    await trashed();
    await act(async () => answer({ restored: ["/o/a"], skipped: [] }));
    await flush();
    const toast = screen.getByTestId("undo-toast");
    expect(toast).toHaveTextContent("3 item(s) moved to the Trash");
    expect(toast).not.toHaveTextContent("Everything is back");
    expect(screen.getByRole("button", { name: "Undo" })).toBeEnabled();
  });
});

describe("hiding", () => {
  it("hides after the delay, not while the pointer rests on it", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount();
    history = { sessions: [session("2", [entry("a")])] };
    await trashed();
    const toast = screen.getByTestId("undo-toast");
    fireEvent.mouseEnter(toast);
    await act(async () => vi.advanceTimersByTime(UNDO_TOAST_MS * 3));
    expect(screen.getByTestId("undo-toast")).toBeInTheDocument();
    fireEvent.mouseLeave(toast);
    await act(async () => vi.advanceTimersByTime(UNDO_TOAST_MS - 100));
    expect(screen.getByTestId("undo-toast")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(200));
    expect(screen.queryByTestId("undo-toast")).toBeNull();
  });

  it("a notice closed under the pointer leaves the next one free to hide", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await mount();
    history = { sessions: [session("2", [entry("a")])] };
    await trashed();
    fireEvent.mouseEnter(screen.getByTestId("undo-toast"));
    // Closed with the pointer still on it: no pointer-leave ever comes.
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    history = { sessions: [session("3", [entry("b")]), ...history.sessions] };
    await trashed();
    expect(screen.getByTestId("undo-toast")).toHaveTextContent("1 item(s) moved to the Trash");
    await act(async () => vi.advanceTimersByTime(UNDO_TOAST_MS + 100));
    expect(screen.queryByTestId("undo-toast")).toBeNull();
  });
});
