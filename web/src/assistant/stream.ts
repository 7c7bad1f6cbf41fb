// The request frame both provider clients share: key, streamed POST under the watchdog,
// the body read as server-sent-event lines, and every failure turned into one final event.
import { statusToAssistantError } from "./errors";
import { parseShallowJson } from "./jsonDepth";
import type { AssistantProviderId } from "./prefs";
import type { ChatEvent, ChatRequest, StreamTimeouts } from "./types";
import { showsSomething } from "./visibleText";
import { abortError, isAbortError, StreamWatchdog } from "./watchdog";

/** What a provider's stream state machine makes of one data payload. */
export interface PayloadStep {
  events: ChatEvent[];
  /** A first token arrived (the watchdog's first-token limit is met). */
  token?: boolean;
  /** The provider ended the request: read no further. */
  stop?: boolean;
  /** Characters of answer text and tool-call arguments the payload added. */
  carried?: number;
  /** The tool-call argument text the payload added, when it added any. */
  toolText?: string;
}

export interface StreamParser {
  /** One payload; `event` is the name the line before it gave ("event: error"), if any. */
  payload(data: string, event?: string): PayloadStep;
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
    const value: unknown = parseShallowJson(text);
    return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export { showsSomething } from "./visibleText";

/**
 * An index of the wire (a choice's, a tool call's, a content block's): a whole number from
 * 0, given as a number or as its decimal text, as some routers write it; `absent` when
 * there is none; null for anything else ("-1", "1e0", 1.5, 2^53), which names no call.
 */
export function wireIndex(value: unknown, absent: number): number | null {
  if (value === undefined || value === null) return absent;
  if (typeof value === "number") return Number.isSafeInteger(value) && value >= 0 ? value : null;
  if (typeof value === "string" && /^\s*\d{1,15}\s*$/.test(value)) return Number(value);
  return null;
}

/** Longest line of the body, in characters, the reader keeps; a longer one ends the request. */
export const MAX_LINE_CHARS = 1024 * 1024;
/** Most text and tool-call arguments, in characters, one reply may carry, far above any real answer. */
export const MAX_REPLY_CHARS = 256 * 1024;
/**
 * Most bytes one reply's body may bring, whatever they carry: comments, pings, empty deltas
 * and unknown fields count as much as text. Each token comes wrapped in an event of a few
 * hundred bytes (and a reasoning model streams its thinking outside the counted text), so
 * the budget is a wide multiple of the reply cap; a body that size still reads in seconds.
 */
export const MAX_REPLY_BYTES = 64 * MAX_REPLY_CHARS;
/** Longest tool name or call id a reply may give; real ones are a few dozen characters. */
export const MAX_TOOL_NAME_CHARS = 256;

const DATA_FIELD = "data:";
const EVENT_FIELD = "event:";
const EVENT_TAIL = "nt:";
const EVENT_TAIL_AT = EVENT_FIELD.length - EVENT_TAIL.length;
const LF = 0x0a;
const CR = 0x0d;

// A line ends at CR, at LF, or at both together (which, as they leave an empty line
// between them, reads the same).
const isLineEnd = (c: number): boolean => c === LF || c === CR;

// White space inside a line: what trimming removes, line ends aside.
const isBlank = (c: number): boolean => isSpace(c) && !isLineEnd(c);

// The white space String.prototype.trim removes.
function isSpace(c: number): boolean {
  return (
    c === 0x20 ||
    (c >= 0x09 && c <= 0x0d) ||
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/**
 * The body's "data:" payloads, line by line; a line ends at CR, LF or CRLF. Each chunk is
 * decoded once. Only the lines that can hold a payload are looked at one by one: the
 * reader jumps from one "data:" to the next with the engine's own string search, so
 * comments, pings and blank lines, however many, cost little more than decoding them.
 * A line that spans chunks is kept as the pieces each chunk gave and is never copied
 * here: its payload is those pieces strung together, which the parser's JSON.parse reads
 * flat once. So reading stays linear, and a long line costs no large copy in the reader.
 */
export class DataLineReader {
  private readonly decoder = new TextDecoder("utf-8");
  private pending: string[] = [];
  private pendingChars = 0;
  /**
   * The name the last "event:" line gave, until the payload it names or the blank line
   * that ends its event.
   */
  private eventName: string | null = null;
  /** The last character of the text pushed before, when it ended a line (CR, LF), else 0. */
  private lastEnd = 0;
  /**
   * The event name of each payload the last push gave, at the same place: the name of the
   * last "event:" line since the payload before it, or none.
   */
  names: (string | undefined)[] = [];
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
    const names: (string | undefined)[] = [];
    this.names = names;
    if (this.overflow) return payloads;
    // Where the look for a blank line after the event's name goes on, and the character
    // before that place: always a line's start, so the look starts on a line of nothing yet.
    let blankFrom = 0;
    let beforeBlank = this.lastEnd;
    // Whether a blank line ends the named event before `to` (a line start); the text looked
    // at is never looked at again. CR and LF together end one line, never two.
    const blankBefore = (to: number): boolean => {
      let empty = true;
      let before = beforeBlank;
      for (let i = blankFrom; i < to; i++) {
        const c = text.charCodeAt(i);
        if (isLineEnd(c)) {
          if (!(c === LF && before === CR)) {
            if (empty) return true;
            empty = true;
          }
        } else if (!isSpace(c)) {
          empty = false;
        }
        before = c;
      }
      blankFrom = to;
      beforeBlank = before;
      return false;
    };
    const nameEnds = (lineEnd: number) => {
      blankFrom = lineEnd + 1;
      beforeBlank = text.charCodeAt(lineEnd);
    };
    const found = (data: string, start: number) => {
      if (this.eventName && blankBefore(start)) this.eventName = null;
      payloads.push(data);
      names.push(this.eventName || undefined);
      this.eventName = null;
    };
    // Where the next LF and CR are, each searched for again only once passed.
    let lf = -2;
    let cr = -2;
    // No line ends at or after this point.
    let endless = text.length;
    const lineEnd = (from: number): number => {
      if (lf !== -1 && lf < from) lf = text.indexOf("\n", from);
      if (cr !== -1 && cr < from) cr = text.indexOf("\r", from);
      const end = lf < 0 ? cr : cr < 0 ? lf : Math.min(lf, cr);
      if (end < 0) endless = Math.min(endless, from);
      return end;
    };
    // `at` is always where a line starts.
    let at = 0;
    if (this.pending.length > 0) {
      const end = lineEnd(0);
      if (end < 0) {
        if (this.fits(this.pendingChars + text.length)) {
          this.pending.push(text);
          this.pendingChars += text.length;
        }
        return payloads;
      }
      if (!this.fits(this.pendingChars + end)) return payloads;
      this.pending.push(text.slice(0, end));
      const data = fieldOfPieces(this.pending, DATA_FIELD);
      if (data) {
        found(data, 0);
      } else if (data === null) {
        const name = fieldOfPieces(this.pending, EVENT_FIELD);
        if (name !== null) this.eventName = name;
        else if (this.pending.every(isBlankText)) this.eventName = null;
      }
      nameEnds(end);
      this.pending = [];
      this.pendingChars = 0;
      at = end + 1;
    }
    // The "event:" lines in [from, to), `from` a line start, each looked at once. The search
    // is for the field's tail "nt:", which text, JSON and comments seldom hold, so a body of
    // them costs about what the search for "data:" does: where the next tail and the next CR
    // and LF after a field are, each searched for again only once passed. A line not ended
    // in this text is left to the pieces above.
    let tail = -2;
    let nameLf = -2;
    let nameCr = -2;
    const nameEvents = (from: number, to: number) => {
      let look = from + EVENT_TAIL_AT;
      for (;;) {
        if (tail !== -1 && tail < look) tail = text.indexOf(EVENT_TAIL, look);
        if (tail < 0) return;
        const named = tail - EVENT_TAIL_AT;
        if (named >= to) return;
        look = tail + 1;
        if (!text.startsWith(EVENT_FIELD, named)) continue;
        if (nameLf !== -1 && nameLf < named) nameLf = text.indexOf("\n", named);
        if (nameCr !== -1 && nameCr < named) nameCr = text.indexOf("\r", named);
        const stop = nameLf < 0 ? nameCr : nameCr < 0 ? nameLf : Math.min(nameLf, nameCr);
        if (stop < 0) return;
        let start = named;
        while (start > from && isBlank(text.charCodeAt(start - 1))) start -= 1;
        if (start === from || isLineEnd(text.charCodeAt(start - 1))) {
          this.eventName = text.slice(named + EVENT_FIELD.length, stop).trim();
          nameEnds(stop);
        }
        from = stop + 1;
        look = Math.max(look, from + EVENT_TAIL_AT);
      }
    };
    let field = -2;
    for (;;) {
      if (field !== -1 && field < at) field = text.indexOf(DATA_FIELD, at);
      if (field < 0) break;
      // A line is trimmed before its field is read: "data:" names the data field where
      // only white space precedes it on its line; after anything else it is part of some
      // other line, which the format ignores. The white space looked at here is never
      // looked at again: it ends at this field.
      nameEvents(at, field);
      const end = lineEnd(field);
      let start = field;
      while (start > at && isBlank(text.charCodeAt(start - 1))) start -= 1;
      if (start > at && !isLineEnd(text.charCodeAt(start - 1))) {
        if (end < 0) break;
        if (!this.linesFit(text, at, end)) return payloads;
        at = end + 1;
        continue;
      }
      if (!this.linesFit(text, at, start)) return payloads;
      at = start;
      if (end < 0) break;
      if (!this.fits(end - start)) return payloads;
      const data = text.slice(field + DATA_FIELD.length, end).trim();
      if (data !== "") found(data, start);
      at = end + 1;
    }
    // No payload ends past `at`: what follows is whole lines of something else, then
    // perhaps an unfinished line, kept for the next chunk.
    let last = endless - 1;
    while (last >= at && !isLineEnd(text.charCodeAt(last))) last -= 1;
    if (last >= at) {
      if (!this.linesFit(text, at, last)) return payloads;
      nameEvents(at, last + 1);
      at = last + 1;
    }
    if (this.eventName && at > 0 && blankBefore(at)) this.eventName = null;
    if (at < text.length && this.fits(text.length - at)) {
      this.pending.push(text.slice(at));
      this.pendingChars += text.length - at;
    }
    if (text.length > 0) this.lastEnd = at === text.length ? text.charCodeAt(at - 1) : 0;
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

  /**
   * Whether every line in text[from, to) is within the limit, `from` being a line start
   * and `to` a line end or start. Only spans longer than the limit are searched, each
   * character at most once, backwards from the farthest a line may end.
   */
  private linesFit(text: string, from: number, to: number): boolean {
    let start = from;
    while (to - start > this.maxLine) {
      let end = start + this.maxLine;
      while (end >= start && !isLineEnd(text.charCodeAt(end))) end -= 1;
      if (end < start) return this.fits(Number.POSITIVE_INFINITY);
      start = end + 1;
    }
    return true;
  }
}

/** Whether the text is white space alone (or nothing). */
function isBlankText(text: string): boolean {
  for (let i = 0; i < text.length; i++) if (!isSpace(text.charCodeAt(i))) return false;
  return true;
}

/**
 * The value of a line given as pieces (for a line that starts with `name` once trimmed,
 * what follows it, trimmed, perhaps empty; null for any other line), without joining
 * them: only the field name and the white space around it and at the value's end are
 * looked at, the rest is strung together as it is.
 */
function fieldOfPieces(pieces: readonly string[], name: string): string | null {
  let i = 0;
  let from = 0;
  const peek = (): number => {
    while (i < pieces.length && from >= pieces[i].length) {
      i += 1;
      from = 0;
    }
    return i < pieces.length ? pieces[i].charCodeAt(from) : -1;
  };
  while (isSpace(peek())) from += 1;
  for (let k = 0; k < name.length; k++) {
    if (peek() !== name.charCodeAt(k)) return null;
    from += 1;
  }
  while (isSpace(peek())) from += 1;
  let j = pieces.length - 1;
  let to = pieces[j].length;
  for (;;) {
    if (j < i || (j === i && to <= from)) return "";
    if (to === 0) {
      j -= 1;
      if (j < i) return "";
      to = pieces[j].length;
    } else if (isSpace(pieces[j].charCodeAt(to - 1))) {
      to -= 1;
    } else {
      break;
    }
  }
  if (i === j) return pieces[i].slice(from, to);
  let out = pieces[i].slice(from);
  for (let k = i + 1; k < j; k++) out += pieces[k];
  return out + pieces[j].slice(0, to);
}

/** Complete "data:" payloads of a chunked text; the unfinished last line stays in `rest`. */
export function splitDataLines(buffer: string): { payloads: string[]; rest: string } {
  const reader = new DataLineReader(Number.POSITIVE_INFINITY);
  const payloads = reader.pushText(buffer);
  return { payloads, rest: reader.unfinished() };
}

/** Longest the read loop works through one chunk's payloads before the page gets a turn. */
const SLICE_MS = 8;
/**
 * Bytes of one read handed to the line reader at a time. A read may bring megabytes (a
 * compressed body inflates to them); the time check between pieces gives the page its
 * turn inside such a read too, whatever it carries.
 */
const READ_PIECE_BYTES = 64 * 1024;
const now = (): number => (typeof performance !== "undefined" ? performance.now() : Date.now());

let channelYield: (() => Promise<void>) | null = null;

/**
 * Resolves in a later task. A body whose data is already queued answers every read at once
 * (a microtask), so without this the read loop would hold the page, and every timer, for as
 * long as data keeps coming.
 */
export function nextTask(): Promise<void> {
  if (typeof setImmediate === "function") return new Promise((resolve) => setImmediate(resolve));
  if (typeof MessageChannel !== "function") return new Promise((resolve) => setTimeout(resolve, 0));
  if (channelYield === null) {
    // A message comes back as a task of its own without the clamp nested timers get.
    const channel = new MessageChannel();
    const waiting: (() => void)[] = [];
    channel.port1.onmessage = () => waiting.shift()?.();
    channelYield = () =>
      new Promise<void>((resolve) => {
        waiting.push(resolve);
        channel.port2.postMessage(null);
      });
  }
  return channelYield();
}

async function* requestSteps(
  wire: ProviderWire,
  options: ClientOptions,
  request: ChatRequest,
  dog: StreamWatchdog,
  key: string,
): AsyncGenerator<ChatEvent> {
  const doFetch = options.fetch ?? fetch;
  const response = await dog.race(
    doFetch(options.baseUrl() + wire.path, {
      method: "POST",
      headers: wire.headers(key),
      body: JSON.stringify(wire.body(request)),
      signal: dog.signal,
      // A redirect would carry the key, the system text and the pack to wherever it
      // points; the provider's own answer is the only one read.
      redirect: "manual",
    }),
  );
  dog.connected();
  if (response.type === "opaqueredirect" || (response.status >= 300 && response.status < 400)) {
    yield { type: "error", message: "PROVIDER_ERROR" };
    return;
  }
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
  let bytes = 0;
  let answering = false;
  let sliceStart = now();
  const turnIfDue = async () => {
    if (now() - sliceStart > SLICE_MS) {
      await dog.race(nextTask());
      sliceStart = now();
    }
  };
  // What holds off the idle limit once the answer has begun: more of what the caller can
  // use. Text that shows nothing never can; tool-call arguments only where tools were
  // offered (an inline turn offers none and drops any call it is sent).
  const toolsOffered = request.tools.length > 0;
  const moves = (step: PayloadStep): boolean =>
    step.events.some((event) => event.type === "text_delta" && showsSomething(event.text)) ||
    (toolsOffered && step.toolText !== undefined && showsSomething(step.toolText));
  for (;;) {
    const { value, done } = await dog.race(reader.read());
    if (done) break;
    bytes += value.byteLength;
    if (bytes > MAX_REPLY_BYTES) {
      yield { type: "error", message: "PROVIDER_ERROR" };
      return;
    }
    for (let from = 0; from < value.byteLength; from += READ_PIECE_BYTES) {
      const payloads = lines.push(value.subarray(from, from + READ_PIECE_BYTES));
      const names = lines.names;
      for (let i = 0; i < payloads.length; i++) {
        const step = parser.payload(payloads[i], names[i]);
        if (step.token) dog.gotToken();
        // The first token starts the idle limit; after it only more of the answer holds it
        // off, never filler that keeps a connection busy.
        if ((step.token && !answering) || moves(step)) {
          answering = true;
          dog.progress();
        }
        // A reply past any real answer's size is refused, not collected.
        carried += step.carried ?? 0;
        if (carried > MAX_REPLY_CHARS) {
          yield { type: "error", message: "PROVIDER_ERROR" };
          return;
        }
        yield* step.events;
        // The answer ends at its first done event. A provider or proxy may keep the
        // connection open after it, or send more: neither is waited for nor read.
        if (step.stop || step.events.some((event) => event.type === "done")) return;
        // One piece may bring many payloads; the page gets its turn between them.
        await turnIfDue();
      }
      if (lines.overflow) {
        yield { type: "error", message: "PROVIDER_ERROR" };
        return;
      }
      await turnIfDue();
    }
    await dog.race(nextTask());
    sliceStart = now();
  }
  yield* parser.end();
}

/** What `start` answers, unless the signal aborts first (then an abort error, at once). */
export function untilAborted<T>(start: () => Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (signal?.aborted) return Promise.reject(abortError());
  const promise = start();
  if (!signal) return promise;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(abortError());
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener("abort", onAbort);
        reject(error);
      },
    );
  });
}

/** One streamed request; never throws, every failure ends as an event. */
export async function* streamChat(
  wire: ProviderWire,
  options: ClientOptions,
  request: ChatRequest,
): AsyncGenerator<ChatEvent, void, undefined> {
  // The key first: a keychain prompt may wait on the user for as long as they take, which is
  // no part of the provider's time, so the limits start once the key is in hand. Stop ends
  // the wait at once, and a request stopped before it began reads no key.
  let key: string | null | undefined;
  try {
    key = await untilAborted(() => options.keySource(wire.id), request.signal);
  } catch (error) {
    yield isAbortError(error) ? { type: "done", stopReason: "abort" } : { type: "error", message: "NETWORK" };
    return;
  }
  if (!key) {
    yield { type: "error", message: "NO_API_KEY" };
    return;
  }
  const dog = new StreamWatchdog(request.signal, options.timeouts);
  try {
    yield* requestSteps(wire, options, request, dog, key);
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
