import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import type {
  CleanItemReport,
  CleanReport,
  DevtoolItem,
  FailureReason,
  ProjectArtifact,
  RemoveWorktreesReport,
  TargetScan,
  Whitelist,
  WorktreeInfo,
  WorktreeScan,
} from "../../api/types";
import { setLocale, translate, type Locale } from "../../i18n";
import { DevScreen } from "./DevScreen";
import { ROOTS_KEY } from "./devModel";

const settle = () => act(async () => {});
const H = "/Users/me";

const artifact = (project: string, kind: string, size: number, recent: boolean): ProjectArtifact => ({
  path: `${H}/Projects/${project}/${kind}`,
  kind,
  project_name: project,
  project_path: `${H}/Projects/${project}`,
  size_bytes: size,
  modified_secs: 1,
  recent,
});
const old = artifact("shop", "node_modules", 3_000_000, false);
const fresh = artifact("api", "target", 2_000_000, true);

const wt = (name: string, over: Partial<WorktreeInfo> = {}): WorktreeInfo => ({
  path: `${H}/.cursor/worktrees/${name}`,
  branch: name,
  head: "abc",
  exists: true,
  size_bytes: 1_000_000,
  last_commit_secs: 1,
  dirty: false,
  changed_files: 0,
  no_commits: false,
  merged: true,
  locked: false,
  prunable: false,
  has_env_files: false,
  ...over,
});
const worktrees = (list: WorktreeInfo[]): WorktreeScan => ({
  git_available: true,
  repos: [
    {
      name: "app",
      main_path: `${H}/Projects/app`,
      git_dir: `${H}/Projects/app/.git`,
      default_branch: "main",
      worktrees: list,
      total_bytes: 0,
      prunable_count: list.filter((w) => w.prunable).length,
      unreadable: null,
    },
  ],
  count: list.length,
  total_bytes: 0,
  roots: [],
});
const removal = (over: Partial<RemoveWorktreesReport>): RemoveWorktreesReport => ({
  dry_run: true,
  total_bytes: 0,
  trashed: [],
  errors: [],
  rejected: [],
  pruned_repos: [],
  ...over,
});

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "scanProjects").mockResolvedValue({
    artifacts: [old, fresh],
    roots: [
      { path: `${H}/Projects`, exists: true },
      { path: `${H}/work`, exists: true },
      { path: `${H}/gone`, exists: false },
    ],
    total_bytes: 5_000_000,
  });
  vi.spyOn(api, "scanWorktrees").mockResolvedValue(worktrees([]));
  vi.spyOn(api, "scanDevtools").mockResolvedValue({ items: [] });
  // The cache section of a test in advanced mode answers within that test: a scan left to
  // the sample data's delay would land in the next one.
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
  vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([]);
});
afterEach(() => setLocale("pt-BR"));

// language, the Trash button, the note when nothing went
const nothing: [string, string, string][] = [
  ["en", "Open Trash", "Nothing went to the Trash."],
  ["pt-BR", "Abrir Lixeira", "Nada foi para a Lixeira."],
];

