// @vitest-environment node
// Hostile bodies: an endless line, or an answer with no end. Each must end the request with
// the provider-error outcome after a bounded number of reads from the body, however much
// the body would still send.
import { describe, expect, it } from "vitest";
import { AnthropicClient, OpenRouterClient } from "./clients";
import { DataLineReader, MAX_LINE_CHARS, MAX_REPLY_CHARS } from "./stream";
import type { ChatEvent } from "./types";

const RELAXED = { connectMs: 5000, firstTokenMs: 5000, totalMs: 20_000 };
/** Reads the tests allow before calling a body endless; far past both limits. */
const READ_BUDGET = 400;

/** A body that repeats `chunk` after `head` until the budget runs out, counting reads. */
function endlessBody(head: string, chunk: string) {
  const encoder = new TextEncoder();
  const body = { reads: 0, cancelled: false, signal: null as AbortSignal | null };
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      body.reads += 1;
      if (body.reads > READ_BUDGET) controller.close();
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

describe("data line reader", () => {
  it.each([
    // [chunks, payloads, unfinished]
    [["data: a\nda", "ta: b\n"], ["a", "b"], ""],
    [["data: long", " line", " still"], [], "data: long line still"],
    [["data: ", "x".repeat(8), "\ndata: y"], ["x".repeat(8)], "data: y"],
  ])("%j gives %j", (chunks, payloads, rest) => {
    const reader = new DataLineReader(32);
    const got = chunks.flatMap((c) => reader.pushText(c));
    expect(got).toEqual(payloads);
    expect(reader.unfinished()).toBe(rest);
    expect(reader.overflow).toBe(false);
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
