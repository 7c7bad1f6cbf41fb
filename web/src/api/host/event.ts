// Host events: the bridge hands each to window.__nimbraEvent(name, payload); listeners
// get { event, payload } envelopes.
import { isDesktopHost, receiveHostEvents } from "../bridge";

export interface EventEnvelope<T = unknown> {
  event: string;
  payload: T;
}
export type EventHandler<T = unknown> = (envelope: EventEnvelope<T>) => void;
export type UnlistenFn = () => void;

const listeners = new Map<string, Set<EventHandler>>();

function deliver(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler({ event, payload });
    } catch (error) {
      console.error(error);
    }
  }
}

window.__nimbraEvent = deliver;
if (isDesktopHost) void receiveHostEvents();

export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  const h = handler as EventHandler;
  set.add(h);
  return () => {
    set.delete(h);
  };
}

export async function once<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const stop = await listen<T>(event, (envelope) => {
    stop();
    handler(envelope);
  });
  return stop;
}

// One window only: emitting to it and emitting to everyone are the same delivery.
export async function emit(event: string, payload?: unknown): Promise<void> {
  deliver(event, payload);
}

export async function emitTo(_target: string, event: string, payload?: unknown): Promise<void> {
  deliver(event, payload);
}