describe("developer screen: build folders", () => {
  it.each([
    // The card's title names it; what failed is said once, in its body.
    ["en", "Build folders", "Could not search for build folders: Read/write error: the system refused", "Looking for build folders…"],
    ["pt-BR", "Pastas de build", "Não foi possível procurar pastas de build: Erro de leitura/gravação: o sistema recusou", "Procurando pastas de build…"],
  ] as const)("ends its search when the first scan fails and says what failed (%s)", async (locale, title, text, searching) => {
    setLocale(locale);
    vi.mocked(api.scanProjects).mockRejectedValueOnce({
      code: "io",
      message: "erro de E/S: Input/output error (os error 5)",
      params: { detail: "Input/output error (os error 5)", reason_kind: "other" },
    });
    render(<DevScreen active />);
    await settle();
    expect(screen.getByRole("heading", { name: title })).toBeInTheDocument();
    expect(screen.queryByText(searching)).toBeNull();
    const card = screen.getByRole("heading", { name: title }).closest(".card") as HTMLElement;
    expect(within(card).getByTestId("load-failed")).toHaveTextContent(text);
    expect(card.querySelector(".spinner")).toBeNull();
  });

  it("selects only old folders, always confirms, and reports what went to the Trash", async () => {
    vi.spyOn(api, "trashProjects").mockResolvedValue({
      dry_run: false,
      total_bytes: 3_000_000,
      trashed: [old.path],
      errors: [],
      rejected: [],
    });
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Select old ones" }));
    expect(screen.getByText("Selected: 3.0 MB")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).queryByText(/A recent project is selected/)).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(api.trashProjects).toHaveBeenCalledWith([old.path], [], false);
    expect(screen.getByRole("status")).toHaveClass("ok");
    expect(screen.getByRole("status")).toHaveTextContent("1 build folder(s) in the Trash (3.0 MB).");
    expect(api.scanProjects).toHaveBeenCalledTimes(2);
  });

  it("scans again after a restore, with the worktrees, and drops the report of the move undone", async () => {
    vi.spyOn(api, "trashProjects").mockResolvedValue({ dry_run: false, total_bytes: 3_000_000, trashed: [old.path], errors: [], rejected: [] });
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Select old ones" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Move to Trash" }));
    await settle();
    expect(screen.getByRole("status")).toHaveTextContent("1 build folder(s) in the Trash");
    expect(api.scanProjects).toHaveBeenCalledTimes(2);
    expect(api.scanWorktrees).toHaveBeenCalledTimes(1);
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    await settle();
    expect(api.scanProjects).toHaveBeenCalledTimes(3);
    expect(api.scanWorktrees).toHaveBeenCalledTimes(2);
    expect(screen.queryByText(/build folder\(s\) in the Trash/)).toBeNull();
  });

  it("never shows a move that failed as success and lists why", async () => {
    vi.spyOn(api, "trashProjects").mockResolvedValue({
      dry_run: false,
      total_bytes: 0,
      trashed: [],
      errors: [`${fresh.path}: busy`],
      rejected: [],
    });
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "api / target" }));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    expect(within(screen.getByRole("alertdialog")).getByText(/A recent project is selected/)).toBeInTheDocument();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Move to Trash" }));
    await settle();
    const status = screen.getByRole("status");
    // Nothing moved: the error style, never the warning one used when part went.
    expect(status).toHaveClass("error");
    expect(status).toHaveTextContent(`${fresh.path}: busy`);
  });

  it.each(nothing)("%s: a move where nothing went offers no Trash and counts no zero", async (locale, openTrash, note) => {
    setLocale(locale as "en" | "pt-BR");
    vi.spyOn(api, "trashProjects").mockResolvedValue({ dry_run: false, total_bytes: 0, trashed: [], errors: [`${old.path}: busy`], rejected: [] });
    render(<DevScreen active go={vi.fn()} />);
    await settle();
    fireEvent.click(screen.getAllByRole("checkbox")[0]);
    fireEvent.click(screen.getAllByRole("button", { name: locale === "en" ? "Move to Trash" : "Mover para a Lixeira" })[0]);
    fireEvent.click(within(screen.getByRole("alertdialog")).getAllByRole("button").at(-1)!);
    await settle();
    const status = screen.getByRole("status");
    expect(status).toHaveTextContent(note);
    expect(status).not.toHaveTextContent(/\b0 /);
    expect(within(status).queryByRole("button", { name: openTrash })).toBeNull();
  });

  it("keeps roots as typed and removes the one a chip stands for", async () => {
    localStorage.setItem(ROOTS_KEY, JSON.stringify(["~/Projects/work", "~/work", "~/gone"]));
    render(<DevScreen active />);
    await settle();
    expect(api.scanProjects).toHaveBeenLastCalledWith(["~/Projects/work", "~/work", "~/gone"]);
    expect(screen.queryByRole("button", { name: "Stop searching in ~/Projects" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Stop searching in ~/work" }));
    await settle();
    expect(JSON.parse(localStorage.getItem(ROOTS_KEY)!)).toEqual(["~/Projects/work", "~/gone"]);
    fireEvent.change(screen.getByLabelText("Project folder to add"), { target: { value: " ~/clients " } });
    fireEvent.click(screen.getByRole("button", { name: "Add folder" }));
    await settle();
    expect(api.scanProjects).toHaveBeenLastCalledWith(["~/Projects/work", "~/gone", "~/clients"]);
  });

  it("asks before turning advanced mode on and remembers it", async () => {
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("switch", { name: /Advanced mode/ }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Cancel" }));
    expect(screen.getByRole("switch", { name: /Advanced mode/ })).toHaveAttribute("aria-checked", "false");
    fireEvent.click(screen.getByRole("switch", { name: /Advanced mode/ }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Turn on advanced mode" }));
    await settle();
    expect(localStorage.getItem("nimbra.projects.advanced.v1")).toBe("1");
    expect(api.scanDevtools).toHaveBeenCalled();
  });
});

describe("developer screen: worktrees", () => {
  it("removes only what the dry run accepted, after the acknowledgement for dirty ones", async () => {
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    const clean = wt("clean");
    const dirty = wt("dirty", { dirty: true, changed_files: 3, merged: false });
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([clean, dirty, wt("locked", { locked: true })]));
    const remove = vi
      .spyOn(api, "removeWorktrees")
      .mockResolvedValueOnce(removal({ trashed: [clean.path, dirty.path], total_bytes: 2_000_000, errors: ["x: refused"] }))
      .mockResolvedValueOnce(removal({ dry_run: false, trashed: [clean.path, dirty.path], pruned_repos: ["/g"] }));
    render(<DevScreen active />);
    await settle();
    expect(screen.getByRole("checkbox", { name: "locked" })).toBeDisabled();
    fireEvent.click(screen.getByRole("checkbox", { name: "clean" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "dirty" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove worktrees" }));
    await settle();
    expect(remove).toHaveBeenLastCalledWith([clean.path, dirty.path], true, true);
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("x: refused")).toBeInTheDocument();
    const confirm = within(dialog).getByRole("button", { name: "Remove worktrees" });
    expect(confirm).toBeDisabled();
    fireEvent.click(within(dialog).getByRole("checkbox"));
    expect(confirm).toBeEnabled();
    fireEvent.click(confirm);
    await settle();
    expect(remove).toHaveBeenLastCalledWith([clean.path, dirty.path], true, false);
    expect(screen.getByText(/git worktree prune ran in 1 repository/)).toBeInTheDocument();
  });

  it.each(nothing)("%s: a removal where nothing went counts no zero worktrees", async (locale, _openTrash, note) => {
    setLocale(locale as "en" | "pt-BR");
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    const one = wt("one");
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([one]));
    vi.spyOn(api, "removeWorktrees")
      .mockResolvedValueOnce(removal({ trashed: [one.path], total_bytes: 1_000_000 }))
      .mockResolvedValueOnce(removal({ dry_run: false, errors: [`${one.path}: busy`] }));
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "one" }));
    fireEvent.click(screen.getByRole("button", { name: locale === "en" ? "Remove worktrees" : "Remover worktrees" }));
    await settle();
    fireEvent.click(within(screen.getByRole("alertdialog")).getAllByRole("button").at(-1)!);
    await settle();
    const status = screen.getAllByRole("status").find((e) => e.textContent?.includes(one.path) || e.textContent?.includes(note));
    expect(status).toHaveTextContent(note);
    expect(status).not.toHaveTextContent(/\b0 /);
  });

  it("drops the worktrees that went to the Trash at once, while the rescan still waits on a repository", async () => {
    const gone = wt("gone-now", { size_bytes: 4_000_000 });
    const stays = wt("stays", { size_bytes: 1_000_000 });
    const scan = worktrees([gone, stays]);
    scan.repos[0].total_bytes = 5_000_000;
    scan.total_bytes = 5_000_000;
    vi.mocked(api.scanWorktrees).mockResolvedValueOnce(scan).mockImplementation(() => new Promise(() => {}));
    vi.spyOn(api, "removeWorktrees")
      .mockResolvedValueOnce(removal({ trashed: [gone.path], total_bytes: 4_000_000 }))
      .mockResolvedValueOnce(removal({ dry_run: false, trashed: [gone.path], total_bytes: 4_000_000 }));
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "gone-now" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove worktrees" }));
    await settle();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Remove worktrees" }));
    await settle();
    expect(api.scanWorktrees).toHaveBeenCalledTimes(2); // the rescan, never answered
    expect(screen.queryByRole("checkbox", { name: "gone-now" })).toBeNull();
    expect(document.querySelector(`[data-path="${gone.path}"]`)).toBeNull();
    expect(screen.getByRole("checkbox", { name: "stays" })).toBeInTheDocument();
    // The sizes no longer count it.
    expect(document.querySelector(".dev-repo-head .cell-size")).toHaveTextContent("1.0 MB");
    expect(screen.getByText(/^Git worktrees/)).toHaveTextContent("1.0 MB");
  });

  it("a prune note already on screen follows a language switch", async () => {
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([wt("gone", { prunable: true, exists: false })]));
    vi.spyOn(api, "pruneWorktrees").mockResolvedValue({ dry_run: true, repos: [{ git_dir: `${H}/Projects/app/.git`, name: "app", stale: [] }], errors: [], rejected: [] });
    const view = render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Clean stale records (1)" }));
    await settle();
    const english = translate("devclean.wtPruneNone");
    expect(screen.getByText(english)).toBeInTheDocument();
    act(() => setLocale("pt-BR"));
    view.rerender(<DevScreen active />);
    expect(screen.queryByText(english)).toBeNull();
    expect(screen.getByText(translate("devclean.wtPruneNone"))).toBeInTheDocument();
  });

  it("shows a locked worktree whose folder is gone as gone and locked, and says the prune leaves its record", async () => {
    const kept = wt("kept", {
      exists: false,
      prunable: true,
      locked: true,
      prune_passes_by: "está travado (git worktree lock): a poda do git deixa o registro",
    });
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([kept, wt("gone", { prunable: true, exists: false })]));
    render(<DevScreen active />);
    await settle();
    const row = document.querySelector(`[data-path="${kept.path}"]`) as HTMLElement;
    expect(within(row).getByText("Folder gone")).toBeInTheDocument();
    expect(within(row).getByText("Locked")).toBeInTheDocument();
    expect(within(row).getByTestId("wt-prune-passes-by")).toHaveTextContent(translate("devclean.wtPrunePassesLocked"));
    const gone = document.querySelector(`[data-path="${wt("gone").path}"]`) as HTMLElement;
    expect(within(gone).queryByTestId("wt-prune-passes-by")).toBeNull();
    // Only the record the prune takes is counted for it.
    expect(screen.getByRole("button", { name: "Clean stale records (1)" })).toBeInTheDocument();
  });

  it("says why git's prune did not run, in the screen's language", async () => {
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([wt("gone", { prunable: true, exists: false })]));
    const gitDir = `${H}/Projects/app/.git`;
    vi.spyOn(api, "pruneWorktrees").mockResolvedValue({
      dry_run: true,
      repos: [],
      errors: [`${gitDir}: objects é um link ou fica em outro volume`],
      error_reasons: [{ kind: "link" }],
      rejected: [],
    });
    const view = render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Clean stale records (1)" }));
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByText("Nothing to clean.")).toBeNull();
    const note = screen.getByText(/git worktree prune did not run in 1 repository/).closest("div")!;
    expect(note).toHaveTextContent(`${gitDir}: a folder git writes to leads elsewhere (a link or another disk)`);
    act(() => setLocale("pt-BR"));
    view.rerender(<DevScreen active />);
    expect(note).toHaveTextContent("git worktree prune não rodou em 1 repositório(s):");
    expect(note).toHaveTextContent(`${gitDir}: uma pasta em que o git escreve leva a outro lugar (um link ou outro disco)`);
  });

  it("names the records git was kept from pruning, and why, in the screen's language", async () => {
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([wt("gone", { prunable: true, exists: false })]));
    const reason = "um link no caminho de /Volumes/Disk/w/.git não leva a lugar nenhum (um disco não conectado?)";
    vi.spyOn(api, "pruneWorktrees").mockResolvedValue({
      dry_run: true,
      repos: [
        {
          git_dir: `${H}/Projects/app/.git`,
          name: "app",
          stale: ["gone"],
          not_examined: [{ name: "disk", reason, reason_kind: "not_read" }],
        },
      ],
      errors: [],
      rejected: [],
    });
    const view = render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Clean stale records (1)" }));
    await settle();
    const note = screen.getByTestId("wt-prune-kept");
    expect(note).toHaveTextContent("1 worktree record(s) kept from git's prune");
    expect(note).toHaveTextContent(`app: disk — ${translate("outcome.reason.not_read")}`);
    expect(within(note).getByText(/disk/)).toHaveAttribute("title");
    act(() => setLocale("pt-BR"));
    view.rerender(<DevScreen active />);
    expect(note).toHaveTextContent("1 registro(s) de worktree protegido(s) da poda do git");
    expect(note).toHaveTextContent(`app: disk — ${translate("outcome.reason.not_read")}`);
  });

  // locale, the kind the engine gave, what the note says
  const unreadable: [Locale, FailureReason | null, string][] = [
    ["en", { kind: "timed_out", tool: "git" }, "git could not read this repository, so its worktrees are not listed: git gave no answer in time"],
    [
      "pt-BR",
      { kind: "timed_out", tool: "git" },
      "O git não conseguiu ler este repositório, então os worktrees dele não aparecem: git não respondeu a tempo",
    ],
    // Without a kind the engine's words are all there is, in the language shown.
    ["en", null, "git could not read this repository, so its worktrees are not listed: no answer in 30s"],
  ];
  it.each(unreadable)("says which repository git could not read, and why, in %s (%j)", async (locale, reason, note) => {
    setLocale(locale);
    const scan = worktrees([]);
    scan.repos[0].unreadable = "sem resposta em 30s";
    scan.repos[0].unreadable_reason = reason;
    vi.mocked(api.scanWorktrees).mockResolvedValue(scan);
    render(<DevScreen active />);
    await settle();
    expect(screen.getByText("app")).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(note);
    if (reason) expect(screen.getByRole("status")).not.toHaveTextContent("sem resposta");
    expect(screen.queryByText(translate("devclean.wtEmpty"))).toBeNull();
  });

  // Once git gave no answer in time the scan ran it no more: the screen says so once, and
  // each repository left is only marked as not examined.
  const stopped: [Locale, string, string][] = [
    [
      "en",
      "git gave no answer in time, so the scan stopped running it: 2 repository(s) were not examined. Scan again once git answers.",
      "Not examined",
    ],
    [
      "pt-BR",
      "git não respondeu a tempo, então a verificação parou de rodá-lo: 2 repositório(s) não foram examinados. Verifique de novo quando o git responder.",
      "Não examinado",
    ],
  ];
  it.each(stopped)("says once that git stopped answering, in %s", async (locale, note, mark) => {
    setLocale(locale);
    const scan = worktrees([wt("a")]);
    const timedOut: FailureReason = { kind: "timed_out", tool: "git" };
    const left = (name: string) => ({
      ...scan.repos[0],
      name,
      main_path: `${H}/Projects/${name}`,
      git_dir: `${H}/Projects/${name}/.git`,
      worktrees: [],
      unreadable: "não executado, o git já ficou sem resposta em 30s",
      unreadable_reason: timedOut,
      not_examined: true,
    });
    scan.repos[0] = { ...scan.repos[0], worktrees: [], unreadable: "sem resposta em 30s", unreadable_reason: timedOut };
    scan.repos.push(left("lib"), left("web"));
    scan.git_stopped = "git: sem resposta em 30s";
    scan.git_stopped_reason = timedOut;
    scan.not_examined_count = 2;
    vi.mocked(api.scanWorktrees).mockResolvedValue(scan);
    render(<DevScreen active />);
    await settle();
    expect(screen.getByTestId("wt-git-stopped")).toHaveTextContent(note);
    expect(screen.getAllByText(note)).toHaveLength(1);
    expect(screen.getAllByText(mark)).toHaveLength(2);
    // Repositories git did not read have no size to show: "—", never 0 B.
    const sizes = [...document.querySelectorAll(".dev-repo-head .cell-size")].map((cell) => cell.textContent);
    expect(sizes).toEqual(["—", "—", "—"]);
    // The repository git hung on keeps its own note; the ones left repeat nothing.
    const notes = screen.getAllByRole("status");
    expect(notes).toHaveLength(2);
    expect(notes[1]).toHaveTextContent(translate("devclean.wtUnreadable", { reason: translate("outcome.reason.toolTimedOut", { tool: "git" }) }));
    // The hovers keep what the engine said, in the language shown.
    const en = locale === "en";
    expect(screen.getByTestId("wt-git-stopped")).toHaveAttribute("title", en ? "git: no answer in 30s" : "git: sem resposta em 30s");
    expect(notes[1]).toHaveAttribute("title", en ? "Details: no answer in 30s" : "Detalhes: sem resposta em 30s");
    expect(screen.getAllByText(mark)[0]).toHaveAttribute(
      "title",
      en ? "not run, git had already given no answer in 30s" : "não executado, o git já ficou sem resposta em 30s",
    );
    expect(screen.getByText("lib")).toBeInTheDocument();
    expect(screen.queryByText(translate("devclean.wtEmpty"))).toBeNull();
  });

  // git not installed is "install the developer tools"; git whose presence xcode-select
  // could not tell is that failure, named, never "not found".
  const gitUnknown: [Locale, FailureReason | null, string][] = [
    ["en", null, "git not found. Install the Xcode Command Line Tools (xcode-select --install) to see worktrees."],
    ["en", { kind: "timed_out", tool: "xcode-select" }, "Could not tell whether git is installed, so no worktree is listed: xcode-select gave no answer in time."],
    [
      "pt-BR",
      { kind: "tool_failed", tool: "xcode-select" },
      "Não foi possível saber se o git está instalado, então nenhum worktree aparece: xcode-select informou uma falha.",
    ],
  ];
  it.each(gitUnknown)("says whether git is missing or could not be looked for, in %s (%j)", async (locale, failure, note) => {
    setLocale(locale);
    vi.mocked(api.scanWorktrees).mockResolvedValue({
      ...worktrees([]),
      repos: [],
      git_available: false,
      git_failure: failure,
      git_error: failure ? "xcode-select -p: sem resposta em 10s" : null,
    });
    render(<DevScreen active />);
    await settle();
    expect(screen.getByText(note)).toBeInTheDocument();
    if (failure) {
      expect(screen.getByText(note)).toHaveAttribute("title", `xcode-select -p: ${locale === "en" ? "no answer in" : "sem resposta em"} 10s`);
      expect(screen.queryByText(/git not found|git não encontrado/)).toBeNull();
    }
  });

  // Git's own file that is no plain file: the engine's (Portuguese) words never show inside
  // the English note, nor a kind that says little (`other`) with its words inline.
  const ownWords = "worktrees/feat-b/HEAD não é um arquivo comum";
  // The hover names the entry in the language shown; a kind that says little keeps the words.
  const irregular: [Locale, FailureReason, string, string][] = [
    [
      "en",
      { kind: "not_a_file", entry: "worktrees/feat-b/HEAD" },
      "git could not read this repository, so its worktrees are not listed: something that should be an ordinary file is not one",
      "Details: worktrees/feat-b/HEAD is not an ordinary file",
    ],
    [
      "pt-BR",
      { kind: "not_a_file", entry: "worktrees/feat-b/HEAD" },
      "O git não conseguiu ler este repositório, então os worktrees dele não aparecem: algo que devia ser um arquivo comum não é",
      `Detalhes: ${ownWords}`,
    ],
    ["en", { kind: "other" }, "git could not read this repository, so its worktrees are not listed: the system refused", `Details: ${ownWords}`],
  ];
  it.each(irregular)("keeps the engine's words of an unreadable repository off the note, in %s (%j)", async (locale, reason, note, hover) => {
    setLocale(locale);
    const scan = worktrees([]);
    scan.repos[0].unreadable = ownWords;
    scan.repos[0].unreadable_reason = reason;
    vi.mocked(api.scanWorktrees).mockResolvedValue(scan);
    render(<DevScreen active />);
    await settle();
    const status = screen.getByRole("status");
    expect(status).toHaveTextContent(note);
    expect(status).not.toHaveTextContent("não é um arquivo comum (");
    expect(status.textContent).not.toContain(ownWords);
    expect(status.getAttribute("title")).toBe(hover);
  });

  it("shows why a worktree holding submodules stays, in the dry run's list", async () => {
    const held = wt("held");
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([held]));
    const rejected = { code: "worktree_has_submodules", message: "x", params: { path: held.path } };
    vi.spyOn(api, "removeWorktrees").mockResolvedValue(
      removal({ rejected: [rejected], errors: [translate("engine.worktree_has_submodules", { path: held.path })] }),
    );
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "held" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove worktrees" }));
    await settle();
    expect(within(screen.getByRole("alertdialog")).getByText(/holds submodules/)).toBeInTheDocument();
  });

  it("keeps dirty worktrees out of reach outside advanced mode", async () => {
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([wt("dirty", { dirty: true, changed_files: 2 })]));
    render(<DevScreen active />);
    await settle();
    const box = screen.getByRole("checkbox", { name: "dirty" });
    expect(box).toBeDisabled();
    expect(box.closest("li")).toHaveAttribute("title", "Has uncommitted changes: turn on advanced mode to remove it.");
  });

  // git could not give a worktree's status: the row says its changes were not read, with
  // git's words, never that it has changes.
  const notRead: [Locale, string, string][] = [
    ["en", "Changes not read", "git could not say whether there are uncommitted changes: git reported a failure. git said: fatal: index file corrupt"],
    ["pt-BR", "Alterações não lidas", "O git não disse se há alterações não commitadas: git informou uma falha. O git disse: fatal: index file corrupt"],
  ];
  it.each(notRead)("says a status git could not give was not read, in %s", async (locale, badge, tip) => {
    setLocale(locale);
    const unread = wt("unread", {
      dirty: true,
      changed_files: 0,
      status_not_read: "fatal: index file corrupt",
      status_not_read_reason: { kind: "tool_failed", tool: "git" },
    });
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([unread]));
    render(<DevScreen active />);
    await settle();
    const row = screen.getByRole("checkbox", { name: "unread" }).closest("li")! as HTMLElement;
    expect(within(row).getByText(badge)).toHaveAttribute("title", tip);
    expect(row).not.toHaveTextContent(translate("devclean.wtDirtyUnknown"));
  });

  // A worktree whose .git leads to another repository: the scan left it unexamined, and it
  // stays out of reach even in advanced mode, with the reason in the language shown.
  const leftOut: [Locale, string][] = [
    ["en", "Not examined: its .git leads to another repository, so git was not run there. It cannot be removed here."],
    ["pt-BR", "Não examinado: o .git dele leva a outro repositório, então o git não rodou nele. Não dá para remover por aqui."],
  ];
  it.each(leftOut)("keeps a worktree whose .git leads to another repository out of reach, in %s", async (locale, text) => {
    setLocale(locale);
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    const elsewhere = wt("elsewhere", {
      dirty: true,
      merged: null,
      last_commit_secs: null,
      size_bytes: 0,
      left_out: ".git leva a outro repositório",
      left_out_reason: { kind: "other_repository" },
    });
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([elsewhere, wt("clean")]));
    render(<DevScreen active />);
    await settle();
    const box = screen.getByRole("checkbox", { name: "elsewhere" });
    expect(box).toBeDisabled();
    const row = box.closest("li")!;
    expect(row).toHaveAttribute("title", text);
    expect(within(row as HTMLElement).getByText(text)).toBeInTheDocument();
    // Its path stays shown: the reason sits under it, the badge is short.
    expect(row.querySelector(".dev-artifact-text")).toHaveTextContent("elsewhere");
    expect(row.querySelector(".dev-badges")!.textContent!.length).toBeLessThan(20);
    // Not read, so neither its changes nor its size are claimed.
    expect(row).not.toHaveTextContent(translate("devclean.wtDirtyUnknown"));
    expect(row.querySelector(".cell-size")).toHaveTextContent("—");
    fireEvent.click(screen.getByRole("button", { name: translate("devclean.wtSelectSafe") }));
    expect(box).not.toBeChecked();
    expect(screen.getByRole("checkbox", { name: "clean" })).toBeChecked();
  });
});

