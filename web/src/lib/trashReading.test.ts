import { describe, expect, it } from "vitest";
import type { TargetScan, TrashBinListing } from "../api/types";
import { createTrashReading, trashBytesRead, withTrashTarget } from "./trashReading";

const bin = (total: number, blocked = false): TrashBinListing => ({ items: [], total_bytes: total, count: total > 0 ? 1 : 0, blocked });
const target = (id: string, size: number): TargetScan =>
  ({ id, label: id, rel_path: id, path: `/Users/a/${id}`, exists: size > 0, size_bytes: size, risk: "low", default_selected: false }) as TargetScan;

describe("the Trash as read", () => {
  // the reading, the Trash target's size and presence then, the other target untouched
  const cases: [string, TrashBinListing | null, number, boolean][] = [
    ["unread", null, 700, true],
    ["unreadable", bin(0, true), 700, true],
    ["emptied", bin(0), 0, false],
    ["filled", bin(900), 900, true],
  ];
  it.each(cases)("%s: sizes the Trash target alone", (_name, reading, size, exists) => {
    const scan = [target("user_trash", 700), target("npm_cache", 5)];
    const [trash, other] = withTrashTarget(scan, trashBytesRead(reading));
    expect([trash.size_bytes, trash.exists]).toEqual([size, exists]);
    expect(other).toBe(scan[1]);
  });

  it("keeps the latest reading started, whatever order the answers come in", async () => {
    const answers: ((b: TrashBinListing) => void)[] = [];
    const reading = createTrashReading(() => new Promise((resolve) => answers.push(resolve)));
    const before = reading.getState().read();
    const after = reading.getState().read();
    answers[1](bin(0));
    await after;
    answers[0](bin(900));
    expect(await before).toEqual(bin(900));
    expect(reading.getState().bin).toEqual(bin(0));
  });
});
