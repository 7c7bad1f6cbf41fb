import { describe, expect, it } from "vitest";
import { failureOf, removalState } from "./removalOutcome";

describe("how a removal reads", () => {
  // moved, stayed, dry run, state
  const cases: [number, number, boolean, string][] = [
    [2, 0, false, "done"],
    [2, 1, false, "partial"],
    [0, 1, false, "none"],
    [0, 0, false, "none"],
    [0, 3, true, "simulated"],
  ];
  it.each(cases)("%i moved, %i stayed, dry %s: %s", (moved, stayed, dry, state) => {
    expect(removalState(moved, stayed, dry)).toBe(state);
  });

  it.each([
    ["/h/a: Operation not permitted (os error 1)", { path: "/h/a", reason: "Operation not permitted (os error 1)" }],
    ["/h/C/app: trashItemAtURL failed: Operation not permitted", { path: "/h/C/app", reason: "trashItemAtURL failed: Operation not permitted" }],
    ["Dock: could not be updated", { path: null, reason: "Dock: could not be updated" }],
  ])("splits %j", (text, failure) => {
    expect(failureOf(text)).toEqual(failure);
  });
});
