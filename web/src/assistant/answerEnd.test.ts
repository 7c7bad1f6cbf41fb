// @vitest-environment node
// When an answer ends, on the clock the user waits by: at its end marker however long the
// connection stays open after it, and, once it has begun, at the idle limit when nothing
// more that could be shown (or, in a chat that offers tools, run) arrives.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AnthropicClient, OpenRouterClient } from "./clients";
import { defaultStreamTimeouts, type ChatEvent, type ToolSchema } from "./types";

type Provider = "openrouter" | "anthropic";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "setImmediate", "clearImmediate", "Date"] });
});
afterEach(() => vi.useRealTimers());

/**
 * What a body sends: text at once, text at a given time (ms after the request), or text
 * again and again every `everyMs` (never closing).
 */
type Piece = string | { at: number; send: string } | { drip: string; everyMs: number };

/** A body that sends its pieces in order and then stays open until the client leaves. */
function heldOpenBody(pieces: Piece[]) {
  const encoder = new TextEncoder();
  const body = { cancelled: false, signal: null as AbortSignal | null };
  const clears: (() => void)[] = [];
  const stop = () => clears.forEach((clear) => clear());
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const piece of pieces) {
        if (typeof piece === "string") {
          controller.enqueue(encoder.encode(piece));
        } else if ("at" in piece) {
          const timer = setTimeout(() => controller.enqueue(encoder.encode(piece.send)), piece.at);
          clears.push(() => clearTimeout(timer));
        } else {
          const timer = setInterval(() => controller.enqueue(encoder.encode(piece.drip)), piece.everyMs);
          clears.push(() => clearInterval(timer));
          break;
        }
      }
    },
    cancel() {
      body.cancelled = true;
      stop();
    },
  });
  const fetch = async (_url: unknown, init?: RequestInit) => {
    body.signal = init?.signal ?? null;
    body.signal?.addEventListener("abort", stop);
    return new Response(stream, { status: 200, headers: { "content-type": "text/event-stream" } });
  };
  return { body, fetch: fetch as unknown as typeof globalThis.fetch };
}

const tool: ToolSchema = { name: "select_items", description: "Selects items", input_schema: { type: "object" } };

/** Runs one request on the fake clock; answers its events and when (in ms) it ended. */
async function run(provider: Provider, pieces: Piece[], tools: ToolSchema[] = []) {
  const { body, fetch } = heldOpenBody(pieces);
  const options = { keySource: async () => "k", baseUrl: () => "http://stand-in.invalid", fetch };
  const client = provider === "anthropic" ? new AnthropicClient(options) : new OpenRouterClient(options);
  const events: ChatEvent[] = [];
  let endedAt: number | null = null;
  const began = Date.now();
  const reading = (async () => {
    for await (const event of client.chat({ model: "m", effort: "medium", system: "s", messages: [], tools })) events.push(event);
    endedAt = Date.now() - began;
  })();
  for (let step = 0; endedAt === null && step < 1200; step++) await vi.advanceTimersByTimeAsync(100);
  await reading;
  return { events, endedAt: endedAt as number | null, closed: body.cancelled || body.signal?.aborted === true };
}

const data = (value: unknown) => `data: ${JSON.stringify(value)}\n\n`;
const keepAlive = { drip: ": keep-alive\n\n", everyMs: 5000 };