const devTarget = (id: string, label: string, size: number, over: Partial<TargetScan> = {}): TargetScan => ({
  id,
  label,
  description: label,
  rel_path: `.${id}`,
  category: "developer",
  risk: "low",
  default_selected: true,
  path: `${H}/.${id}`,
  exists: true,
  size_bytes: size,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const cacheScan: TargetScan[] = [
  devTarget("npm_cache", "npm cache", 3_000_000),
  devTarget("cargo_git_cache", "Cargo Git checkouts", 2_000_000, { safety: "review" }),
  devTarget("docker_build_cache", "Docker build cache", 9_000_000),
];
const wl: Whitelist = { excluded_target_ids: ["yarn_cache"], excluded_rel_paths: ["Library/Caches/keep"] };
const cleanItem = (id: string, over: Partial<CleanItemReport> = {}): CleanItemReport => ({
  id,
  path: `${H}/.${id}`,
  bytes: 3_000_000,
  entries_removed: 4,
  errors: [],
  to_trash: true,
  trash_failed: [],
  ...over,
});
const cleanReport = (dryRun: boolean, items: CleanItemReport[]): CleanReport => ({
  dry_run: dryRun,
  total_bytes: items.reduce((sum, i) => sum + i.bytes, 0),
  items,
  trashed_bytes: 0,
  permanent_bytes: 0,
});

describe("developer screen: tool commands", () => {
  const tool = (over: Partial<DevtoolItem>): DevtoolItem => ({
    kind: "simctl_unavailable",
    id: "simctl_unavailable",
    available: true,
    reclaim_bytes: 0,
    count: 0,
    detail: [],
    path: null,
    size_bytes: 0,
    failure: null,
    error: null,
    ...over,
  });

  it("tells a tool that failed from one that is not installed, and a failed preview from nothing to clean", async () => {
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    vi.mocked(api.scanDevtools).mockResolvedValue({
      items: [
        tool({ available: false, failure: { kind: "timed_out", tool: "xcrun" }, error: "xcrun simctl: sem resposta em 30s" }),
        tool({ kind: "brew_cleanup", id: "brew_cleanup", reclaim_bytes: 5_000_000, count: 2, detail: ["a", "b"] }),
        tool({ kind: "docker_prune", id: "docker_prune", available: false }),
      ],
    });
    const run = vi.spyOn(api, "runDevtool").mockResolvedValue({
      id: "brew_cleanup",
      dry_run: true,
      ok: false,
      output: "brew cleanup: resposta ilegível",
      reclaim_bytes: null,
    });
    const view = render(<DevScreen active />);
    await settle();
    const failed = screen.getByTestId("tool-scan-failed");
    expect(failed).toHaveTextContent("Couldn't ask it: xcrun gave no answer in time");
    expect(failed).toHaveAttribute("title", "xcrun simctl: no answer in 30s");
    expect(screen.getAllByText("Not installed or not running")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Preview…" }));
    await settle();
    expect(run).toHaveBeenCalledWith("brew_cleanup", true);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.getByText("brew cleanup failed: brew cleanup: unreadable answer")).toBeInTheDocument();
    act(() => setLocale("pt-BR"));
    view.rerender(<DevScreen active />);
    expect(screen.getByTestId("tool-scan-failed")).toHaveTextContent("Não deu para consultar: xcrun");
    expect(screen.getByTestId("tool-scan-failed")).toHaveAttribute("title", "xcrun simctl: sem resposta em 30s");
    act(() => setLocale("en"));
    localStorage.removeItem("nimbra.projects.advanced.v1");
  });
});

describe("developer screen: developer tools", () => {
  const gc: DevtoolItem = {
    kind: "git_gc",
    id: `git_gc:${H}/Projects/app`,
    available: true,
    reclaim_bytes: null,
    count: 1,
    detail: [],
    path: `${H}/Projects/app`,
    size_bytes: 300_000_000,
    failure: null,
    error: null,
  };
  // The failed run's answer, the note shown, and the tool's own words on hover.
  const cases: [
    string,
    { output: string; reason?: { kind: "changed" | "link" | "unconfined" | "tool_failed" | "not_a_file"; tool?: string; entry?: string } },
    string,
    string | null,
  ][] = [
    [
      "a failure the engine knows the kind of, in the screen's words",
      { output: "refs mudou enquanto o git rodava", reason: { kind: "changed", entry: "refs" } },
      "git gc failed: it changed after it was checked",
      // The engine's sentence is Portuguese: what it says of the entry is worded here.
      "Details: refs changed while git was running",
    ],
    [
      "git kept from writing through a link",
      { output: "gc.pid é um link ou fica em outro volume", reason: { kind: "link", entry: "gc.pid" } },
      "git gc failed: a folder git writes to leads elsewhere (a link or another disk)",
      "Details: gc.pid leads elsewhere (a link, another disk or outside your user folder)",
    ],
    [
      "a system that cannot hold git to the repository",
      { output: "falha ao executar: o sistema não consegue limitar onde o programa escreve", reason: { kind: "unconfined" } },
      "git gc failed: this system cannot keep git inside the repository",
      // Nothing more to say than the kind: no Portuguese sentence on hover.
      null,
    ],
    [
      "the tool's own failure, its words on hover",
      { output: "fatal: bad object", reason: { kind: "tool_failed", tool: "git" } },
      "git gc failed: git reported a failure",
      "Details: fatal: bad object",
    ],
    [
      "one of git's own files that is no plain file",
      { output: "worktrees/feat-b/HEAD não é um arquivo comum", reason: { kind: "not_a_file", entry: "worktrees/feat-b/HEAD" } },
      "git gc failed: something that should be an ordinary file is not one",
      "Details: worktrees/feat-b/HEAD is not an ordinary file",
    ],
    ["no kind given: the words as they came", { output: "fatal: odd" }, "git gc failed: fatal: odd", null],
  ];
  it.each(cases)("%s", async (_name, answer, text, details) => {
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    vi.mocked(api.scanDevtools).mockResolvedValue({ items: [gc] });
    vi.spyOn(api, "runDevtool")
      .mockResolvedValueOnce({ id: gc.id, dry_run: true, ok: true, output: "count: 3", reclaim_bytes: null })
      .mockResolvedValueOnce({ id: gc.id, dry_run: false, ok: false, reclaim_bytes: null, ...answer });
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Preview…" }));
    await settle();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Run now" }));
    await settle();
    const note = screen.getByText(text);
    expect(note.getAttribute("title")).toBe(details);
  });
});

// gc prunes worktree records of its own: the note names those it pruned and those it was
// kept from, as the prune's does.
it("names the worktree records git gc pruned and kept", async () => {
  localStorage.setItem("nimbra.projects.advanced.v1", "1");
  const gc = { id: "git_gc:/Users/ana/app", kind: "git_gc", available: true, count: 1, size_bytes: 1, reclaim_bytes: null, detail: [], path: "/Users/ana/app", failure: null, error: null } as DevtoolItem;
  vi.mocked(api.scanDevtools).mockResolvedValue({ items: [gc] });
  vi.spyOn(api, "runDevtool")
    .mockResolvedValueOnce({ id: gc.id, dry_run: true, ok: true, output: "count: 3", reclaim_bytes: null })
    .mockResolvedValueOnce({
      id: gc.id,
      dry_run: false,
      ok: true,
      output: "",
      reclaim_bytes: null,
      stale: ["gone"],
      not_examined: [{ name: "sealed", reason: "Permission denied", reason_kind: "permission" }],
    });
  render(<DevScreen active />);
  await settle();
  fireEvent.click(screen.getByRole("button", { name: "Preview…" }));
  await settle();
  fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Run now" }));
  await settle();
  const note = screen.getByTestId("gc-records");
  expect(note).toHaveTextContent("Records cleaned: 1. gone");
  expect(within(note).getByText(/^sealed — /)).toHaveAttribute("title");
  localStorage.removeItem("nimbra.projects.advanced.v1");
});

describe("developer screen: tool caches", () => {
  beforeEach(() => {
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    vi.spyOn(api, "getWhitelist").mockClear().mockResolvedValue(wl);
    vi.spyOn(api, "scanCachesWithWhitelist").mockClear().mockResolvedValue(cacheScan);
  });
  const section = () => screen.getByRole("list", { name: "Developer tool caches" });

  it("scans with the whitelist and cleans after a dry run and the confirmation, reading the whitelist each time", async () => {
    const clean = vi
      .spyOn(api, "cleanSelectedWithWhitelist")
      .mockResolvedValueOnce(cleanReport(true, [cleanItem("npm_cache"), cleanItem("cargo_git_cache", { bytes: 2_000_000 })]))
      .mockResolvedValueOnce(cleanReport(false, [cleanItem("npm_cache"), cleanItem("cargo_git_cache", { bytes: 2_000_000 })]));
    render(<DevScreen active />);
    await settle();
    expect(api.scanCachesWithWhitelist).toHaveBeenCalledWith(wl);
    expect(screen.getByText("Developer tool caches · 5.0 MB")).toBeInTheDocument();
    const rows = within(section()).getAllByTestId("clean-row");
    expect(rows.map((r) => r.getAttribute("data-id"))).toEqual(["npm_cache", "cargo_git_cache"]);
    expect(within(section()).getAllByRole("checkbox").every((box) => !(box as HTMLInputElement).checked)).toBe(true);

    fireEvent.click(within(section()).getByRole("checkbox", { name: "npm cache" }));
    fireEvent.click(rows[1]);
    expect(screen.getByText("Selected: 5.0 MB")).toBeInTheDocument();
    const reads = vi.mocked(api.getWhitelist).mock.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Move caches to Trash" }));
    await settle();
    expect(api.getWhitelist).toHaveBeenCalledTimes(reads + 1);
    expect(clean).toHaveBeenLastCalledWith(["npm_cache", "cargo_git_cache"], true, wl);

    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("2 cache(s), 5.0 MB.");
    expect(dialog).toHaveTextContent("This frees 5.0 MB. Everything goes to the Trash");
    expect(within(dialog).getByText(/You checked 1 item\(s\) that are not/)).toBeInTheDocument();
    expect(within(dialog).getByText("Cargo Git checkouts")).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole("button", { name: "Move caches to Trash" }));
    await settle();
    // Read again for the real clean, then once more for the rescan after it.
    expect(api.getWhitelist).toHaveBeenCalledTimes(reads + 3);
    const realRead = vi.mocked(api.getWhitelist).mock.invocationCallOrder[reads + 1];
    expect(realRead).toBeLessThan(clean.mock.invocationCallOrder[1]);
    expect(clean).toHaveBeenLastCalledWith(["npm_cache", "cargo_git_cache"], false, wl);
    const done = screen.getByTestId("dev-caches-done");
    expect(done).toHaveClass("ok");
    expect(done).toHaveTextContent("5.0 MB of developer caches in the Trash.");
    expect(api.scanCachesWithWhitelist).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["before the dry run", 1],
    ["between the dry run and the real clean", 2],
  ])("refuses to clean when the whitelist cannot be read %s", async (_when, failingRead) => {
    const clean = vi.spyOn(api, "cleanSelectedWithWhitelist").mockResolvedValue(cleanReport(true, [cleanItem("npm_cache")]));
    render(<DevScreen active />);
    await settle();
    const reads = vi.mocked(api.getWhitelist).mock.calls.length;
    let read = 0;
    vi.mocked(api.getWhitelist).mockImplementation(async () => {
      read += 1;
      if (read === failingRead) throw { code: "io", message: "disk says no" };
      return wl;
    });
    fireEvent.click(within(section()).getByRole("checkbox", { name: "npm cache" }));
    fireEvent.click(screen.getByRole("button", { name: "Move caches to Trash" }));
    await settle();
    if (failingRead === 2) {
      fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Move caches to Trash" }));
      await settle();
    }
    expect(api.getWhitelist).toHaveBeenCalledTimes(reads + failingRead);
    expect(clean).toHaveBeenCalledTimes(failingRead - 1);
    expect(clean.mock.calls.every(([, dryRun]) => dryRun === true)).toBe(true);
    expect(screen.getByText(/Couldn.t read your “Never clean” list/)).toBeInTheDocument();
    expect(screen.queryByTestId("dev-caches-done")).toBeNull();
  });

  // A scan that read nothing shows no figure; one made without the whitelist says so.
  // [language, the title while unread, the note]
  const unreadScan: [Locale, string, RegExp][] = [
    ["en", "Developer tool caches · —", /^Couldn't read your “Never clean” list: Read\/write error: the system refused\. Caches it protects may be listed here/],
    ["pt-BR", "Caches de ferramentas de dev · —", /^Não foi possível ler a sua lista “Nunca limpar”: Erro de leitura\/gravação: o sistema recusou\. Caches que ela protege podem aparecer aqui/],
  ];
  it.each(unreadScan)("says what it could not read, in %s", async (locale, title, note) => {
    setLocale(locale);
    const failure = { code: "io", message: "x", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } };
    vi.mocked(api.scanCachesWithWhitelist).mockRejectedValueOnce(failure);
    render(<DevScreen active />);
    await settle();
    expect(document.querySelector(".dev-caches .card-head")).toHaveTextContent(new RegExp(`^${title}$`));

    vi.mocked(api.getWhitelist).mockRejectedValue(failure);
    fireEvent.click(screen.getAllByRole("button", { name: translate("projects.rescan") }).find((b) => b.closest(".dev-caches"))!);
    await settle();
    const said = screen.getByTestId("whitelist-unread");
    expect(said).toHaveTextContent(note);
    expect(within(said).getByTestId("load-failed")).toHaveAttribute("title", expect.stringContaining("Input/output error (os error 5)"));
    expect(api.scanCachesWithWhitelist).toHaveBeenLastCalledWith({ excluded_target_ids: [], excluded_rel_paths: [] });
    const list = screen.getByRole("list", { name: translate("devclean.cachesListLabel") });
    expect(within(list).getAllByRole("checkbox").some((box) => (box as HTMLInputElement).checked)).toBe(false);

    vi.mocked(api.getWhitelist).mockResolvedValue(wl);
    fireEvent.click(within(said).getByRole("button"));
    await settle();
    expect(screen.queryByTestId("whitelist-unread")).toBeNull();
    expect(api.scanCachesWithWhitelist).toHaveBeenLastCalledWith(wl);
  });

  it("never shows a clean that left items behind as success and names them", async () => {
    vi.spyOn(api, "cleanSelectedWithWhitelist")
      .mockResolvedValueOnce(cleanReport(true, [cleanItem("npm_cache"), cleanItem("cargo_git_cache")]))
      .mockResolvedValueOnce(
        cleanReport(false, [
          cleanItem("npm_cache", { bytes: 0, entries_removed: 0, trash_failed: [`${H}/.npm/_cacache`] }),
          cleanItem("cargo_git_cache", { bytes: 2_000_000, entries_removed: 0, skipped_reason: "Cargo is open" }),
        ]),
      );
    render(<DevScreen active />);
    await settle();
    fireEvent.click(within(section()).getByRole("checkbox", { name: "npm cache" }));
    fireEvent.click(within(section()).getByRole("checkbox", { name: "Cargo Git checkouts" }));
    fireEvent.click(screen.getByRole("button", { name: "Move caches to Trash" }));
    await settle();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Move caches to Trash" }));
    await settle();
    const done = screen.getByTestId("dev-caches-done");
    expect(done).toHaveClass("error");
    expect(done).toHaveTextContent("0 B of developer caches in the Trash.");
    expect(done).toHaveTextContent("npm cache: 1 item(s) could not go to the Trash and are still in place");
    expect(done).toHaveTextContent("Cargo Git checkouts: Cargo is open");
  });

  // locale, what the note says when Homebrew's clean-up gives no answer in time
  const hung: [Locale, string][] = [
    ["en", "brew cleanup failed: brew gave no answer in time"],
    ["pt-BR", "brew cleanup falhou: brew não respondeu a tempo"],
  ];
  it.each(hung)("says why a tool's clean-up failed, in %s", async (locale, note) => {
    setLocale(locale);
    const brew = { kind: "brew_cleanup", id: "brew_cleanup", available: true, reclaim_bytes: 1_000_000, count: 2, detail: [], path: null, size_bytes: 0, failure: null, error: null };
    vi.mocked(api.scanDevtools).mockResolvedValue({ items: [brew as DevtoolItem] });
    vi.spyOn(api, "runDevtool")
      .mockResolvedValueOnce({ id: "brew_cleanup", dry_run: true, ok: true, output: "Would remove: x", reclaim_bytes: 1_000_000, reason: null })
      .mockResolvedValueOnce({
        id: "brew_cleanup",
        dry_run: false,
        ok: false,
        output: "sem resposta em 900s",
        reclaim_bytes: null,
        reason: { kind: "timed_out", tool: "brew" },
      });
    render(<DevScreen active />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: translate("devclean.toolsRun") }));
    await settle();
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: translate("devclean.toolsConfirmOk") }));
    await settle();
    const card = document.querySelector(".dev-tools") as HTMLElement;
    expect(card).toHaveTextContent(note);
    expect(card).not.toHaveTextContent("sem resposta");
  });

  it("is not shown outside advanced mode", async () => {
    localStorage.setItem("nimbra.projects.advanced.v1", "0");
    render(<DevScreen active />);
    await settle();
    expect(screen.queryByRole("list", { name: "Developer tool caches" })).toBeNull();
    expect(api.scanCachesWithWhitelist).not.toHaveBeenCalled();
  });
});

