// @vitest-environment node
// Hostile bodies: an endless line, or an answer with no end. Each must end the request with
// the provider-error outcome after a bounded number of reads from the body, however much
// the body would still send.
import { afterEach, describe, expect, it, vi } from "vitest";
import { AnthropicClient, OpenRouterClient } from "./clients";
import { DataLineReader, MAX_LINE_CHARS, MAX_REPLY_BYTES, MAX_REPLY_CHARS, MAX_TOOL_NAME_CHARS, showsSomething } from "./stream";
import type { ChatEvent } from "./types";

const RELAXED = { connectMs: 5000, firstTokenMs: 5000, totalMs: 20_000 };
/** Reads the tests allow before calling a body endless; far past both limits. */
const READ_BUDGET = 400;

/** A body that repeats `chunk` after `head` until `budget` reads, counting reads. */
function endlessBody(head: string, chunk: string, budget = READ_BUDGET) {
  const encoder = new TextEncoder();
  const body = { reads: 0, cancelled: false, signal: null as AbortSignal | null };
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      body.reads += 1;
      if (body.reads > budget) controller.close();
      else controller.enqueue(encoder.encode(body.reads === 1 ? head + chunk : chunk));
    },
    cancel() {
      body.cancelled = true;
    },
  });
  const fetch = async (_url: unknown, init?: RequestInit) => {
    body.signal = init?.signal ?? null;
    return new Response(stream, { status: 200, headers: { "content-type": "text/event-stream" } });
  };
  return { body, fetch: fetch as unknown as typeof globalThis.fetch };
}

const line = (value: unknown) => `data: ${JSON.stringify(value)}\n`;
const KIB = 1024;
const piece = "x".repeat(4 * KIB);

const cases: [string, "openrouter" | "anthropic", string, string, number][] = [
  // [name, provider, head, repeated chunk, most reads the limit allows]
  ["one unterminated data line (OpenRouter)", "openrouter", 'data: {"choices":[{"delta":{"content":"', "y".repeat(64 * KIB), MAX_LINE_CHARS / (64 * KIB) + 2],
  ["one unterminated data line (Anthropic)", "anthropic", 'data: {"type":"content_block_delta","delta":{"text":"', "y".repeat(64 * KIB), MAX_LINE_CHARS / (64 * KIB) + 2],
  ["endless answer text (OpenRouter)", "openrouter", "", line({ choices: [{ delta: { content: piece } }] }), MAX_REPLY_CHARS / piece.length + 2],
  [
    "endless tool arguments (OpenRouter)",
    "openrouter",
    line({ choices: [{ delta: { tool_calls: [{ index: 0, id: "t", function: { name: "select_items", arguments: "" } }] } }] }),
    line({ choices: [{ delta: { tool_calls: [{ index: 0, function: { arguments: piece } }] } }] }),
    MAX_REPLY_CHARS / piece.length + 2,
  ],
  ["endless answer text (Anthropic)", "anthropic", "", line({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: piece } }), MAX_REPLY_CHARS / piece.length + 2],
  [
    "endless tool arguments (Anthropic)",
    "anthropic",
    line({ type: "content_block_start", index: 0, content_block: { type: "tool_use", id: "t", name: "select_items" } }),
    line({ type: "content_block_delta", index: 0, delta: { type: "input_json_delta", partial_json: piece } }),
    MAX_REPLY_CHARS / piece.length + 2,
  ],
];

describe("bounded reading", () => {
  it.each(cases)("%s ends with the provider error", async (_name, provider, head, chunk, maxReads) => {
    const { body, fetch } = endlessBody(head, chunk);
    const options = { keySource: async () => "k", baseUrl: () => "http://stand-in.invalid", timeouts: RELAXED, fetch };
    const client = provider === "anthropic" ? new AnthropicClient(options) : new OpenRouterClient(options);
    const events: ChatEvent[] = [];
    for await (const event of client.chat({ model: "m", effort: "medium", system: "s", messages: [], tools: [] })) events.push(event);

    expect(events.at(-1)).toEqual({ type: "error", message: "PROVIDER_ERROR" });
    expect(body.reads).toBeLessThanOrEqual(maxReads);
    // Whatever text was passed on stays within the cap; the rest of the body is dropped.
    const shown = events.reduce((sum, e) => sum + (e.type === "text_delta" ? e.text.length : 0), 0);
    expect(shown).toBeLessThanOrEqual(MAX_REPLY_CHARS);
    expect(body.signal?.aborted).toBe(true);
  });
});

type Provider = "openrouter" | "anthropic";

function clientFor(provider: Provider, fetch: typeof globalThis.fetch, timeouts = RELAXED) {
  const options = { keySource: async () => "k", baseUrl: () => "http://stand-in.invalid", timeouts, fetch };
  return provider === "anthropic" ? new AnthropicClient(options) : new OpenRouterClient(options);
}

