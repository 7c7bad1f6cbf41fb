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

/** What a body sends: text at once, or text again and again every `everyMs` (never closing). */
type Piece = string | { drip: string; everyMs: number };

/** A body that sends its pieces in order and then stays open until the client leaves. */
function heldOpenBody(pieces: Piece[]) {
  const encoder = new TextEncoder();
  const body = { cancelled: false, signal: null as AbortSignal | null };
  let timer: ReturnType<typeof setInterval> | undefined;
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const piece of pieces) {
        if (typeof piece === "string") {
          controller.enqueue(encoder.encode(piece));
        } else {
          timer = setInterval(() => controller.enqueue(encoder.encode(piece.drip)), piece.everyMs);
          break;
        }
      }
    },
    cancel() {
      body.cancelled = true;
      clearInterval(timer);
    },
  });
  const fetch = async (_url: unknown, init?: RequestInit) => {
    body.signal = init?.signal ?? null;
    body.signal?.addEventListener("abort", () => clearInterval(timer));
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
    text: (t: string) => data({ choices: [{ delta: { content: t } }] }),
    stop: data({ choices: [{ delta: {}, finish_reason: "stop" }] }),
    done: "data: [DONE]\n\n",
    args: (a: string) => data({ choices: [{ delta: { tool_calls: [{ index: 0, function: { arguments: a } }] } }] }),
    callStart: data({ choices: [{ delta: { tool_calls: [{ index: 0, id: "c", function: { name: "select_items", arguments: "" } }] } }] }),
    emptyCall: data({ choices: [{ delta: { tool_calls: [{ index: 0, id: "c", function: { name: "select_items" } }] } }] }),
  },
  anthropic: {
    text: (t: string) =>
      data({ type: "content_block_start", index: 0, content_block: { type: "text" } }) +
      data({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: t } }),
    stop: data({ type: "message_delta", delta: { stop_reason: "end_turn" } }) + data({ type: "message_stop" }),
    done: data({ type: "message_stop" }),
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

describe.each<Provider>(["openrouter", "anthropic"])("%s: an answer ends at its end marker", (provider) => {
  const w = wire[provider];
  it.each<[string, Piece[]]>([
    ["the first end marker, the connection kept open by keep-alives", [w.text("Finished card."), w.stop, keepAlive]],
    ["the closing marker alone, the connection kept open", [w.text("Finished card."), w.done, { drip: "\n", everyMs: 1000 }]],
    ["text sent after the end is not part of it", [w.text("Finished card."), w.stop, w.text(" TEXT AFTER THE END"), w.done, keepAlive]],
  ])("%s", async (_name, pieces) => {
    const { events, endedAt, closed } = await run(provider, pieces);
    expect(events).toEqual([text("Finished card."), finished]);
    expect(endedAt).toBeLessThan(1000);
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
    // The chat runs the calls it is given: their arguments are part of its answer.
    ["tool arguments a second, with tools offered", true, [w.text("Begun."), w.callStart, { drip: w.args('"a",'), everyMs: 1000 }], total, total + 1000],
    ["visible text a second", false, [w.text("Begun."), { drip: w.text("."), everyMs: 1000 }], total, total + 1000],
  ])("%s", async (_name, withTools, pieces, from, before) => {
    const { events, endedAt, closed } = await run(provider, pieces, withTools ? [tool] : []);
    expect(events[0]).toEqual(text("Begun."));
    expect(events.at(-1)).toEqual(timedOut);
    expect(endedAt).toBeGreaterThanOrEqual(from);
    expect(endedAt).toBeLessThan(before);
    expect(closed).toBe(true);
  });
});
