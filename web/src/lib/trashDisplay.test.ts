import { describe, expect, it } from "vitest";
import type { RestoreReport, TrashSession } from "../api/types";
import { hasSomethingToUndo, lastName, originFolder, reportedSkips, restoreOutcome } from "./trashDisplay";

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