// A commit made today is said so, never as "0 day(s) ago".
describe("worktree ages", () => {
  it.each([
    ["en", 0, "last commit today", "0 day"],
    ["pt-BR", 0, "último commit hoje", "0 dia"],
    ["en", 3, "last commit 3 day(s) ago", "today"],
  ] as const)("%s, %s day(s) old", async (locale, days, says, never) => {
    setLocale(locale);
    const now = Math.floor(Date.now() / 1000);
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([wt("fresh", { last_commit_secs: now - days * 86400 - 60 })]));
    render(<DevScreen active />);
    await settle();
    const row = screen.getByRole("checkbox", { name: "fresh" }).closest("li")!;
    expect(row).toHaveTextContent(says);
    expect(row).not.toHaveTextContent(never);
  });
});

// A size added up over parts that were not read is no total: "—" when nothing was measured,
// "at least" when some was; a count git could not make is no count either.
describe("worktree totals over what was not read", () => {
  const leftOut = wt("other", { left_out: ".git leva a outro repositório", left_out_reason: { kind: "other_repository" } });
  const measured = wt("feat", { size_bytes: 2_000_000 });
  const repoOf = (list: WorktreeInfo[]) => ({ ...worktrees(list).repos[0], total_bytes: list.filter((w) => !w.left_out).reduce((s, w) => s + w.size_bytes, 0) });
  const cases: [string, Locale, WorktreeScan, string, string | null][] = [
    ["its only worktree not examined", "en", { ...worktrees([leftOut]), total_bytes: 0 }, "Git worktrees · 1 · —", "—"],
    ["its only worktree not examined", "pt-BR", { ...worktrees([leftOut]), total_bytes: 0 }, "Git worktrees · 1 · —", "—"],
    [
      "one worktree of two not examined",
      "en",
      { ...worktrees([measured, leftOut]), repos: [repoOf([measured, leftOut])], total_bytes: 2_000_000 },
      "Git worktrees · 2 · at least 2.0 MB",
      "at least 2.0 MB",
    ],
    [
      "one worktree of two not examined",
      "pt-BR",
      { ...worktrees([measured, leftOut]), repos: [repoOf([measured, leftOut])], total_bytes: 2_000_000 },
      "Git worktrees · 2 · pelo menos 2,0 MB",
      "pelo menos 2,0 MB",
    ],
    ["git not found", "en", { ...worktrees([]), repos: [], git_available: false }, "Git worktrees · — · —", null],
    ["git not found", "pt-BR", { ...worktrees([]), repos: [], git_available: false }, "Git worktrees · — · —", null],
    [
      "a repository git stopped before",
      "en",
      { ...worktrees([measured]), repos: [repoOf([measured]), { ...repoOf([]), name: "late", git_dir: `${H}/late/.git`, not_examined: true }], total_bytes: 2_000_000, count: 1, git_stopped: "git: sem resposta", not_examined_count: 1 },
      "Git worktrees · 1 · at least 2.0 MB",
      null,
    ],
    ...(["en", "pt-BR"] as Locale[]).flatMap((locale): [string, Locale, WorktreeScan, string, string | null][] => [
      [
        "a project root that could not be read",
        locale,
        { ...worktrees([]), repos: [], count: 0, total_bytes: 0, not_read: [`um link em ${H}/Projects não leva a lugar nenhum`] },
        "Git worktrees · — · —",
        null,
      ],
      [
        "a worktree's folder read in part",
        locale,
        (() => {
          const part = wt("feat", { size_bytes: 2_000_000, size_not_read: `não foi possível ler tudo em ${H}/.cursor/worktrees/feat: Permission denied` });
          return { ...worktrees([part]), repos: [repoOf([part])], total_bytes: 2_000_000 };
        })(),
        locale === "en" ? "Git worktrees · 1 · at least 2.0 MB" : "Git worktrees · 1 · pelo menos 2,0 MB",
        locale === "en" ? "at least 2.0 MB" : "pelo menos 2,0 MB",
      ],
    ]),
  ];
  it.each(cases)("%s (%s)", async (_name, locale, answer, title, repoSize) => {
    setLocale(locale);
    vi.mocked(api.scanWorktrees).mockResolvedValue(answer);
    render(<DevScreen active />);
    await settle();
    const card = document.querySelector(".dev-worktrees") as HTMLElement;
    expect(await within(card).findByText(title)).toBeInTheDocument();
    if (repoSize !== null) expect(card.querySelector(".dev-repo-head .cell-size")).toHaveTextContent(repoSize);
    // What the user selected may be nothing; what was read is never summed to nothing.
    const read = card.cloneNode(true) as HTMLElement;
    read.querySelector(".dev-actions")?.remove();
    expect(read.textContent).not.toMatch(/(^|[^\d.,])0 B/);
  });
});

