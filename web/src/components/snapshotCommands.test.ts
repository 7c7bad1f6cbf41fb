import { describe, expect, it } from "vitest";
import type { LocalSnapshot } from "../api";
import { snapshotCommandsText, snapshotDeleteLines } from "./snapshotCommands";

const snap = (name: string, kind: LocalSnapshot["kind"] = "time_machine"): LocalSnapshot => ({ name, kind, date: null });

describe("snapshot commands", () => {
  it.each([
    ["com.apple.TimeMachine.2024-03-05-141530.local", ["sudo tmutil deletelocalsnapshots 2024-03-05-141530"]],
    ["com.apple.TimeMachine.2024-03-05-141530.interim", []],
    ["com.apple.TimeMachine.2024-03-05-141530", []],
    ["com.apple.TimeMachine.2024-3-05-141530.local", []],
    ["com.apple.TimeMachine.2024-03-05-141530.local.local", []],
    ["com.apple.os.update-6A1B2C", []],
  ])("%s", (name, lines) => {
    expect(snapshotDeleteLines([snap(name)])).toEqual(lines);
  });

  it("starts with the listing and keeps the list's order", () => {
    expect(
      snapshotCommandsText([
        snap("com.apple.TimeMachine.2024-11-20-103012.local"),
        snap("com.apple.os.update-6A1B2C", "os_update"),
        snap("com.apple.TimeMachine.2024-11-20-093015.local"),
      ]),
    ).toBe(
      "tmutil listlocalsnapshots /\nsudo tmutil deletelocalsnapshots 2024-11-20-103012\nsudo tmutil deletelocalsnapshots 2024-11-20-093015",
    );
  });
});
