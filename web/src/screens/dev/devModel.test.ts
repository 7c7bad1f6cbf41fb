import { afterEach, describe, expect, it } from "vitest";
import type { DevtoolItem, WorktreeInfo } from "../../api/types";
import { setLocale } from "../../i18n";
import { failureLine } from "../../lib/removalOutcome";
import {
  addRoot,
  artifactIcon,
  daysSince,
  displayPath,
  isCleanAndMerged,
  isRunnableTool,
  isSelectableWorktree,
  moveOutcome,
  previewLines,
  readAdvanced,
  readRoots,
  rootNamesPath,
  storedRootFor,
} from "./devModel";

const storage = (value: string | null) => ({ getItem: () => value });

describe("stored settings", () => {
  it.each([
    [null, []],
    ["not json", []],
    ['{"a":1}', []],
    ['["~/work", " ", 7, null, "/abs", ""]', ["~/work", "/abs"]],
  ])("roots %s read as %j", (text, roots) => {
    expect(readRoots(storage(text))).toEqual(roots);
  });

  it.each([
    ["1", true],
    ["0", false],
    ["true", false],
    [null, false],
  ])("advanced %s reads %s", (text, on) => {
    expect(readAdvanced(storage(text))).toBe(on);
  });

  it("adds a trimmed new root once", () => {
    expect(addRoot(["~/a"], "  ~/b ")).toEqual(["~/a", "~/b"]);
    expect(addRoot(["~/a"], "~/a")).toBeNull();
    expect(addRoot(["~/a"], "   ")).toBeNull();
  });
});

describe("which stored root a chip stands for", () => {
  it.each([
    // stored text, chip path, match
    ["~/work", "/Users/me/work", true],
    ["~/work/", "/Users/me/work", true],
    ["~/work", "/Users/me/Projects/work", false], // another folder that ends the same way
    ["~/app", "/Users/me/webapp", false],
    ["app", "/Users/me/webapp", false],
    ["app", "/Users/me/app", true],
    ["work", "/Users/me/clients/work", false],
    ["/Users/me/work", "/Users/me/work", true],
    ["/Users/me/work", "/Users/me/work/sub", false],
    ["/work", "/Users/me/work", false],
    ["~", "/Users/me", true],
    // Without "/Users/<name>" in the path: whole trailing components only.
    ["~/missing", "/home/me/missing", true],
    ["~/issing", "/home/me/missing", false],
    ["~/a/b", "/home/me/a/b", true],
    ["~/a/b", "/home/me/b", false],
  ])("%s for %s: %s", (text, path, match) => {
    expect(rootNamesPath(text, path)).toBe(match);
  });

  it("picks the first stored root that names the chip, none for a default folder", () => {
    const roots = ["~/Projects/work", "~/work"];
    expect(storedRootFor(roots, "/Users/me/work")).toBe("~/work");
    expect(storedRootFor(roots, "/Users/me/Projects")).toBeNull();
  });

  it.each([
    ["/Users/me/Projects/app", "~/Projects/app"],
    ["/Users/me", "~"],
    ["/Users", "/Users"],
    ["/opt/x", "/opt/x"],
  ])("shows %s as %s", (path, shown) => {
    expect(displayPath(path)).toBe(shown);
  });
});

describe("rows", () => {
  it.each([
    ["node_modules", "green"],
    [".next", "green"],
    [".next-cache", "green"],
    ["coverage", "green"],
    ["target", "orange"],
    ["zig-out", "orange"],
    ["DerivedData", "blue"],
    ["Pods", "blue"],
    [".venv", "teal"],
    [".ruff_cache", "teal"],
    ["__pycache__", "teal"],
    ["vendor", "gray"],
  ])("%s is tinted %s", (kind, tint) => {
    expect(artifactIcon(kind).tint).toBe(tint);
  });

  it.each([
    [1000, 1000 * 1000, 0],
    [0, 86_399_000, 0],
    [0, 86_400_000, 1],
    [2_000_000, 1_000_000_000, 0], // in the future
  ])("days since %s at %s ms: %s", (secs, now, days) => {
    expect(daysSince(secs, now)).toBe(days);
  });

  const wt = (over: Partial<WorktreeInfo>): WorktreeInfo => ({
    path: "/w",
    branch: "b",
    head: "h",
    exists: true,
    size_bytes: 1,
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
  it.each([
    ["clean", {}, false, true, true],
    ["dirty", { dirty: true }, false, false, false],
    ["dirty, advanced", { dirty: true }, true, true, false],
    ["locked", { locked: true }, true, false, false],
    ["gone", { exists: false, prunable: true }, true, false, false],
    ["merge unknown", { merged: null }, false, true, false],
    ["not merged", { merged: false }, false, true, false],
  ])("%s worktree: selectable %s/%s, clean and merged %s", (_name, over, advanced, selectable, safe) => {
    expect(isSelectableWorktree(wt(over), advanced)).toBe(selectable);
    expect(isCleanAndMerged(wt(over))).toBe(safe);
  });

  const tool = (over: Partial<DevtoolItem>): DevtoolItem => ({
    kind: "brew_cleanup",
    id: "brew_cleanup",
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
  it.each([
    [{}, false],
    [{ count: 2 }, true],
    [{ reclaim_bytes: 5 }, true],
    [{ available: false, count: 3 }, false],
    [{ kind: "git_gc" as const, id: "git_gc:/r" }, true],
    [{ reclaim_bytes: null }, false],
  ])("tool %j runnable: %s", (over, runnable) => {
    expect(isRunnableTool(tool(over))).toBe(runnable);
  });

  it("cuts a preview to its first lines", () => {
    const text = Array.from({ length: 20 }, (_, i) => `line ${i}`).join("\n");
    expect(previewLines(`\n${text}\n`).split("\n")).toHaveLength(14);
    expect(previewLines("  \n")).toBe("");
  });
});

describe("a finished move", () => {
  afterEach(() => setLocale("pt-BR"));
  it.each([
    ["all moved", { trashed: ["/a"], total_bytes: 10, errors: [] }, "ok", 1, 10, []],
    ["some failed", { trashed: ["/a"], total_bytes: 10, errors: ["/b: busy"] }, "warn", 1, 10, ["/b: busy"]],
    ["nothing moved", { trashed: [], total_bytes: 0, errors: ["/b: refused"] }, "error", 0, 0, ["/b: refused"]],
    ["nothing at all", { trashed: [], total_bytes: 0, errors: [] }, "error", 0, 0, []],
    [
      // The call layer added the refusal's text after the engine's own: it is told from its record.
      "a refusal",
      {
        trashed: [],
        total_bytes: 0,
        errors: ["/b: Read-only file system (os error 30)", "/c é um link"],
        error_reasons: [{ kind: "permission" as const }],
        rejected: [{ code: "symlink_unsupported", message: "/c é um link", params: { path: "/c" } }],
      },
      "error",
      0,
      0,
      // The refusal's words name the path already: it is not said twice.
      ["/b: macOS did not allow it (no permission)", "/c is a shortcut (symlink) — not supported"],
    ],
  ])("%s reads %s", (_name, report, tone, moved, bytes, lines) => {
    setLocale("en");
    const outcome = moveOutcome(report);
    expect(outcome.tone).toBe(tone);
    expect(outcome.moved).toBe(moved);
    expect(outcome.bytes).toBe(bytes);
    expect(outcome.failures.map(failureLine)).toEqual(lines);
  });
});