// git's records of a repository that its prune would keep are named under that repository
// with why, in the screen's language, never left unsaid until a prune is run.
describe("worktree records the scan could not examine", () => {
  it.each([
    ["en", "1 worktree record(s) here that git's prune would keep", "part of its path is not a folder"],
    ["pt-BR", "1 registro(s) de worktree aqui que a poda do git manteria", "parte do caminho não é uma pasta"],
  ] as const)("%s: named under their repository", async (locale, said, why) => {
    setLocale(locale);
    const scan = worktrees([wt("one")]);
    scan.repos[0].records_not_examined = [{ name: "feat-x", reason: "Not a directory (os error 20)", reason_kind: "not_a_folder" }];
    vi.mocked(api.scanWorktrees).mockResolvedValue(scan);
    render(<DevScreen active />);
    await settle();
    const note = screen.getByTestId("wt-records-kept");
    expect(note).toHaveTextContent(said);
    expect(within(note).getByRole("listitem")).toHaveTextContent(`feat-x — ${why}`);
  });
});

// A developer cache not wholly read: listed, never ticked, and the section's total reads
// "at least", in both languages.
describe("a developer tool cache not wholly read", () => {
  it.each([
    ["en", "Developer tool caches · at least 6.0 MB", "Not wholly read"],
    ["pt-BR", "Caches de ferramentas de dev · pelo menos 6,0 MB", "Não lido por inteiro"],
  ] as const)("%s: named, unticked, the total at least", async (locale, title, said) => {
    setLocale(locale);
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    const locked = {
      id: "user_caches/Xcode",
      bucket: "user_caches",
      key: "Xcode",
      label: "Xcode",
      kb: null,
      category: "developer",
      safety: "safe" as const,
      default_selected: true,
      size_bytes: 1_000_000,
      members: ["Xcode"],
      member_count: 1,
      path: `${H}/Library/Caches/Xcode`,
      app_path: null,
      bundle_hint: null,
      running: null,
      failure: { kind: "not_read" as const },
      error: `not read: ${H}/Library/Caches/Xcode`,
    };
    vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue([
      ...cacheScan,
      devTarget("user_caches", "Caches", 1_000_000, { rel_path: "Library/Caches", category: "system", children: [locked] }),
    ]);
    render(<DevScreen active />);
    await settle();
    expect(screen.getByText(title)).toBeInTheDocument();
    const row = screen.getAllByTestId("clean-row").find((r) => r.getAttribute("data-id") === "user_caches/Xcode")!;
    expect(within(row).getByTestId("clean-row-unread")).toHaveTextContent(said);
    expect(within(row).getByRole("checkbox")).not.toBeChecked();
  });
});

