import { describe, expect, it } from "vitest";
import type { EmptyTrashReport, TrashBinItem } from "../../api/types";
import { OUTCOME_TONE, emptyOutcome, emptyRequestPaths, selectedItems } from "./trashOutcome";

const report = (over: Partial<EmptyTrashReport>): EmptyTrashReport => ({
  dry_run: false,
  removed: [],
  bytes: 0,
  errors: [],
  blocked: false,
  ...over,
});

describe("empty outcome", () => {
  // report fields, outcome, note tone
  const cases: [Partial<EmptyTrashReport>, string, string][] = [
    [{ removed: ["/a"], bytes: 10 }, "done", "ok"],
    [{ removed: ["/a"], errors: ["/b: denied"] }, "partial", "warn"],
    [{ errors: ["/b: denied"] }, "failed", "error"],
    // A real run that deleted nothing is no success, even without an error.
    [{}, "failed", "error"],
    [{ blocked: true }, "blocked", "warn"],
    [{ blocked: true, dry_run: true }, "blocked", "warn"],
    [{ dry_run: true, removed: ["/a"], errors: ["/b: x"] }, "simulated", "info"],
    // A deletion refused for lack of permission also sets `blocked`: the Trash was read.
    [{ blocked: true, removed: ["/a"], errors: ["/b: Operation not permitted (os error 1)"] }, "partial", "warn"],
    [{ blocked: true, errors: ["/b: Operation not permitted (os error 1)"] }, "failed", "error"],
  ];
  it.each(cases)("%j is %s in the %s style", (fields, outcome, tone) => {
    const o = emptyOutcome(report(fields));
    expect(o).toBe(outcome);
    expect(OUTCOME_TONE[o]).toBe(tone);
  });
});

it("reads a refused run as unreadable when the Trash cannot be listed now either", () => {
  expect(emptyOutcome(report({ blocked: true, errors: ["/b: Permission denied (os error 13)"] }), true)).toBe("blocked");
});

describe("paths sent by an empty run", () => {
  const item = (path: string): TrashBinItem => ({
    path,
    name: path,
    size_bytes: 1,
    is_dir: false,
    moved_secs: null,
    location: "home",
    origin: null,
    session_id: null,
  });
  const listing = [item("/t/a"), item("/t/b"), item("/t/c")];
  // mode, selection, paths argument (undefined: nothing is sent)
  const cases: ["all" | "selected", string[], string[] | null | undefined][] = [
    ["all", [], null],
    ["all", ["/t/a"], null],
    ["selected", ["/t/c", "/t/a"], ["/t/a", "/t/c"]],
    ["selected", ["/t/gone"], undefined],
    ["selected", [], undefined],
  ];
  it.each(cases)("%s with selection %j sends %j", (mode, selection, paths) => {
    expect(emptyRequestPaths(mode, selectedItems(listing, new Set(selection)))).toEqual(paths);
  });
});