// The same answer in each provider's words.
const wire = {
  openrouter: {
    text: (t: string) => data({ choices: [{ index: 0, delta: { content: t } }] }),
    // OpenRouter has no block start: its text deltas are all there is.
    delta: (t: string) => data({ choices: [{ index: 0, delta: { content: t } }] }),
    stop: data({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] }),
    done: "data: [DONE]\n\n",
    error: data({ error: { message: "Overloaded" } }),
    cutShort: data({ choices: [{ index: 0, delta: {}, finish_reason: "length" }] }),
    callsEnd: data({ choices: [{ index: 0, delta: {}, finish_reason: "tool_calls" }] }),
    args: (a: string) => data({ choices: [{ delta: { tool_calls: [{ index: 0, function: { arguments: a } }] } }] }),
    callStart: data({ choices: [{ delta: { tool_calls: [{ index: 0, id: "c", function: { name: "select_items", arguments: "" } }] } }] }),
    emptyCall: data({ choices: [{ delta: { tool_calls: [{ index: 0, id: "c", function: { name: "select_items" } }] } }] }),
  },
  anthropic: {
    text: (t: string) =>
      data({ type: "content_block_start", index: 0, content_block: { type: "text" } }) +
      data({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: t } }),
    delta: (t: string) => data({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: t } }),
    stop: data({ type: "message_delta", delta: { stop_reason: "end_turn" } }) + data({ type: "message_stop" }),
    done: data({ type: "message_stop" }),
    error: data({ type: "error", error: { type: "overloaded_error", message: "Overloaded" } }),
    cutShort: data({ type: "message_delta", delta: { stop_reason: "max_tokens" }, usage: { output_tokens: 9 } }),
    callsEnd: data({ type: "content_block_stop", index: 1 }) + data({ type: "message_delta", delta: { stop_reason: "tool_use" } }),
    args: (a: string) => data({ type: "content_block_delta", index: 1, delta: { type: "input_json_delta", partial_json: a } }),
    callStart: data({ type: "content_block_start", index: 1, content_block: { type: "tool_use", id: "c", name: "select_items" } }),
    emptyCall:
      data({ type: "content_block_start", index: 1, content_block: { type: "tool_use", id: "c", name: "select_items" } }) +
      data({ type: "content_block_stop", index: 1 }),
  },
};

const text = (t: string): ChatEvent => ({ type: "text_delta", text: t });
const finished: ChatEvent = { type: "done", stopReason: "end_turn" };
const timedOut: ChatEvent = { type: "error", message: "TIMEOUT" };
const busy: ChatEvent = { type: "error", message: "PROVIDER_BUSY" };
const call: ChatEvent = { type: "tool_call", id: "c", name: "select_items", input: { a: 1 } };
// The done event of an answer that stopped short of a plain end: Anthropic names its stop
// reason; an OpenRouter finish other than "stop" (or "tool_calls") carries none.
const cutShort = { openrouter: { type: "done" } as ChatEvent, anthropic: { type: "done", stopReason: "max_tokens" } as ChatEvent };
// Calls end OpenRouter's turn at its closing marker; Anthropic names its stop reason.
const callsDone = { openrouter: finished, anthropic: { type: "done", stopReason: "tool_use" } as ChatEvent };

describe.each<Provider>(["openrouter", "anthropic"])("%s: an answer ends at its end marker", (provider) => {
  const w = wire[provider];
  it.each<[string, Piece[], ChatEvent[]]>([
    ["the first end marker, the connection kept open by keep-alives", [w.text("Finished card."), w.stop, keepAlive], [text("Finished card."), finished]],
    ["the closing marker alone, the connection kept open", [w.text("Finished card."), w.done, { drip: "\n", everyMs: 1000 }], [text("Finished card."), finished]],
    ["text sent after the end is not part of it", [w.text("Finished card."), w.stop, w.text(" TEXT AFTER THE END"), w.done, keepAlive], [text("Finished card."), finished]],
    ["a stop short of a plain end, the connection kept open", [w.text("Cut"), w.cutShort, keepAlive], [text("Cut"), cutShort[provider]]],
    ["tool calls, the connection kept open", [w.callStart, w.args('{"a":1}'), w.callsEnd, w.done, keepAlive], [call, callsDone[provider]]],
    ["a provider error, more text following it", [w.text("Begun."), w.error, { drip: w.delta(" more"), everyMs: 1000 }], [text("Begun."), busy]],
    ["a provider error, the connection kept open", [w.text("Begun."), w.error, keepAlive], [text("Begun."), busy]],
  ])("%s", async (_name, pieces, want) => {
    const { events, endedAt, closed } = await run(provider, pieces, [tool]);
    expect(events).toEqual(want);
    expect(endedAt).toBeLessThan(1000);
    expect(closed).toBe(true);
  });

  // The first piece of text meets the first-token limit, whether or not a block start came.
  it.each<[string, Piece[], ChatEvent[], number]>([
    [
      "text deltas alone, paced past the first-token limit",
      [{ at: 20_000, send: w.delta("Slow") }, { at: 45_000, send: w.delta(" answer.") }, { at: 70_000, send: w.stop }],
      [text("Slow"), text(" answer."), finished],
      70_000,
    ],
  ])("%s", async (_name, pieces, want, at) => {
    const { events, endedAt, closed } = await run(provider, pieces);
    expect(events).toEqual(want);
    expect(endedAt).toBeGreaterThanOrEqual(at);
    expect(endedAt).toBeLessThan(at + 1000);
    expect(closed).toBe(true);
  });
});