async function collect(client: ReturnType<typeof clientFor>): Promise<ChatEvent[]> {
  const events: ChatEvent[] = [];
  for await (const event of client.chat({ model: "m", effort: "medium", system: "s", messages: [], tools: [] })) events.push(event);
  return events;
}

/** `line` repeated to a chunk of about 64 KiB, so the budget takes a known number of reads. */
const CHUNK_BYTES = 64 * KIB;
const chunkOf = (text: string) => text.repeat(Math.ceil(CHUNK_BYTES / text.length));
const pad = "p".repeat(4 * KIB);
const longName = "n".repeat(32 * KIB);

// What a reply may bring that is neither answer text nor tool arguments: each must still
// be paid for. [kind, OpenRouter line, Anthropic line]
const uncounted: [string, string, string][] = [
  ["comment lines", ": keep-alive\n\n", ": keep-alive\n\n"],
  [
    "empty deltas",
    line({ choices: [{ delta: { content: "" } }] }) + line({ choices: [{ delta: {} }] }),
    line({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "" } }),
  ],
  ["pings", `event: ping\n${line({ type: "ping" })}\n`, `event: ping\n${line({ type: "ping" })}\n`],
  [
    "padding fields",
    line({ choices: [{ delta: {} }], pad }),
    line({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "" }, pad }),
  ],
];

const budgetReads = MAX_REPLY_BYTES / CHUNK_BYTES + 2;
const byBudget = uncounted.flatMap(([kind, openrouter, anthropic]): [string, Provider, string, number][] => [
  [`${kind} (OpenRouter)`, "openrouter", chunkOf(openrouter), budgetReads],
  [`${kind} (Anthropic)`, "anthropic", chunkOf(anthropic), budgetReads],
]);
// Each chunk opens one more tool call with a name or id no tool has.
const toolCall = (index: number, id: string, name: string) => line({ choices: [{ delta: { tool_calls: [{ index, id, function: { name, arguments: "" } }] } }] });
const toolBlock = (index: number, id: string, name: string) => line({ type: "content_block_start", index, content_block: { type: "tool_use", id, name } });
const byCap: [string, Provider, string, number][] = [
  ["long tool names (OpenRouter)", "openrouter", toolCall(1, "t", longName), 2],
  ["long call ids (OpenRouter)", "openrouter", toolCall(1, longName, "select_items"), 2],
  ["long tool names (Anthropic)", "anthropic", toolBlock(1, "t", longName), 2],
  ["long call ids (Anthropic)", "anthropic", toolBlock(1, longName, "select_items"), 2],
];

// Parsing the whole budget of tiny events takes seconds on a busy machine: no limit of time
// may end these first.
const PATIENT = { connectMs: 60_000, firstTokenMs: 60_000, totalMs: 120_000 };

describe("every byte of a reply counts", () => {
  it.each([...byBudget, ...byCap])("endless %s end with the provider error", { timeout: 120_000 }, async (_name, provider, chunk, maxReads) => {
    const { body, fetch } = endlessBody("", chunk);
    const events = await collect(clientFor(provider, fetch, PATIENT));
    expect(events.at(-1)).toEqual({ type: "error", message: "PROVIDER_ERROR" });
    expect(body.reads).toBeLessThanOrEqual(maxReads);
    expect(body.signal?.aborted).toBe(true);
  });

  it("a name and an id at the cap still make a tool call", async () => {
    const id = "i".repeat(MAX_TOOL_NAME_CHARS);
    const name = "n".repeat(MAX_TOOL_NAME_CHARS);
    const { fetch } = endlessBody(toolCall(0, id, name) + line({ choices: [{ delta: {}, finish_reason: "tool_calls" }] }) + "data: [DONE]\n", "", 1);
    expect(await collect(clientFor("openrouter", fetch))).toEqual([
      { type: "tool_call", id, name, input: {} },
      { type: "done", stopReason: "end_turn" },
    ]);
  });

  // Small chunks, always ready: far below the budget for a long while, so the watchdog must
  // get its turn between them (no first token ever comes).
  const WATCHED = { connectMs: 5000, firstTokenMs: 100, totalMs: 400 };
  it.each(uncounted.flatMap(([kind, openrouter, anthropic]): [string, Provider, string][] => [
    [`${kind} (OpenRouter)`, "openrouter", openrouter],
    [`${kind} (Anthropic)`, "anthropic", anthropic],
  ]))("the watchdog fires while %s keep coming", async (_name, provider, chunk) => {
    const { body, fetch } = endlessBody("", chunk, 1_000_000);
    let firedAt: number | null = null;
    setTimeout(() => (firedAt = body.reads), 20);
    const began = Date.now();
    const events = await collect(clientFor(provider, fetch, WATCHED));
    // Large chunks can reach the byte budget before the first-token limit on a fast
    // machine: either way the reply ends at once, with the timers free to run.
    expect(events).toHaveLength(1);
    expect(events[0]).toMatchObject({ type: "error" });
    expect(["TIMEOUT", "PROVIDER_ERROR"]).toContain((events[0] as { message: string }).message);
    expect(Date.now() - began).toBeLessThan(3000);
    expect(firedAt).not.toBeNull();
    expect(body.reads).toBeLessThan(1_000_000);
    expect(body.signal?.aborted).toBe(true);
  });
});

