import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import type { ProjectArtifact, RemoveWorktreesReport, WorktreeInfo, WorktreeScan } from "../../api/types";
import { setLocale } from "../../i18n";
import { DevScreen } from "./DevScreen";
import { ROOTS_KEY } from "./devModel";

vi.setConfig({ testTimeout: 30_000 });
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
});
afterEach(() => setLocale("pt-BR"));

describe("developer screen: build folders", () => {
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
    expect(status).toHaveClass("warn");
    expect(status).toHaveTextContent(`${fresh.path}: busy`);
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

  it("keeps dirty worktrees out of reach outside advanced mode", async () => {
    vi.mocked(api.scanWorktrees).mockResolvedValue(worktrees([wt("dirty", { dirty: true, changed_files: 2 })]));
    render(<DevScreen active />);
    await settle();
    const box = screen.getByRole("checkbox", { name: "dirty" });
    expect(box).toBeDisabled();
    expect(box.closest("li")).toHaveAttribute("title", "Has uncommitted changes: turn on advanced mode to remove it.");
  });
});
