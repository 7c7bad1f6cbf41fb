import { afterEach, describe, expect, it } from "vitest";
import type { RestoreReport, RestoreSkip, TrashSession } from "../api/types";
import { setLocale } from "../i18n";
import {
  detachedText,
  hasSomethingToUndo,
  isDetachedPart,
  lastName,
  originFolder,
  reportedSkips,
  restoreOutcome,
} from "./trashDisplay";

describe("path names", () => {
  it.each([
    ["/Users/ana/Library/Caches/com.x", "com.x"],
    ["/Users/ana/Trash/Folder/", "Folder"],
    ["///", "///"],
    ["", ""],
    ["file.txt", "file.txt"],
  ])("last name of %j is %j", (path, name) => expect(lastName(path)).toBe(name));

  it.each([
    ["/Users/ana/Library/Caches/com.x", "~/Library/Caches"],
    ["/Users/ana/Documents/", "~"],
    ["/Users/ana", "/Users"],
    ["/Applications/Figma.app", "/Applications"],
    ["/top", "/"],
    ["/Volumes/Disk/x/y", "/Volumes/Disk/x"],
    ["/Users/ana2x/a/b", "~/a"],
  ])("origin folder of %j is %j", (path, folder) => expect(originFolder(path)).toBe(folder));
});

describe("undo outcome", () => {
  const skip = (reason: RestoreReport["skipped"][number]["reason"]) => ({ original: "/o", trashed: "/t", reason });
  // restored count, skip reasons, outcome, number of reported skips
  const cases: [number, RestoreReport["skipped"][number]["reason"][], string, number][] = [
    [2, [], "all", 0],
    [2, ["already_restored"], "all", 0],
    [1, ["original_occupied"], "partial", 1],
    [1, ["already_restored", "failed"], "partial", 1],
    [0, ["not_in_trash"], "none", 1],
    [0, ["already_restored"], "none", 0],
    [0, [], "none", 0],
  ];
  it.each(cases)("%i restored with skips %j is %s", (restored, reasons, outcome, reported) => {
    const report: RestoreReport = { restored: Array.from({ length: restored }, (_, i) => `/r${i}`), skipped: reasons.map(skip) };
    expect(restoreOutcome(report)).toBe(outcome);
    expect(reportedSkips(report)).toHaveLength(reported);
  });

  const session = (entries: TrashSession["entries"]): TrashSession => ({ id: "1", ts: 1, source: "clean", bytes: 0, entries });
  it.each([
    [[{ original: "/a", trashed: "/t/a", restored: false }], true],
    [[{ original: "/a", trashed: "/t/a", restored: true }], false],
    [[{ original: "/a", trashed: null, restored: false }], false],
    [[{ original: "/a", trashed: "/t/a", restored: false, in_trash: false, restorable: false }], false],
    // In the Trash with a link now on its way back: there, but nothing to undo.
    [[{ original: "/a", trashed: "/t/a", restored: false, in_trash: true, restorable: false }], false],
    [[{ original: "/a", trashed: "/t/a", restored: false, in_trash: true, restorable: true }], true],
    [[], false],
    [
      [
        { original: "/a", trashed: null, restored: false },
        { original: "/b", trashed: "/t/b", restored: false },
      ],
      true,
    ],
  ])("session %j has something to undo: %s", (entries, expected) => {
    expect(hasSomethingToUndo(session(entries))).toBe(expected);
  });
});

describe("a worktree folder back without git's record of it", () => {
  afterEach(() => setLocale("pt-BR"));
  const folder = "/Users/ana/.cursor/worktrees/app-x";
  const record: RestoreSkip = {
    original: "/Users/ana/Projects/app/.git/worktrees/app-x",
    trashed: "/Users/ana/.Trash/app-x 2",
    reason: "original_occupied",
    part_of: folder,
  };
  // The report, and whether the record's skip tells of a detached worktree.
  const cases: [string, RestoreReport, boolean][] = [
    ["the folder came back now", { restored: [folder], skipped: [record] }, true],
    ["the folder was back before", { restored: [], skipped: [{ original: folder, trashed: "/t", reason: "already_restored" }, record] }, true],
    ["the folder stayed too", { restored: [], skipped: [{ original: folder, trashed: "/t", reason: "failed" }, record] }, false],
    ["the record was back before", { restored: [folder], skipped: [{ ...record, reason: "already_restored" }] }, false],
    ["a skip that is no part", { restored: [folder], skipped: [{ ...record, part_of: undefined }] }, false],
  ];
  it.each(cases)("%s", (_name, report, detached) => {
    expect(isDetachedPart(report.skipped[report.skipped.length - 1], report)).toBe(detached);
    // Never "everything is back" while one is detached.
    if (detached) expect(restoreOutcome(report)).not.toBe("all");
  });

  it("says so, why, and what to run, in both languages", () => {
    setLocale("en");
    expect(detachedText(record)).toBe(
      "app-x came back as a plain folder, not as a git worktree: git's record of it did not come back — something with that name already exists in the original spot; nothing was overwritten. Your files are all there. Put the record back from the Trash, or rename the folder, run git -C /Users/ana/Projects/app worktree add /Users/ana/.cursor/worktrees/app-x <branch> and copy your changes into the new folder.",
    );
    setLocale("pt-BR");
    expect(detachedText(record)).toBe(
      "app-x voltou como pasta comum, não como worktree do git: o registro do git não voltou — já existe algo com esse nome no lugar original; nada foi sobrescrito. Seus arquivos estão todos lá. Devolva o registro pela Lixeira, ou renomeie a pasta, rode git -C /Users/ana/Projects/app worktree add /Users/ana/.cursor/worktrees/app-x <branch> e copie suas alterações para a pasta nova.",
    );
  });
});
