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
  /** Characters of answer text and tool-call arguments the payload added. */
  carried?: number;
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

/** Longest line of the body, in characters, the reader keeps; a longer one ends the request. */
export const MAX_LINE_CHARS = 1024 * 1024;
/** Most text and tool-call arguments, in characters, one reply may carry, far above any real answer. */
export const MAX_REPLY_CHARS = 256 * 1024;

/**
 * The body's "data:" payloads, line by line. Each chunk is decoded once and scanned once;
 * only the unfinished last line is kept (its pieces, joined once when the line ends), so
 * reading stays linear in the body's length.
 */
export class DataLineReader {
  private readonly decoder = new TextDecoder("utf-8");
  private pending: string[] = [];
  private pendingChars = 0;
  /** A line grew past `maxLine` characters: nothing more is read. */
  overflow = false;

  constructor(private readonly maxLine = MAX_LINE_CHARS) {}

  /** The payloads the bytes complete. */
  push(bytes: Uint8Array): string[] {
    return this.pushText(this.decoder.decode(bytes, { stream: true }));
  }

  /** `push` for text already decoded. */
  pushText(text: string): string[] {
    const payloads: string[] = [];
    if (this.overflow) return payloads;
    let at = 0;
    for (;;) {
      const end = text.indexOf("\n", at);
      if (end < 0) break;
      if (!this.fits(this.pendingChars + end - at)) return payloads;
      let line = text.slice(at, end);
      if (this.pending.length > 0) {
        this.pending.push(line);
        line = this.pending.join("");
        this.pending = [];
        this.pendingChars = 0;
      }
      const data = dataOf(line);
      if (data !== null) payloads.push(data);
      at = end + 1;
    }
    if (at < text.length && this.fits(this.pendingChars + text.length - at)) {
      this.pending.push(text.slice(at));
      this.pendingChars += text.length - at;
    }
    return payloads;
  }

  /** The unfinished last line. */
  unfinished(): string {
    return this.pending.join("");
  }

  private fits(length: number): boolean {
    if (length <= this.maxLine) return true;
    this.overflow = true;
    this.pending = [];
    this.pendingChars = 0;
    return false;
  }
}

function dataOf(raw: string): string | null {
  const line = raw.trim();
  if (!line.startsWith("data:")) return null;
  const data = line.slice(5).trim();
  return data === "" ? null : data;
}

/** Complete "data:" payloads of a chunked text; the unfinished last line stays in `rest`. */
export function splitDataLines(buffer: string): { payloads: string[]; rest: string } {
  const reader = new DataLineReader(Number.POSITIVE_INFINITY);
  const payloads = reader.pushText(buffer);
  return { payloads, rest: reader.unfinished() };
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
  const lines = new DataLineReader();
  let carried = 0;
  for (;;) {
    const { value, done } = await dog.race(reader.read());
    if (done) break;
    for (const data of lines.push(value)) {
      const step = parser.payload(data);
      if (step.token) dog.gotToken();
      // A reply past any real answer's size is refused, not collected.
      carried += step.carried ?? 0;
      if (carried > MAX_REPLY_CHARS) {
        yield { type: "error", message: "PROVIDER_ERROR" };
        return;
      }
      yield* step.events;
      if (step.stop) return;
    }
    if (lines.overflow) {
      yield { type: "error", message: "PROVIDER_ERROR" };
      return;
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
