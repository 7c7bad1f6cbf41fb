import { afterEach, describe, expect, it, vi } from "vitest";
import { receiveHostEvents } from "./bridge";

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__nimbraEvent;
});

describe("host events", () => {
  it("hands every event of each batch on in order and asks again, past bad batches and a lost host", async () => {
    const answers: (() => Promise<Response>)[] = [
      async () => new Response('[["disk-map-progress",{"scanned":1}],["tray-smart-scan",null]]'),
      async () => Promise.reject(new TypeError("Load failed")),
      async () => new Response("not json"),
      async () => new Response('[["x"], 7, [1, 2], ["disk-map-progress",{"scanned":2}]]'),
    ];
    const asked: string[] = [];
    let finished!: () => void;
    const done = new Promise<void>((resolve) => (finished = resolve));
    vi.stubGlobal("fetch", (url: string) => {
      asked.push(url);
      const next = answers.shift();
      if (next) return next();
      finished();
      return new Promise<Response>(() => {});  // held open, like the host does
    });
    const seen: [string, unknown][] = [];
    window.__nimbraEvent = (name, payload) => seen.push([name, payload]);
    void receiveHostEvents(0);
    await done;
    expect(seen).toEqual([
      ["disk-map-progress", { scanned: 1 }],
      ["tray-smart-scan", null],
      ["x", undefined],
      ["disk-map-progress", { scanned: 2 }],
    ]);
    expect(new Set(asked)).toEqual(new Set(["ipc://localhost/events"]));
    expect(asked).toHaveLength(5);
  });
});