describe.each<Provider>(["openrouter", "anthropic"])("%s: filler is no progress", (provider) => {
  const w = wire[provider];
  const idle = defaultStreamTimeouts.idleMs;
  const total = defaultStreamTimeouts.totalMs;
  // [case, tools offered, pieces, ends (ms after the start) from, before]
  it.each<[string, boolean, Piece[], number, number]>([
    ["a space a second", false, [w.text("Begun."), { drip: w.text(" "), everyMs: 1000 }], idle, idle + 1000],
    ["line ends and tabs a second", false, [w.text("Begun."), { drip: w.text("\n\t\r\n"), everyMs: 1000 }], idle, idle + 1000],
    ["invisible format characters a second", false, [w.text("Begun."), { drip: w.text("\u200b\u202e\u2066"), everyMs: 1000 }], idle, idle + 1000],
    ["empty tool calls a second, with tools offered", true, [w.text("Begun."), { drip: w.emptyCall, everyMs: 1000 }], idle, idle + 1000],
    ["tool arguments a second when no tool was offered", false, [w.text("Begun."), w.callStart, { drip: w.args('"a",'), everyMs: 1000 }], idle, idle + 1000],
    ["blank tool arguments a second, with tools offered", true, [w.text("Begun."), w.callStart, { drip: w.args(" \n"), everyMs: 1000 }], idle, idle + 1000],
    // Characters that are letters, symbols or marks and still draw nothing.
    ["Hangul fillers a second", false, [w.text("Begun."), { drip: w.delta("\u115f\u1160\u3164\uffa0"), everyMs: 1000 }], idle, idle + 1000],
    ["variation selectors a second", false, [w.text("Begun."), { drip: w.delta("\ufe00\ufe0f\u{e0100}\u{e01ef}"), everyMs: 1000 }], idle, idle + 1000],
    ["combining marks on their own a second", false, [w.text("Begun."), { drip: w.delta("\u0301\u034f"), everyMs: 1000 }], idle, idle + 1000],
    ["braille blanks and Khmer inherent vowels a second", false, [w.text("Begun."), { drip: w.delta("\u2800\u17b4\u17b5"), everyMs: 1000 }], idle, idle + 1000],
    ["Hangul fillers as tool arguments a second, with tools offered", true, [w.text("Begun."), w.callStart, { drip: w.args("\u3164\u2800"), everyMs: 1000 }], idle, idle + 1000],
    // The chat runs the calls it is given: their arguments are part of its answer.
    ["tool arguments a second, with tools offered", true, [w.text("Begun."), w.callStart, { drip: w.args('"a",'), everyMs: 1000 }], total, total + 1000],
    ["visible text a second", false, [w.text("Begun."), { drip: w.text("."), everyMs: 1000 }], total, total + 1000],
    ["a letter with its combining mark a second", false, [w.text("Begun."), { drip: w.delta("e\u0301"), everyMs: 1000 }], total, total + 1000],
    ["a Hangul syllable, a digit or an emoji a second", false, [w.text("Begun."), { drip: w.delta("\uac00 7 \u2764\ufe0f"), everyMs: 1000 }], total, total + 1000],
  ])("%s", async (_name, withTools, pieces, from, before) => {
    const { events, endedAt, closed } = await run(provider, pieces, withTools ? [tool] : []);
    expect(events[0]).toEqual(text("Begun."));
    expect(events.at(-1)).toEqual(timedOut);
    expect(endedAt).toBeGreaterThanOrEqual(from);
    expect(endedAt).toBeLessThan(before);
    expect(closed).toBe(true);
  });
});