// Places the search could not read are named (paths on hover and in a list), and every
// size drawn from them is a floor: never a smaller figure as if it were whole.
describe("build folders not wholly read", () => {
  it.each([
    ["en", "2 build folder(s) · at least 5.0 MB", "2 folders or files could not be read", "at least 3.0 MB", "2.0 MB"],
    ["pt-BR", "2 pasta(s) de build · pelo menos 5,0 MB", "Não foi possível ler 2 pastas ou arquivos", "pelo menos 3,0 MB", "2,0 MB"],
  ] as const)("%s: names what was not read and says at least", async (locale, title, note, partSize, wholeSize) => {
    setLocale(locale);
    const notRead = [`${H}/Projects/shut`, `${H}/Documents`];
    vi.mocked(api.scanProjects).mockResolvedValue({
      artifacts: [{ ...old, size_unread: true }, fresh],
      roots: [{ path: `${H}/Projects`, exists: true }],
      total_bytes: 5_000_000,
      not_read: notRead,
    });
    render(<DevScreen active />);
    await settle();
    const card = screen.getByRole("heading", { name: title }).closest(".card") as HTMLElement;
    const said = within(card).getByTestId("not-read");
    expect(said).toHaveTextContent(note);
    expect(said).toHaveAttribute("title", notRead.join("\n"));
    const sizes = [...card.querySelectorAll(".list .cell-size")].map((cell) => cell.textContent);
    expect(sizes).toEqual([partSize, wholeSize]);
  });
});

