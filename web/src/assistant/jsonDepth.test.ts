// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { AnthropicClient, OpenRouterClient } from "./clients";
import { MAX_JSON_DEPTH, nestsDeeperThan, parseShallowJson } from "./jsonDepth";
import { parseToolInput } from "./stream";
import type { ChatEvent } from "./types";

const nested = (depth: number, open = "[", close = "]") => open.repeat(depth) + close.repeat(depth);

describe("nesting depth", () => {
  it.each([
    ["flat", '{"a":1,"b":[1,2]}', 2, false],
    ["at the limit", nested(MAX_JSON_DEPTH), MAX_JSON_DEPTH, false],
    ["one past the limit", nested(MAX_JSON_DEPTH + 1), MAX_JSON_DEPTH, true],
    ["objects count as arrays do", `${'{"a":'.repeat(MAX_JSON_DEPTH + 1)}1${"}".repeat(MAX_JSON_DEPTH + 1)}`, MAX_JSON_DEPTH, true],
    ["brackets inside strings do not count", JSON.stringify({ text: "[".repeat(1000) }), MAX_JSON_DEPTH, false],
    ["an escaped quote keeps the string open", JSON.stringify({ text: '\\"[[[[' + "[".repeat(100) }), MAX_JSON_DEPTH, false],
    ["stray closers earn no room", "]".repeat(10) + nested(3), 2, true],
  ])("%s", (_name, text, limit, deeper) => {
    expect(nestsDeeperThan(text, limit)).toBe(deeper);
  });

  it("parses what is shallow enough and refuses the rest as malformed", () => {
    expect(parseShallowJson('{"a":[[1]]}')).toEqual({ a: [[1]] });
    expect(() => parseShallowJson(nested(MAX_JSON_DEPTH + 1))).toThrow(SyntaxError);
    expect(parseToolInput(`{"a":${nested(MAX_JSON_DEPTH + 5)}}`)).toEqual({});
  });
});

describe("a deeply nested payload in a stream", () => {
  afterEach(() => vi.restoreAllMocks());

  const bodies = {
    openrouter: (deep: string) => [
      `data: ${JSON.stringify({ choices: [{ delta: { content: "ok" } }] })}\n`,
      `data: ${deep}\n`,
      `data: ${JSON.stringify({ choices: [{ delta: { content: " more" }, finish_reason: "stop" }] })}\n`,
    ],
    anthropic: (deep: string) => [
      `data: ${JSON.stringify({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "ok" } })}\n`,
      `data: ${deep}\n`,
      `data: ${JSON.stringify({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: " more" } })}\n`,
      `data: ${JSON.stringify({ type: "message_stop" })}\n`,
    ],
  };
  const ok: ChatEvent = { type: "text_delta", text: "ok" };
  const more: ChatEvent = { type: "text_delta", text: " more" };
  const refused: ChatEvent = { type: "error", message: "PROVIDER_ERROR" };

  // An event nested past the limit ends the answer as a failure: read on without it, the
  // answer would be shown with a piece missing. [provider, depth, events]; 500 000 is just
  // under the line limit, as deep as a line can be.
  it.each<["openrouter" | "anthropic", number, ChatEvent[]]>([
    ["openrouter", MAX_JSON_DEPTH, [ok, more, { type: "done", stopReason: "end_turn" }]],
    ["openrouter", MAX_JSON_DEPTH + 1, [ok, refused]],
    ["openrouter", 500_000, [ok, refused]],
    ["anthropic", MAX_JSON_DEPTH, [ok, more, { type: "done", stopReason: "end_turn" }]],
    ["anthropic", MAX_JSON_DEPTH + 1, [ok, refused]],
    ["anthropic", 500_000, [ok, refused]],
  ])("%s, nested %i deep, gives %j without handing JSON.parse anything too deep", async (provider, depth, want) => {
    const fetch = (async () => new Response(bodies[provider](nested(depth)).join(""), { status: 200 })) as unknown as typeof globalThis.fetch;
    const options = { keySource: async () => "k", baseUrl: () => "http://127.0.0.1:9", fetch };
    const client = provider === "anthropic" ? new AnthropicClient(options) : new OpenRouterClient(options);
    const parse = vi.spyOn(JSON, "parse");
    const events: ChatEvent[] = [];
    for await (const event of client.chat({ model: "m", effort: "medium", system: "s", messages: [{ role: "user", content: "hi" }], tools: [] })) {
      events.push(event);
    }
    expect(events).toEqual(want);
    expect(parse.mock.calls.every(([text]) => !nestsDeeperThan(String(text), MAX_JSON_DEPTH))).toBe(true);
  });

  it("lets a timer run between the payloads of one chunk", async () => {
    // Each payload keeps the parser busy; a timer due at once must not wait for all of them.
    const payload = JSON.stringify({ choices: [{ delta: { content: "x" } }] });
    const body = Array.from({ length: 6 }, () => `data: ${payload}\n`).join("");
    const fetch = (async () => new Response(body, { status: 200 })) as unknown as typeof globalThis.fetch;
    const client = new OpenRouterClient({ keySource: async () => "k", baseUrl: () => "http://127.0.0.1:9", fetch });
    const order: string[] = [];
    const parse = JSON.parse;
    vi.spyOn(JSON, "parse").mockImplementation((text: string, reviver?: (this: unknown, key: string, value: unknown) => unknown) => {
      const until = Date.now() + 12;
      while (Date.now() < until) {
        // busy, as a costly payload would be
      }
      return parse(text, reviver);
    });
    let started = false;
    for await (const event of client.chat({ model: "m", effort: "medium", system: "s", messages: [{ role: "user", content: "hi" }], tools: [] })) {
      if (!started) {
        started = true;
        setTimeout(() => order.push("timer"), 0);
      }
      if (event.type === "text_delta") order.push("payload");
    }
    expect(order.indexOf("timer")).toBeGreaterThan(-1);
    expect(order.indexOf("timer")).toBeLessThan(order.length - 1);
  });
});
