import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StreamWatchdog } from "./watchdog";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const never = () => new Promise<never>(() => {});

describe("StreamWatchdog", () => {
  it.each([
    ["connect", null, null, 10_000],
    ["first_token", 5_000, null, 35_000],
    ["total", 5_000, 6_000, 90_000],
  ] as const)("fires %s at the default limit", (limit, connectedAt, tokenAt, firesAt) => {
    const dog = new StreamWatchdog(undefined);
    let now = 0;
    const to = (t: number) => {
      vi.advanceTimersByTime(t - now);
      now = t;
    };
    if (connectedAt !== null) (to(connectedAt), dog.connected());
    if (tokenAt !== null) (to(tokenAt), dog.gotToken());
    to(firesAt - 1);
    expect(dog.signal.aborted).toBe(false);
    to(firesAt);
    expect(dog.timedOut).toBe(limit);
    expect(dog.signal.aborted).toBe(true);
    dog.dispose();
  });

  it("measures the first token from the headers and cuts a flowing stream at the total", () => {
    const dog = new StreamWatchdog(undefined, { connectMs: 100, firstTokenMs: 50, totalMs: 1000 });
    vi.advanceTimersByTime(90);
    dog.connected();
    vi.advanceTimersByTime(49);
    dog.gotToken();
    vi.advanceTimersByTime(1000 - 139 - 1);
    expect(dog.signal.aborted).toBe(false);
    vi.advanceTimersByTime(1);
    expect(dog.timedOut).toBe("total");
  });

  it("after the first token, fires idle when no useful event comes for the idle limit", () => {
    const dog = new StreamWatchdog(undefined, { connectMs: 100, firstTokenMs: 100, idleMs: 50, totalMs: 1000 });
    dog.connected();
    vi.advanceTimersByTime(10);
    dog.gotToken();
    dog.progress();
    // Each useful event gives the stream the whole idle limit again.
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersByTime(49);
      dog.progress();
    }
    vi.advanceTimersByTime(49);
    expect(dog.signal.aborted).toBe(false);
    vi.advanceTimersByTime(1);
    expect(dog.timedOut).toBe("idle");
    expect(dog.signal.aborted).toBe(true);
  });

  it("has a default idle limit well inside the total", () => {
    const dog = new StreamWatchdog(undefined);
    dog.connected();
    dog.gotToken();
    dog.progress();
    vi.advanceTimersByTime(30_000 - 1);
    expect(dog.signal.aborted).toBe(false);
    vi.advanceTimersByTime(1);
    expect(dog.timedOut).toBe("idle");
  });

  it("rejects pending races with an AbortError and refuses new ones once aborted", async () => {
    const dog = new StreamWatchdog(undefined, { connectMs: 10, firstTokenMs: 10, totalMs: 10 });
    const pending = dog.race(never());
    vi.advanceTimersByTime(10);
    await expect(pending).rejects.toMatchObject({ name: "AbortError", message: "aborted" });
    await expect(dog.race(Promise.resolve(1))).rejects.toMatchObject({ name: "AbortError" });
  });

  it("passes a settled promise through", async () => {
    const dog = new StreamWatchdog(undefined);
    await expect(dog.race(Promise.resolve(7))).resolves.toBe(7);
    await expect(dog.race(Promise.reject(new TypeError("net")))).rejects.toThrow("net");
    dog.dispose();
  });

  it("follows the caller's signal without naming a limit", async () => {
    const caller = new AbortController();
    const dog = new StreamWatchdog(caller.signal);
    const pending = dog.race(never());
    caller.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    vi.advanceTimersByTime(100_000);
    expect(dog.timedOut).toBeNull();

    const late = new StreamWatchdog(caller.signal);
    expect(late.signal.aborted).toBe(true);
  });

  it("stops timing and forgets the caller after dispose", () => {
    const caller = new AbortController();
    const dog = new StreamWatchdog(caller.signal, { connectMs: 10, firstTokenMs: 10, totalMs: 10 });
    dog.dispose();
    vi.advanceTimersByTime(100);
    caller.abort();
    expect(dog.signal.aborted).toBe(false);
    expect(dog.timedOut).toBeNull();
  });
});