// What the search could not read is named, and a commit git could not tell is said, in
// either language: never an empty list nor a worktree without commits.
describe("worktree reads that failed", () => {
  const cases: [Locale, string, string][] = [
    ["en", "1 place(s) could not be read", "Commit not read"],
    ["pt-BR", "1 lugar(es) não puderam ser lidos", "Commit não lido"],
  ];
  it.each(cases)("%s", async (locale, note, badge) => {
    setLocale(locale);
    const head = wt("feat", { head_not_read: "fatal: bad object HEAD", last_commit_secs: null, merged: null });
    vi.mocked(api.scanWorktrees).mockResolvedValue({ ...worktrees([head]), not_read: [`não foi possível ler ${H}/Code: Input/output error`] });
    render(<DevScreen active />);
    await settle();
    const said = await screen.findByTestId("wt-not-read");
    expect(said).toHaveTextContent(note);
    expect(said).toHaveTextContent(`${H}/Code`);
    const row = screen.getByRole("checkbox", { name: "feat" }).closest("li")!;
    expect(row).toHaveTextContent(badge);
    expect(row).not.toHaveTextContent(locale === "en" ? "No commits" : "Sem commits");
  });
});

// Each place the search could not read is named once, with why in the language shown (the
// engine's sentence is Portuguese whatever the screen shows; the system's words are English):
// the system's words only on hover.
describe("worktree places not read, worded from their kind", () => {
  const cases: [Locale, string, string, string, string][] = [
    ["en", "1 place(s) could not be read", "macOS did not allow it (no permission)", "Details: Permission denied (os error 13)", "não foi possível"],
    ["pt-BR", "1 lugar(es) não puderam ser lidos", "o macOS não permitiu (sem permissão)", "Detalhes: Permission denied (os error 13)", "Permission denied"],
  ];
  it.each(cases)("%s", async (locale, note, reason, details, foreign) => {
    setLocale(locale);
    const shop = `${H}/Projects/shop`;
    const words = `não foi possível ler ${shop}: Permission denied (os error 13)`;
    vi.mocked(api.scanWorktrees).mockResolvedValue({
      ...worktrees([wt("feat")]),
      // The same place given twice is one place.
      not_read: [words, words],
      not_read_places: [
        { path: shop, reason_kind: "permission", detail: "Permission denied (os error 13)" },
        { path: shop, reason_kind: "permission", detail: "Permission denied (os error 13)" },
      ],
    });
    render(<DevScreen active />);
    await settle();
    const said = await screen.findByTestId("wt-not-read");
    expect(said).toHaveTextContent(note);
    const places = within(said).getAllByRole("listitem");
    expect(places).toHaveLength(1);
    expect(places[0]).toHaveTextContent(`${shop} — ${reason}`);
    expect(places[0]).toHaveAttribute("title", details);
    expect(said).not.toHaveTextContent(foreign);
  });
});

