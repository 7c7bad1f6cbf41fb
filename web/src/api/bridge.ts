// The one module that knows how the desktop host's web view is reached.
//
// Contract with the host:
//   marker   window.__NIMBRA_DESKTOP__ = true, injected before any page script runs;
//   invoke   window.webkit.messageHandlers.ipc.postMessage({ cmd, args }) returns a promise
//            of the answer as JSON text; a failure rejects with an Error whose message is
//            the JSON text of the rejection value (an error record or a plain string);
//   events   the host evaluates window.__nimbraEvent?.(name, payload) with the payload
//            written as a JSON literal.

interface IpcHandler {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    __NIMBRA_DESKTOP__?: boolean;
    __nimbraEvent?: (name: string, payload: unknown) => void;
    webkit?: { messageHandlers?: { ipc?: IpcHandler } };
  }
}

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
  const ipc = window.webkit?.messageHandlers?.ipc;
  if (!ipc) throw "IPC bridge unavailable";
  let answer: unknown;
  try {
    answer = await ipc.postMessage({ cmd, args });
  } catch (reason) {
    throw decodeRejection(reason);
  }
  return decodeAnswer(answer);
}

// The host's script interface: three small modules loaded on first use.
export const loadEventModule = () => import("./host/event");
export const loadWindowModule = () => import("./host/window");
export const loadNotificationModule = () => import("./host/notification");
