// The request frame both provider clients share: key, streamed POST under the watchdog,
// the body read as server-sent-event lines, and every failure turned into one final event.
import { statusToAssistantError } from "./errors";
import type { AssistantProviderId } from "./prefs";
import type { ChatEvent, ChatRequest, StreamTimeouts } from "./types";
import { isAbortError, StreamWatchdog } from "./watchdog";

/** What a provider's stream state machine makes of one data payload. */
export interface PayloadStep {
  events: ChatEvent[];
  /** A first token arrived (the watchdog's first-token limit is met). */
  token?: boolean;
  /** The provider ended the request: read no further. */
  stop?: boolean;
}

export interface StreamParser {
  payload(data: string): PayloadStep;
  /** The body ended without a stop. */
  end(): ChatEvent[];
}

export interface ProviderWire {
  id: AssistantProviderId;
  path: string;
  headers(key: string): Record<string, string>;
  body(request: ChatRequest): unknown;
  parser(): StreamParser;
}

export interface ClientOptions {
  /** The provider key, read right before each request; never kept. */
  keySource: (provider: AssistantProviderId) => Promise<string | null | undefined>;
  /** The provider's origin, asked at each request. */
  baseUrl: () => string;
  timeouts?: StreamTimeouts;
  fetch?: typeof fetch;
}

/** A tool call's arguments text as an object; empty when blank or not a JSON object. */
export function parseToolInput(text: string): Record<string, unknown> {
  if (text === "") return {};
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** Complete "data:" payloads of a chunked text; the unfinished last line stays in `rest`. */
export function splitDataLines(buffer: string): { payloads: string[]; rest: string } {
  const lines = buffer.split("\n");
  const rest = lines.pop() ?? "";
  const payloads: string[] = [];
  for (const raw of lines) {
    const line = raw.trim();
    if (!line.startsWith("data:")) continue;
    const data = line.slice(5).trim();
    if (data !== "") payloads.push(data);
  }
  return { payloads, rest };
}

async function* requestSteps(
  wire: ProviderWire,
  options: ClientOptions,
  request: ChatRequest,
  dog: StreamWatchdog,
): AsyncGenerator<ChatEvent> {
  const key = await options.keySource(wire.id);
  if (!key) {
    yield { type: "error", message: "NO_API_KEY" };
    return;
  }
  const doFetch = options.fetch ?? fetch;
  const response = await dog.race(
    doFetch(options.baseUrl() + wire.path, {
      method: "POST",
      headers: wire.headers(key),
      body: JSON.stringify(wire.body(request)),
      signal: dog.signal,
    }),
  );
  dog.connected();
  if (!response.ok) {
    yield { type: "error", message: statusToAssistantError(response.status) };
    return;
  }
  if (!response.body) {
    yield { type: "error", message: "EMPTY_BODY" };
    return;
  }
  const parser = wire.parser();
  const reader = response.body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  for (;;) {
    const { value, done } = await dog.race(reader.read());
    if (done) break;
    buffer += decoder.decode(value, { stream: true });
    const { payloads, rest } = splitDataLines(buffer);
    buffer = rest;
    for (const data of payloads) {
      const step = parser.payload(data);
      if (step.token) dog.gotToken();
      yield* step.events;
      if (step.stop) return;
    }
  }
  yield* parser.end();
}

/** One streamed request; never throws, every failure ends as an event. */
export async function* streamChat(
  wire: ProviderWire,
  options: ClientOptions,
  request: ChatRequest,
): AsyncGenerator<ChatEvent, void, undefined> {
  const dog = new StreamWatchdog(request.signal, options.timeouts);
  try {
    yield* requestSteps(wire, options, request, dog);
  } catch (error) {
    if (dog.timedOut) yield { type: "error", message: "TIMEOUT" };
    else if (isAbortError(error)) yield { type: "done", stopReason: "abort" };
    else yield { type: "error", message: "NETWORK" };
  } finally {
    dog.dispose();
    // Whatever ended the request (an error status or payload, a caller that stopped
    // listening), a body left unread must not keep its connection open past this point.
    dog.abort();
  }
}
