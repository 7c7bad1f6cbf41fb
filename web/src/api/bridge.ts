// The one module that knows how the desktop host's web view is reached.
//
// Contract with the host:
//   marker   window.__NIMBRA_DESKTOP__ = true, injected before any page script runs;
//   invoke   POST ipc://localhost/call/<command, URI-escaped> with the arguments as JSON
//            text; the host answers 200 with the answer as JSON text, or 400 with the
//            rejection value (an error record or a plain string) as JSON text;
//   events   GET ipc://localhost/events answers, once at least one event waits, with a
//            JSON array of [name, payload] pairs; the page asks again at once. Each event
//            goes to window.__nimbraEvent(name, payload).

declare global {
  interface Window {
    __NIMBRA_DESKTOP__?: boolean;
    __nimbraEvent?: (name: string, payload: unknown) => void;
  }
}

const BRIDGE = "ipc://localhost";

export const isDesktopHost: boolean = typeof window !== "undefined" && window.__NIMBRA_DESKTOP__ === true;

function parseJsonText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** Turns what the host rejected with back into the command's own error value. */
export function decodeRejection(reason: unknown): unknown {
  if (reason instanceof Error) return parseJsonText(reason.message);
  if (typeof reason === "string") return parseJsonText(reason);
  return reason;
}

/** Turns the host's answer (JSON text) into the command's result. */
export function decodeAnswer(answer: unknown): unknown {
  if (answer === undefined) return null;
  return typeof answer === "string" ? parseJsonText(answer) : answer;
}

export async function invokeCommand(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  let response: Response;
  let text: string;
  try {
    response = await fetch(`${BRIDGE}/call/${encodeURIComponent(cmd)}`, { method: "POST", body: JSON.stringify(args) });
    text = await response.text();
  } catch {
    throw "IPC bridge unavailable";
  }
  if (!response.ok) throw decodeRejection(text);
  return decodeAnswer(text);
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Hands the host's events to window.__nimbraEvent for as long as the page lives. */
export async function receiveHostEvents(retryMs = 1000): Promise<void> {
  for (;;) {
    let batch: unknown = null;
    try {
      const response = await fetch(`${BRIDGE}/events`);
      if (response.ok) batch = JSON.parse(await response.text());
    } catch {
      // the page is being torn down, or the host did not answer: ask again shortly
    }
    if (!Array.isArray(batch)) {
      await sleep(retryMs);
      continue;
    }
    for (const event of batch) {
      if (!Array.isArray(event) || typeof event[0] !== "string") continue;
      try {
        window.__nimbraEvent?.(event[0], event[1]);
      } catch (error) {
        console.error(error);
      }
    }
  }
}

// The host's script interface: three small modules loaded on first use.
export const loadEventModule = () => import("./host/event");
export const loadWindowModule = () => import("./host/window");
export const loadNotificationModule = () => import("./host/notification");