describe("large repositories in folders not searched", () => {
  // A folder searched for large repositories that could not be read may hold one: the card
  // names it, so a short list of repositories is never taken for all there are.
  it.each([
    ["en", "1 folder or file could not be read"],
    ["pt-BR", "Não foi possível ler 1 pasta ou arquivo"],
  ] as const)("names the folders not searched for large repositories (%s)", async (locale, said) => {
    setLocale(locale);
    localStorage.setItem("nimbra.projects.advanced.v1", "1");
    const gc = { id: `git_gc:${H}/Projects/app`, kind: "git_gc", available: true, count: 1, size_bytes: 900_000_000, reclaim_bytes: null, detail: [], path: `${H}/Projects/app`, failure: null, error: null };
    vi.mocked(api.scanDevtools).mockResolvedValue({ items: [gc as DevtoolItem], not_read: [`${H}/Projects/locked`] });
    render(<DevScreen active />);
    await settle();
    const card = document.querySelector(".dev-tools") as HTMLElement;
    expect(within(card).getAllByRole("listitem").length).toBeGreaterThan(0);
    const note = within(card).getByTestId("not-read");
    expect(note).toHaveTextContent(said);
    expect(note).toHaveTextContent(`${H}/Projects/locked`);
    localStorage.removeItem("nimbra.projects.advanced.v1");
  });
});

// A git run stopped at its time limit leaves lock files that make git refuse its next change:
// each run that can be stopped names them, in the screen's language.
describe("developer screen: the locks a stopped git left", () => {
  const lock = `${H}/Projects/app/.git/refs/heads/main.lock`;
  const timedOut = { kind: "timed_out" as const, tool: "git" };
  const rows: [string, () => Promise<ReturnType<typeof render>>][] = [
    [
      "git gc",
      async () => {
        localStorage.setItem("nimbra.projects.advanced.v1", "1");
        const gc = { id: `git_gc:${H}/Projects/app`, kind: "git_gc", available: true, count: 1, size_bytes: 1, reclaim_bytes: null, detail: [], path: `${H}/Projects/app`, failure: null, error: null } as DevtoolItem;
        vi.mocked(api.scanDevtools).mockResolvedValue({ items: [gc] });
        vi.spyOn(api, "runDevtool")
          .mockResolvedValueOnce({ id: gc.id, dry_run: true, ok: true, output: "count: 3", reclaim_bytes: null })
          .mockResolvedValueOnce({ id: gc.id, dry_run: false, ok: false, output: "sem resposta em 900s", reclaim_bytes: null, reason: timedOut, locks_left: [lock] });
        const view = render(<DevScreen active />);
        await settle();
        fireEvent.click(screen.getByRole("button", { name: "Preview…" }));
        await settle();
        fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Run now" }));
        await settle();
        return view;
      },
    ],
    [
      "git worktree prune",
      async () => {
        vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([wt("gone", { prunable: true, exists: false })]));
        const gitDir = `${H}/Projects/app/.git`;
        vi.spyOn(api, "pruneWorktrees")
          .mockResolvedValueOnce({ dry_run: true, repos: [{ git_dir: gitDir, name: "app", stale: ["gone"] }], errors: [], rejected: [] })
          .mockResolvedValueOnce({ dry_run: false, repos: [], errors: [`${gitDir}: sem resposta em 30s`], error_reasons: [timedOut], rejected: [], locks_left: [lock] });
        const view = render(<DevScreen active />);
        await settle();
        fireEvent.click(screen.getByRole("button", { name: "Clean stale records (1)" }));
        await settle();
        fireEvent.click(within(screen.getByRole("alertdialog")).getAllByRole("button").at(-1)!);
        await settle();
        return view;
      },
    ],
    [
      "the prune after a removal",
      async () => {
        localStorage.setItem("nimbra.projects.advanced.v1", "1");
        const clean = wt("clean");
        vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([clean]));
        vi.spyOn(api, "removeWorktrees")
          .mockResolvedValueOnce(removal({ trashed: [clean.path], total_bytes: 1_000_000 }))
          .mockResolvedValueOnce(removal({ dry_run: false, trashed: [clean.path], total_bytes: 1_000_000, locks_left: [lock] }));
        const view = render(<DevScreen active />);
        await settle();
        fireEvent.click(screen.getByRole("checkbox", { name: "clean" }));
        fireEvent.click(screen.getByRole("button", { name: "Remove worktrees" }));
        await settle();
        fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Remove worktrees" }));
        await settle();
        return view;
      },
    ],
  ];
  it.each(rows)("%s", async (_name, run) => {
    const view = await run();
    const note = screen.getByTestId("locks-left");
    expect(note).toHaveTextContent(translate("devclean.locksLeft", { count: 1 }));
    expect(note).toHaveTextContent(lock);
    act(() => setLocale("pt-BR"));
    view.rerender(<DevScreen active />);
    expect(screen.getByTestId("locks-left")).toHaveTextContent("deixou 1 arquivo(s) de trava");
    act(() => setLocale("en"));
    localStorage.removeItem("nimbra.projects.advanced.v1");
  });
});