describe("one large read", () => {
  afterEach(() => vi.restoreAllMocks());

  // A read can bring megabytes at once (a compressed body inflates to them). Whatever it
  // carries, the page must get its turns while the read is worked through, not only after.
  it.each([
    ["comment lines", ": keep-alive\n\n"],
    ["bare newlines", "\n"],
    ["CR line ends", "\r"],
    ["empty deltas", line({ choices: [{ delta: { content: "" } }] })],
  ])("of %s gives the page turns inside it", async (_name, unit) => {
    const big = unit.repeat(Math.ceil((2 * 1024 * 1024) / unit.length));
    const { fetch } = endlessBody(big, "", 1);
    // Every look at the clock finds the time slice used up.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    let turns = 0;
    let running = true;
    const tick = () => {
      turns += 1;
      if (running) setImmediate(tick);
    };
    setImmediate(tick);
    const events = await collect(clientFor("openrouter", fetch, PATIENT));
    running = false;
    expect(events).toEqual([{ type: "done" }]);
    // One turn after the read is what a reader that never yields inside a chunk gives.
    expect(turns).toBeGreaterThan(8);
  });
});

describe("data line reader", () => {
  it.each([
    // [chunks, payloads, unfinished]
    [["data: a\nda", "ta: b\n"], ["a", "b"], ""],
    [["data: long", " line", " still"], [], "data: long line still"],
    [["data: ", "x".repeat(8), "\ndata: y"], ["x".repeat(8)], "data: y"],
    // A line may end in CR, LF or CRLF, and one chunk's CR may meet the next one's LF.
    [["data: a\rdata: b\r", "\ndata: c\r\n", "data: d\n: e\rdata: f\r"], ["a", "b", "c", "d", "f"], ""],
    [["\r\r: x\rda", "ta: g\r\r\n"], ["g"], ""],
    // A line is trimmed before its field name is read, however it is split; "data:" after
    // anything but white space is part of another line.
    [["  data: a\n\tdata: b\n\u00a0data: c\ndata: d\n"], ["a", "b", "c", "d"], ""],
    [[" ", "data: a\n", "data: b\n ", "da", "ta: c\r", "da", "ta: d\r"], ["a", "b", "c", "d"], ""],
    [["x data: a\n: data: b\n\u000b\u000c data: c\n", "\u2028data: d\n"], ["c", "d"], ""],
  ])("%j gives %j", (chunks, payloads, rest) => {
    const reader = new DataLineReader(32);
    const got = chunks.flatMap((c) => reader.pushText(c));
    expect(got).toEqual(payloads);
    expect(reader.unfinished()).toBe(rest);
    expect(reader.overflow).toBe(false);
  });

  it.each([
    "data: {\"a\":1}",
    "  data:\t x y \r",
    "\u00a0data:\u2028ab\ufeff",
    "data:",
    "data:    \r",
    "dat: x",
    "   ",
    "",
    ": keep-alive",
    "data: a\rdata: b\r\ndata: c",
    ": data: no\r  data: yes",
    "\r\n\r data:x",
  ])("%j split at every point gives what it gives whole", (text) => {
    const whole = new DataLineReader(64).pushText(text + "\n");
    for (let a = 0; a <= text.length; a++) {
      for (let b = a; b <= text.length; b++) {
        const reader = new DataLineReader(64);
        const got = [text.slice(0, a), text.slice(a, b), text.slice(b) + "\n"].flatMap((c) => reader.pushText(c));
        expect(got, `${a}/${b}`).toEqual(whole);
      }
    }
  });

  // An event's name holds until the blank line that ends the event: a payload after that
  // line is another event's, unnamed. CR and LF together end one line, never two.
  it.each([
    // [chunks, payloads, names]
    [["event: error\ndata: a\n\n"], ["a"], ["error"]],
    [["event: error\n\ndata: a\n"], ["a"], [undefined]],
    [["event: error\r\n\r\ndata: a\r\n"], ["a"], [undefined]],
    [["event: error\r\ndata: a\r\n"], ["a"], ["error"]],
    [["event: error\r", "\ndata: a\n"], ["a"], ["error"]],
    [["event: error\n", "\ndata: a\n"], ["a"], [undefined]],
    [["event: err", "or\n", " \t\n", "data: a\n"], ["a"], [undefined]],
    [["event: error\n: ping\nretry: 5\ndata: a\n"], ["a"], ["error"]],
    [["event: error\ndata:\n\ndata: a\n"], ["a"], [undefined]],
    [["event: ping\n\nevent: error\ndata: a\n"], ["a"], ["error"]],
  ])("%j names %j as %j", (chunks, payloads, names) => {
    const reader = new DataLineReader(32);
    const got: string[] = [];
    const named: (string | undefined)[] = [];
    for (const chunk of chunks) {
      got.push(...reader.pushText(chunk));
      named.push(...reader.names);
    }
    expect(got).toEqual(payloads);
    expect(named).toEqual(names);
  });

  // The plain reading the reader must match: split at CR, LF or CRLF, trim each line, keep
  // the lines that start with "data:", trim their payloads; each is named by the last
  // "event:" line since the payload before it, unless a blank line came after that line.
  function plainReading(text: string, maxLine: number) {
    const lines = text.split(/\r\n|\r|\n/);
    const rest = lines.pop()!;
    const payloads: string[] = [];
    const names: (string | undefined)[] = [];
    let name = "";
    for (const raw of lines) {
      if (raw.length > maxLine) return { payloads, names, rest: "", overflow: true };
      const line = raw.trim();
      if (line === "") name = "";
      if (line.startsWith("event:")) name = line.slice(6).trim();
      const data = line.startsWith("data:") ? line.slice(5).trim() : "";
      if (data !== "") {
        payloads.push(data);
        names.push(name || undefined);
        name = "";
      }
    }
    return rest.length > maxLine ? { payloads, names, rest: "", overflow: true } : { payloads, names, rest, overflow: false };
  }

  it("reads any body in any chunks as the plain line-by-line reading does", () => {
    const parts = ["data:", "data: x", ": data: y", " data: w", "event:", "event: e", " event: f", "d", "a", ":", " ", "\t", "\u00a0", "\u2028", "\r", "\n", "\r\n", "{}", "z"];
    let seed = 11;
    const random = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32) * n);
    for (let round = 0; round < 3000; round++) {
      let text = "";
      for (let n = random(40); n > 0; n--) text += parts[random(parts.length)];
      const maxLine = 4 + random(24);
      const reader = new DataLineReader(maxLine);
      const got: string[] = [];
      const names: (string | undefined)[] = [];
      for (let at = 0; at < text.length; ) {
        // Small pieces, or large ones that hold many lines whole.
        const next = Math.min(text.length, at + 1 + random(random(2) === 0 ? 12 : text.length + 1));
        got.push(...reader.pushText(text.slice(at, next)));
        names.push(...reader.names);
        at = next;
      }
      const want = plainReading(text, maxLine);
      const context = JSON.stringify({ text, maxLine });
      expect(reader.overflow, context).toBe(want.overflow);
      expect(got, context).toEqual(want.payloads);
      expect(names, context).toEqual(want.names);
      if (!want.overflow) expect(reader.unfinished(), context).toBe(want.rest);
    }
  });

  it.each([
    ["an unfinished line past the limit", ["data: ", "x".repeat(20), "y".repeat(20)]],
    ["a whole line past the limit in one chunk", ["data: " + "x".repeat(40) + "\ndata: z\n"]],
  ])("%s stops the reader", (_name, chunks) => {
    const reader = new DataLineReader(32);
    const got = chunks.flatMap((c) => reader.pushText(c));
    expect(got).toEqual([]);
    expect(reader.overflow).toBe(true);
    expect(reader.pushText("data: later\n")).toEqual([]);
  });
});

// What counts as shown: an answer of nothing else is no answer, and filler holds off no limit.
describe("what shows something", () => {
  it.each([
    ["a letter, a digit, a mark on its letter", "a 7 e\u0301", true],
    ["the Arabic number sign alone", "\u0600", true],
    ["the end-of-ayah mark alone", "\u06dd", true],
    ["the Kaithi number sign", "\u{110bd}", true],
    ["a lone spacing vowel sign", "\u093e", true],
    ["the Ogham space mark", "\u1680", true],
    ["white space, line ends and invisible format characters", " \t\n\u200b\u202e\u2066\u00ad\u2060", false],
    ["Hangul fillers and the blank braille pattern", "\u115f\u1160\u3164\uffa0\u2800", false],
    ["marks that do not space, on their own", "\u0301\u034f\ufe0f", false],
  ])("%s: %j", (_name, text, shows) => {
    expect(showsSomething(text)).toBe(shows);
  });
});
