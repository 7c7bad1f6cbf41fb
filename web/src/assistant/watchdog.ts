// Bounds one provider request with four limits: response headers within `connectMs`, the
// first token within `firstTokenMs` after them, the whole stream within `totalMs`, and,
// once the answer flows, each next piece of it within `idleMs` of the last (`progress`),
// so a stream that stalls or only drips filler ends long before the total.
//
//   const dog = new StreamWatchdog(request.signal, defaultStreamTimeouts);
//   const response = await dog.race(fetch(url, { signal: dog.signal }));
//   dog.connected();
import { defaultStreamTimeouts, type StreamTimeouts } from "./types";

export type WatchdogLimit = "connect" | "first_token" | "idle" | "total";

export function abortError(): Error {
  const error = new Error("aborted");
  error.name = "AbortError";
  return error;
}

export function isAbortError(error: unknown): boolean {
  return error !== null && typeof error === "object" && (error as { name?: unknown }).name === "AbortError";
}

export class StreamWatchdog {
  timedOut: WatchdogLimit | null = null;
  private readonly controller = new AbortController();
  private readonly timers = new Map<WatchdogLimit, ReturnType<typeof setTimeout>>();
  private readonly pending = new Set<(error: Error) => void>();
  private readonly onParentAbort = () => this.abort();

  constructor(
    private readonly parent: AbortSignal | undefined,
    private readonly limits: StreamTimeouts = defaultStreamTimeouts,
  ) {
    if (parent?.aborted) {
      this.abort();
      return;
    }
    parent?.addEventListener("abort", this.onParentAbort, { once: true });
    this.arm("connect", limits.connectMs);
    this.arm("total", limits.totalMs);
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  connected(): void {
    this.disarm("connect");
    if (!this.signal.aborted) this.arm("first_token", this.limits.firstTokenMs);
  }

  gotToken(): void {
    this.disarm("first_token");
  }

  /** A piece of the answer arrived: the next one has the whole idle limit again. */
  progress(): void {
    if (!this.signal.aborted) this.arm("idle", this.limits.idleMs ?? defaultStreamTimeouts.idleMs);
  }

  race<T>(promise: Promise<T>): Promise<T> {
    if (this.signal.aborted) {
      promise.catch(() => {});
      return Promise.reject(abortError());
    }
    return new Promise<T>((resolve, reject) => {
      this.pending.add(reject);
      promise.then(
        (value) => {
          this.pending.delete(reject);
          resolve(value);
        },
        (error: unknown) => {
          this.pending.delete(reject);
          reject(error);
        },
      );
    });
  }

  /** Aborts once: the request's controller, then every pending race. */
  abort(): void {
    if (this.signal.aborted) return;
    this.controller.abort();
    const rejects = [...this.pending];
    this.pending.clear();
    for (const reject of rejects) reject(abortError());
  }

  dispose(): void {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
    this.parent?.removeEventListener("abort", this.onParentAbort);
    this.pending.clear();
  }

  private arm(limit: WatchdogLimit, ms: number): void {
    this.disarm(limit);
    this.timers.set(
      limit,
      setTimeout(() => {
        this.timers.delete(limit);
        if (this.signal.aborted) return;
        this.timedOut = limit;
        this.abort();
      }, ms),
    );
  }

  private disarm(limit: WatchdogLimit): void {
    const timer = this.timers.get(limit);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(limit);
  }
}
