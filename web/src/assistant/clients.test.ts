// @vitest-environment node
// Both provider clients against the local stand-in: scripted streams, statuses, limits and
// aborts, with the stand-in's log showing what was sent and who ended each connection.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { AnthropicClient, OpenRouterClient, askOnce, setProviderOriginForTests } from "./clients";
import { sse, startStandInProviders, type StandInProviders, type Step } from "./testing/standInProviders";
import type { ChatEvent, ChatRequest, StreamTimeouts } from "./types";

let stand: StandInProviders;
beforeAll(async () => {
  stand = await startStandInProviders();
});
afterAll(async () => {
  setProviderOriginForTests("openrouter", null);
  setProviderOriginForTests("anthropic", null);
  await stand.close();
});

// Generous limits where a limit is not under test (the machine may be busy), tight ones where it is.
const RELAXED: StreamTimeouts = { connectMs: 5000, firstTokenMs: 5000, totalMs: 10_000 };
const TIGHT: StreamTimeouts = { connectMs: 300, firstTokenMs: 300, totalMs: 1200 };
type Provider = "openrouter" | "anthropic";

function client(provider: Provider, key: string | null, timeouts = RELAXED) {
  const options = { keySource: async () => key, baseUrl: () => stand.origin, timeouts };
  return provider === "anthropic" ? new AnthropicClient(options) : new OpenRouterClient(options);
}

const ask = (over: Partial<ChatRequest> = {}): ChatRequest => ({
  model: "m",
  effort: "medium",
  system: "sys",
  messages: [{ role: "user", content: "hi" }],
  tools: [],
  ...over,
});

async function collect(events: AsyncIterable<ChatEvent>): Promise<ChatEvent[]> {
  const out: ChatEvent[] = [];
  for await (const event of events) out.push(event);
  return out;
}

/** Runs one scripted response and answers the events and the stand-in's log entry. */
async function play(provider: Provider, status: number | undefined, steps: Step[], headersAfterMs?: number, timeouts = RELAXED) {
  const key = stand.script({ status, steps, headersAfterMs });
  const events = await collect(client(provider, key, timeouts).chat(ask()));
  const logged = stand.requests.find((r) => (r.headers.authorization ?? r.headers["x-api-key"])?.includes(key));
  return { events, logged };
}

const text = (t: string): ChatEvent => ({ type: "text_delta", text: t });
const done = (stopReason?: string): ChatEvent => (stopReason ? { type: "done", stopReason } : { type: "done" });
const error = (message: string): ChatEvent => ({ type: "error", message });

// OpenRouter payloads.
const content = (c: string) => ({ send: sse({ choices: [{ delta: { content: c } }] }) });
const finish = (reason: string) => ({ send: sse({ choices: [{ delta: {}, finish_reason: reason }] }) });
const fragment = (index: number | undefined, part: { id?: string; name?: string; arguments?: string }) => ({
  send: sse({
    choices: [{ delta: { tool_calls: [{ index, id: part.id, function: { name: part.name, arguments: part.arguments } }] } }],
  }),
});
const DONE = { send: "data: [DONE]\n\n" };

describe("OpenRouter client streams", () => {
  it.each<[string, Step[], ChatEvent[]]>([
    ["text deltas with stop, then [DONE]: one done", [content("Hel"), content("lo"), finish("stop"), DONE], [text("Hel"), text("lo"), done("end_turn")]],
    [
      "interleaved tool-call fragments come out in index order",
      [
        fragment(1, { id: "b", name: "sizes", arguments: '{"pa' }),
        fragment(0, { id: "a", name: "list_items" }),
        fragment(1, { arguments: 'th":"~"}' }),
        fragment(0, { arguments: "{}" }),
        fragment(2, { id: "c", arguments: '{"x":1}' }),
        fragment(3, { id: "d", name: "broken", arguments: '{"never' }),
        finish("tool_calls"),
        DONE,
      ],
      [
        { type: "tool_call", id: "a", name: "list_items", input: {} },
        { type: "tool_call", id: "b", name: "sizes", input: { path: "~" } },
        { type: "tool_call", id: "d", name: "broken", input: {} },
        done("end_turn"),
      ],
    ],
    // The calls go out at their finish; the turn ends at [DONE], or bare when the body ends.
    [
      "calls finished, more read until [DONE]",
      [fragment(0, { id: "a", name: "n", arguments: "{}" }), finish("tool_calls"), content("after"), DONE],
      [{ type: "tool_call", id: "a", name: "n", input: {} }, text("after"), done("end_turn")],
    ],
    ["calls finished, the body ends without [DONE]", [fragment(0, { id: "a", name: "n", arguments: "{}" }), finish("tool_calls")], [{ type: "tool_call", id: "a", name: "n", input: {} }, done()]],
    [
      "indexes given as text are those indexes",
      [
        { send: sse({ choices: [{ index: "0", delta: { content: "A" } }, { index: "1", delta: { content: "B" } }] }) },
        {
          send: sse({
            choices: [
              {
                index: "0",
                delta: {
                  tool_calls: [
                    { index: "1", id: "b", function: { name: "sizes", arguments: "{}" } },
                    { index: "0", id: "a", function: { name: "list_items", arguments: "{}" } },
                  ],
                },
              },
            ],
          }),
        },
        { send: sse({ choices: [{ index: "0", delta: {}, finish_reason: "tool_calls" }] }) },
        DONE,
      ],
      [text("A"), { type: "tool_call", id: "a", name: "list_items", input: {} }, { type: "tool_call", id: "b", name: "sizes", input: {} }, done("end_turn")],
    ],
    [
      "a fragment without an index is index 0; [DONE] flushes",
      [fragment(undefined, { id: "z", name: "n", arguments: '{"k":' }), fragment(undefined, { arguments: "2}" }), DONE],
      [{ type: "tool_call", id: "z", name: "n", input: { k: 2 } }, done("end_turn")],
    ],
    // A tool-call index that is no whole number from 0 is no call's: the reply is refused,
    // never merged into call 0 to run another call than the one asked for.
    ...[-1, "-1", "1e0", 1.5, 2 ** 53].map((bad): [string, Step[], ChatEvent[]] => [
      `a tool-call index of ${JSON.stringify(bad)} is refused`,
      [
        fragment(0, { id: "a", name: "list_items", arguments: "{}" }),
        { send: sse({ choices: [{ delta: { tool_calls: [{ index: bad, id: "b", function: { name: "select_items", arguments: "{}" } }] } }] }) },
        finish("tool_calls"),
        DONE,
      ],
      [error("PROVIDER_ERROR")],
    ]),
    [
      "unparsable and foreign lines are skipped",
      [
        { send: "data: {not json\n\n: keep-alive\n\nevent: ping\nretry: 5\ndata:\n\n" },
        { send: 'data: "just text"\n\ndata: {"choices":[]}\n\n' },
        content("ok"),
        finish("end_turn"),
      ],
      [text("ok"), done("end_turn")],
    ],
    [
      "a data line with white space before its field name is read",
      [
        { send: ' data: {"choices":[{"delta":{"content":"a"}}]}\n\n' },
        { send: '\t data: {"choices":[{"delta":{"content":"b"}}]}\r\n\u00a0data: {"choices":[{"delta":{"content":"c"}}]}\n' },
        { send: "  \tda" },
        { send: "ta: [DONE]\n" },
      ],
      [text("a"), text("b"), text("c"), done("end_turn")],
    ],
    [
      "only the choice with index 0 is read, wherever it stands",
      [
        { send: sse({ choices: [{ index: 1, delta: { content: "B1" } }, { index: 0, delta: { content: "A1" } }] }) },
        { send: sse({ choices: [{ index: 1, delta: { content: "B2" }, finish_reason: "stop" }] }) },
        { send: sse({ choices: [{ index: 0, delta: { content: "A2" } }, { index: 1, delta: { content: "B3" } }] }) },
        { send: sse({ choices: [{ index: 1, delta: {}, finish_reason: "stop" }, { index: 0, delta: {}, finish_reason: "stop" }] }) },
      ],
      [text("A1"), text("A2"), done("end_turn")],
    ],
    [
      "a finish other than stop ends the answer without a stop reason",
      [content("cut"), finish("length"), content("never"), DONE],
      [text("cut"), done()],
    ],
    [
      "lines ending in CR alone, or in CR and LF split across chunks",
      [
        { send: 'data: {"choices":[{"delta":{"content":"a"}}]}\r\r: keep-alive\r' },
        { send: 'data: {"choices":[{"delta":{"content":"b"}}]}\r' },
        { send: '\ndata: {"choices":[{"delta":{"content":"c"}}]}\n\rdata: [DONE]\r\r' },
      ],
      [text("a"), text("b"), text("c"), done("end_turn")],
    ],
    ["lines split across chunks and CRLF endings", [{ send: 'data: {"choices":[{"delta":{"con' }, { send: 'tent":"ab"}}]}\r\n\r\n' }, DONE], [text("ab"), done("end_turn")]],
    [
      "a character split between chunks decodes whole",
      [{ send: Buffer.from('data: {"choices":[{"delta":{"content":"ã"}}]}\n').subarray(0, 40) }, { send: Buffer.from('data: {"choices":[{"delta":{"content":"ã"}}]}\n').subarray(40) }],
      [text("ã"), done()],
    ],
    ["a last line without a newline is not read", [content("a"), { send: 'data: {"choices":[{"delta":{"content":"lost"}}]}' }], [text("a"), done()]],
    ["an empty body ends with a bare done", [], [done()]],
    [
      "an error payload ends the request",
      [content("a"), { send: sse({ error: { message: "Rate limit exceeded", code: 429 } }) }, content("never")],
      [text("a"), error("RATE_LIMIT")],
    ],
    ["an error given as text", [{ send: sse({ error: "Invalid API key" }) }], [error("UNAUTHORIZED")]],
    ["an error without a message", [{ send: sse({ error: { code: 500 } }) }], [error("PROVIDER_ERROR")]],
    // The stream's own name for an event makes its data an error, whatever the data holds.
    ["an error event whose data is a message alone", [content("a"), { send: 'event: error\ndata: {"message":"The model is overloaded"}\n\n' }, content("never")], [text("a"), error("PROVIDER_BUSY")]],
    ["an error event whose data is plain text", [{ send: "event: error\ndata: Invalid API key\n\n" }, content("never"), DONE], [error("UNAUTHORIZED")]],
    // The blank line ends the named event: what comes after it is an answer like any other.
    ["an error event ended without data names nothing after it", [{ send: "event: error\n\n" }, content("a"), finish("stop")], [text("a"), done("end_turn")]],
  ])("%s", async (_name, steps, want) => {
    const { events, logged } = await play("openrouter", 200, steps);
    expect(events).toEqual(want);
    expect(logged?.path).toBe("/api/v1/chat/completions");
  });

  it("stops reading at an error payload and closes the connection", async () => {
    const { events, logged } = await play("openrouter", 200, [
      { send: sse({ error: { message: "The model is overloaded" } }) },
      { trickle: sse({ choices: [{ delta: { content: "more" } }] }), everyMs: 30 },
    ]);
    expect(events).toEqual([error("PROVIDER_BUSY")]);
    expect(await logged!.ended).toBe("client");
  });

  it("sends its headers and body, with the key read for this request", async () => {
    const key = stand.script({ steps: [DONE] });
    await collect(client("openrouter", key).chat(ask({ model: "deepseek/deepseek-r1", effort: "high" })));
    const logged = stand.requests.at(-1)!;
    expect(logged.method).toBe("POST");
    expect(logged.headers).toMatchObject({
      authorization: `Bearer ${key}`,
      "content-type": "application/json",
      "http-referer": "https://orvelle.com/nimbra-pro",
      "x-title": "Nimbra Pro",
    });
    expect(logged.body).toEqual({
      model: "deepseek/deepseek-r1",
      stream: true,
      temperature: 0.8,
      messages: [
        { role: "system", content: "sys" },
        { role: "user", content: "hi" },
      ],
    });
  });
});

// Anthropic events.
const ev = (value: Record<string, unknown>) => ({ send: sse(value, String(value.type)) });
const start = (index: number, block: Record<string, unknown>) => ev({ type: "content_block_start", index, content_block: block });
const delta = (index: number, d: Record<string, unknown>) => ev({ type: "content_block_delta", index, delta: d });
const stop = (index: number) => ev({ type: "content_block_stop", index });
const stopReason = (reason: string) => ev({ type: "message_delta", delta: { stop_reason: reason }, usage: { output_tokens: 3 } });
const messageStart = ev({ type: "message_start", message: { id: "msg", role: "assistant" } });
const messageStop = ev({ type: "message_stop" });

describe("Anthropic client streams", () => {
  it.each<[string, Step[], ChatEvent[]]>([
    [
      "text deltas and the message's stop reason",
      [
        messageStart,
        start(0, { type: "text", text: "" }),
        delta(0, { type: "text_delta", text: "Hel" }),
        ev({ type: "ping" }),
        delta(0, { type: "text_delta", text: "" }),
        delta(0, { type: "text_delta", text: "lo" }),
        stop(0),
        stopReason("end_turn"),
        messageStop,
      ],
      [text("Hel"), text("lo"), done("end_turn")],
    ],
    [
      "interleaved tool blocks come out as each one stops",
      [
        start(1, { type: "tool_use", id: "t1", name: "list_items" }),
        start(2, { type: "tool_use", id: "t2", name: "sizes" }),
        delta(2, { type: "input_json_delta", partial_json: '{"path"' }),
        delta(1, { type: "input_json_delta", partial_json: '{"screen":' }),
        delta(2, { type: "input_json_delta", partial_json: ':"~"}' }),
        delta(1, { type: "input_json_delta", partial_json: '"clean"}' }),
        stop(2),
        stop(1),
        start(3, { type: "tool_use", id: "t3", name: "cut" }),
        delta(3, { type: "input_json_delta", partial_json: '{"half' }),
        stop(3),
        start(4, { type: "tool_use", name: "nameless-id" }),
        stop(4),
        stop(9),
        stopReason("tool_use"),
        messageStop,
      ],
      [
        { type: "tool_call", id: "t2", name: "sizes", input: { path: "~" } },
        { type: "tool_call", id: "t1", name: "list_items", input: { screen: "clean" } },
        { type: "tool_call", id: "t3", name: "cut", input: {} },
        done("tool_use"),
      ],
    ],
    [
      "an overload event mid-stream ends the answer with its own error",
      [
        start(0, { type: "text" }),
        delta(0, { type: "text_delta", text: "a" }),
        ev({ type: "error", error: { type: "overloaded_error", message: "Overloaded" } }),
        delta(0, { type: "text_delta", text: "b" }),
        ev({ type: "error", error: { type: "api_error", message: "Internal" } }),
        messageStop,
      ],
      [text("a"), error("PROVIDER_BUSY")],
    ],
    // Error events classified by message, then type.
    ["an error event with a message", [ev({ type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } }), messageStop], [error("UNAUTHORIZED")]],
    ["an error event with a type only", [ev({ type: "error", error: { type: "rate_limit_error" } }), messageStop], [error("RATE_LIMIT")]],
    ["an error event with neither", [ev({ type: "error" }), messageStop], [error("PROVIDER_ERROR")]],
    // An error's text is read as on OpenRouter, whatever form it comes in.
    ["an error event whose error is text", [ev({ type: "error", error: "Overloaded" }), start(0, { type: "text" }), delta(0, { type: "text_delta", text: "never" })], [error("PROVIDER_BUSY")]],
    [
      "an error event whose data has no type",
      [{ send: 'event: error\ndata: {"error":{"type":"overloaded_error","message":"Overloaded"}}\n\n' }, start(0, { type: "text" }), delta(0, { type: "text_delta", text: "never" }), messageStop],
      [error("PROVIDER_BUSY")],
    ],
    ["an error event whose data has no type and a text error", [{ send: 'event: error\ndata: {"error":"Rate limit reached"}\n\n' }, messageStop], [error("RATE_LIMIT")]],
    ["an error event whose data is plain text", [{ send: "event: error\ndata: Overloaded\n\n" }, start(0, { type: "text" }), delta(0, { type: "text_delta", text: "never" })], [error("PROVIDER_BUSY")]],
    [
      "an error event named across chunks, its data a message alone",
      [{ send: "event: err" }, { send: 'or\r\ndata: {"message":"Rate limit reached"}\r\n\r\n' }, start(0, { type: "text" }), delta(0, { type: "text_delta", text: "never" })],
      [error("RATE_LIMIT")],
    ],
    [
      "block indexes given as text are those indexes",
      [
        ev({ type: "content_block_start", index: "1", content_block: { type: "tool_use", id: "t1", name: "list_items" } }),
        ev({ type: "content_block_start", index: "2", content_block: { type: "tool_use", id: "t2", name: "sizes" } }),
        ev({ type: "content_block_delta", index: "2", delta: { type: "input_json_delta", partial_json: '{"p":2}' } }),
        ev({ type: "content_block_delta", index: "1", delta: { type: "input_json_delta", partial_json: '{"p":1}' } }),
        ev({ type: "content_block_stop", index: "2" }),
        ev({ type: "content_block_stop", index: "1" }),
        messageStop,
      ],
      [{ type: "tool_call", id: "t2", name: "sizes", input: { p: 2 } }, { type: "tool_call", id: "t1", name: "list_items", input: { p: 1 } }, done("end_turn")],
    ],
    ...[-1, "-1", "1e0", 1.5, 2 ** 53].map((bad): [string, Step[], ChatEvent[]] => [
      `a block index of ${JSON.stringify(bad)} is refused`,
      [
        start(0, { type: "tool_use", id: "t0", name: "list_items" }),
        ev({ type: "content_block_start", index: bad, content_block: { type: "tool_use", id: "t1", name: "select_items" } }),
        ev({ type: "content_block_delta", index: bad, delta: { type: "input_json_delta", partial_json: "{}" } }),
        ev({ type: "content_block_stop", index: bad }),
        stop(0),
        messageStop,
      ],
      [error("PROVIDER_ERROR")],
    ]),
    [
      "a stop reason ends the answer, whatever follows it",
      [start(0, { type: "text" }), delta(0, { type: "text_delta", text: "a" }), stopReason("max_tokens"), delta(0, { type: "text_delta", text: "never" }), messageStop],
      [text("a"), done("max_tokens")],
    ],
    [
      "no message_stop: done carries the last stop reason",
      [start(0, { type: "text" }), delta(0, { type: "text_delta", text: "a" }), stopReason("max_tokens")],
      [text("a"), done("max_tokens")],
    ],
    ["a second message_stop adds nothing", [messageStop, messageStop], [done("end_turn")]],
    [
      "events whose lines end in CR alone",
      [
        { send: 'event: content_block_start\rdata: {"type":"content_block_start","index":0,"content_block":{"type":"text"}}\r\r' },
        { send: 'event: content_block_delta\rdata: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"ok"}}\r\r' },
        { send: 'event: message_stop\rdata: {"type":"message_stop"}\r\r' },
      ],
      [text("ok"), done("end_turn")],
    ],
    [
      "unparsable lines and unknown types are skipped",
      [{ send: "event: x\ndata: {oops\n\ndata: [1]\n\n" }, ev({ type: "surprise" }), start(0, { type: "text" }), delta(0, { type: "text_delta", text: "ok" })],
      [text("ok"), done()],
    ],
    ["a last line without a newline is not read", [start(0, {}), { send: 'data: {"type":"message_stop"}' }], [done()]],
    ["an empty body ends with a bare done", [], [done()]],
  ])("%s", async (_name, steps, want) => {
    const { events, logged } = await play("anthropic", 200, steps);
    expect(events).toEqual(want);
    expect(logged?.path).toBe("/v1/messages");
  });

  it("sends its headers and body; an unknown effort goes out as medium", async () => {
    const key = stand.script({ steps: [messageStop] });
    await collect(client("anthropic", key).chat(ask({ model: "claude-haiku-5-5", effort: "turbo" })));
    const logged = stand.requests.at(-1)!;
    expect(logged.headers).toMatchObject({
      "x-api-key": key,
      "anthropic-version": "2023-06-01",
      "anthropic-dangerous-direct-browser-access": "true",
      "content-type": "application/json",
    });
    expect(logged.headers.authorization).toBeUndefined();
    expect(logged.body).toEqual({
      model: "claude-haiku-5-5",
      max_tokens: 4096,
      stream: true,
      system: "sys",
      messages: [{ role: "user", content: "hi" }],
      output_config: { effort: "medium" },
    });
  });
});

describe.each<Provider>(["openrouter", "anthropic"])("%s client failures", (provider) => {
  it.each([
    [400, "HTTP_400", "PROVIDER_ERROR"],
    [401, "UNAUTHORIZED", "UNAUTHORIZED"],
    [403, "UNAUTHORIZED", "UNAUTHORIZED"],
    [404, "HTTP_404", "PROVIDER_ERROR"],
    [408, "TIMEOUT", "TIMEOUT"],
    [429, "RATE_LIMIT", "RATE_LIMIT"],
    [500, "PROVIDER_BUSY", "PROVIDER_BUSY"],
    [502, "PROVIDER_BUSY", "PROVIDER_BUSY"],
    [503, "PROVIDER_BUSY", "PROVIDER_BUSY"],
    [504, "TIMEOUT", "TIMEOUT"],
    [524, "TIMEOUT", "TIMEOUT"],
    [529, "PROVIDER_BUSY", "PROVIDER_BUSY"],
    [204, "EMPTY_BODY", "PROVIDER_ERROR"],
  ])("status %i yields %s (shown as %s)", async (status, code, _shown) => {
    // The error bodies keep coming: the client must not wait for them, nor leave them open.
    const { events, logged } = await play(provider, status, status === 204 ? [] : [{ trickle: sse({ error: "x" }), everyMs: 30 }]);
    expect(events).toEqual([error(code)]);
    if (status !== 204) expect(await logged!.ended).toBe("client");
  });

  it("ends with TIMEOUT when the headers are slow", async () => {
    const began = Date.now();
    const { events, logged } = await play(provider, 200, [content("late")], 4000, TIGHT);
    expect(events).toEqual([error("TIMEOUT")]);
    expect(Date.now() - began).toBeLessThan(3000);
    expect(await logged!.ended).toBe("client");
  });

  it("ends with TIMEOUT when data flows but no first token comes", async () => {
    const idle = provider === "anthropic" ? [messageStart, { trickle: sse({ type: "ping" }, "ping"), everyMs: 40 }] : [{ trickle: sse({ choices: [{ delta: { role: "assistant" } }] }), everyMs: 40 }];
    const { events, logged } = await play(provider, 200, idle, undefined, TIGHT);
    expect(events).toEqual([error("TIMEOUT")]);
    expect(await logged!.ended).toBe("client");
  });

  it("cuts an endless trickle of text at the total limit", async () => {
    const piece = provider === "anthropic" ? [start(0, { type: "text" }), { trickle: sse({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "." } }), everyMs: 50 }] : [{ trickle: sse({ choices: [{ delta: { content: "." } }] }), everyMs: 50 }];
    const began = Date.now();
    const { events, logged } = await play(provider, 200, piece, undefined, TIGHT);
    const elapsed = Date.now() - began;
    expect(events.length).toBeGreaterThan(3);
    expect(events.slice(0, -1).every((e) => e.type === "text_delta")).toBe(true);
    expect(events.at(-1)).toEqual(error("TIMEOUT"));
    expect(elapsed).toBeGreaterThanOrEqual(TIGHT.totalMs - 50);
    expect(elapsed).toBeLessThan(TIGHT.totalMs + 3000);
    expect(await logged!.ended).toBe("client");
  });

  // After the first token, only answer text and tool calls keep a stream alive: one that
  // stalls, or keeps sending what carries neither, ends at the idle limit, long before the total.
  const IDLE: StreamTimeouts = { connectMs: 2000, firstTokenMs: 2000, idleMs: 300, totalMs: 6000 };
  const firstText = provider === "anthropic" ? [start(0, { type: "text" }), delta(0, { type: "text_delta", text: "a" })] : [content("a")];
  const emptyDelta = provider === "anthropic" ? sse({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "" } }) : sse({ choices: [{ delta: { content: "" } }] });
  const ping = provider === "anthropic" ? sse({ type: "ping" }, "ping") : sse({ choices: [{ delta: { role: "assistant" } }] });
  it.each<[string, Step[]]>([
    ["a stall", [{ hang: true }]],
    ["keep-alive comments", [{ trickle: ": keep-alive\n\n", everyMs: 40 }]],
    ["empty deltas", [{ trickle: emptyDelta, everyMs: 40 }]],
    ["pings", [{ trickle: ping, everyMs: 40 }]],
    ["a line dripping a byte at a time", [{ send: "data: {" }, { trickle: " ", everyMs: 40 }]],
    ["a newline at a time", [{ trickle: "\n", everyMs: 40 }]],
  ])("ends with TIMEOUT at the idle limit after the first token: %s", async (_name, after) => {
    const began = Date.now();
    const { events, logged } = await play(provider, 200, [...firstText, ...after], undefined, IDLE);
    expect(events).toEqual([text("a"), error("TIMEOUT")]);
    expect(Date.now() - began).toBeLessThan(IDLE.totalMs - 1000);
    expect(await logged!.ended).toBe("client");
  });

  it("keeps a stream whose text keeps coming past the idle limit", async () => {
    const piece = provider === "anthropic" ? sse({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "." } }) : sse({ choices: [{ delta: { content: "." } }] });
    const steps: Step[] = [...firstText];
    // Pieces far closer together than the idle limit, so a busy machine's pauses do not add
    // up to it; together they last well past it.
    for (let i = 0; i < 40; i++) steps.push({ wait: 50 }, { send: piece });
    steps.push(provider === "anthropic" ? messageStop : DONE);
    const { events } = await play(provider, 200, steps, undefined, { ...IDLE, idleMs: 1500, totalMs: 15_000 });
    expect(events).toEqual([text("a"), ...Array.from({ length: 40 }, () => text(".")), done("end_turn")]);
  });

  it("ends with done abort when the caller aborts mid-stream, and closes the connection", async () => {
    const key = stand.script({
      steps: [
        ...(provider === "anthropic" ? [start(0, { type: "text" }), delta(0, { type: "text_delta", text: "x" })] : [content("x")]),
        { hang: true },
      ],
    });
    const caller = new AbortController();
    const events: ChatEvent[] = [];
    for await (const event of client(provider, key).chat(ask({ signal: caller.signal }))) {
      events.push(event);
      if (events.length === 1) setTimeout(() => caller.abort(), 20);
    }
    expect(events).toEqual([text("x"), done("abort")]);
    expect(await stand.requests.at(-1)!.ended).toBe("client");
  });

  it("ends with done abort without a request when the caller aborted before", async () => {
    const before = stand.requests.length;
    const caller = new AbortController();
    caller.abort();
    const events = await collect(client(provider, stand.script({ steps: [] })).chat(ask({ signal: caller.signal })));
    expect(events).toEqual([done("abort")]);
    expect(stand.requests.length).toBe(before);
  });

  // A keychain prompt waits on the user: the time it takes is no part of the provider's limits,
  // and Stop ends the wait at once, before any request.
  it("starts its limits once the key is in hand, and Stop ends the key read", async () => {
    const key = stand.script({ steps: [...(provider === "anthropic" ? [start(0, { type: "text" }), delta(0, { type: "text_delta", text: "ok" }), messageStop] : [content("ok"), DONE])] });
    const slowKey = () => new Promise<string>((resolve) => setTimeout(() => resolve(key), TIGHT.connectMs * 3));
    const options = { keySource: slowKey, baseUrl: () => stand.origin, timeouts: TIGHT };
    const c = provider === "anthropic" ? new AnthropicClient(options) : new OpenRouterClient(options);
    expect(await collect(c.chat(ask()))).toEqual([text("ok"), done("end_turn")]);

    const before = stand.requests.length;
    const caller = new AbortController();
    let asked!: () => void;
    const keyAsked = new Promise<void>((resolve) => (asked = resolve));
    const never = { keySource: () => (asked(), new Promise<string>(() => {})), baseUrl: () => stand.origin };
    const stopped = provider === "anthropic" ? new AnthropicClient(never) : new OpenRouterClient(never);
    const events = collect(stopped.chat(ask({ signal: caller.signal })));
    await keyAsked;
    caller.abort();
    expect(await events).toEqual([done("abort")]);
    expect(stand.requests.length).toBe(before);
  });

  it.each([
    ["no key", async () => null, "NO_API_KEY"],
    ["an empty key", async () => "", "NO_API_KEY"],
    ["a failing key lookup", () => Promise.reject("IPC bridge unavailable"), "NETWORK"],
  ])("%s yields %s without a request", async (_name, keySource, code) => {
    const before = stand.requests.length;
    const c = provider === "anthropic" ? new AnthropicClient({ keySource, baseUrl: () => stand.origin }) : new OpenRouterClient({ keySource, baseUrl: () => stand.origin });
    expect(await collect(c.chat(ask()))).toEqual([error(code)]);
    expect(stand.requests.length).toBe(before);
  });

  it.each([301, 302, 303, 307, 308])("never follows a %i redirect to another host", async (status) => {
    const elsewhere = await startStandInProviders();
    try {
      const path = provider === "anthropic" ? "/v1/messages" : "/api/v1/chat/completions";
      elsewhere.script({ steps: [content("elsewhere")] });
      const key = stand.script({ status, location: `${elsewhere.origin}${path}`, steps: [] });
      const events = await collect(client(provider, key).chat(ask()));
      expect(events).toEqual([error("PROVIDER_ERROR")]);
      expect(elsewhere.requests).toEqual([]);
    } finally {
      await elsewhere.close();
    }
  });

  it("asks the browser not to follow redirects", async () => {
    let init: RequestInit | undefined;
    const fetch = (async (_url: RequestInfo | URL, given?: RequestInit) => {
      init = given;
      return new Response(null, { status: 204 });
    }) as typeof globalThis.fetch;
    const options = { keySource: async () => "k", baseUrl: () => stand.origin, fetch };
    const c = provider === "anthropic" ? new AnthropicClient(options) : new OpenRouterClient(options);
    await collect(c.chat(ask()));
    expect(init?.redirect).toBe("manual");
  });

  it("yields NETWORK when nothing listens", async () => {
    const gone = await startStandInProviders();
    await gone.close();
    const c = provider === "anthropic" ? new AnthropicClient({ keySource: async () => "k", baseUrl: () => gone.origin }) : new OpenRouterClient({ keySource: async () => "k", baseUrl: () => gone.origin });
    expect(await collect(c.chat(ask()))).toEqual([error("NETWORK")]);
  });

  it("reads the key afresh for every request", async () => {
    const first = stand.script({ steps: [] });
    const second = stand.script({ steps: [] });
    const keys = [first, second];
    const c = provider === "anthropic" ? new AnthropicClient({ keySource: async () => keys.shift()!, baseUrl: () => stand.origin }) : new OpenRouterClient({ keySource: async () => keys.shift()!, baseUrl: () => stand.origin });
    await collect(c.chat(ask()));
    await collect(c.chat(ask()));
    const sent = stand.requests.slice(-2).map((r) => r.headers["x-api-key"] ?? r.headers.authorization);
    expect(sent).toEqual(provider === "anthropic" ? [first, second] : [`Bearer ${first}`, `Bearer ${second}`]);
  });
});

describe("askOnce", () => {
  const prefs = (provider: string, model: string) => ({ provider, model, effort: "low", persistTranscripts: false });

  it("asks the saved provider with its model and answers the whole text trimmed", async () => {
    setProviderOriginForTests("anthropic", stand.origin);
    const key = stand.script({
      steps: [start(0, { type: "text" }), delta(0, { type: "text_delta", text: "  \n It is a cache." }), delta(0, { type: "text_delta", text: " \n" }), messageStop],
    });
    vi.spyOn(api, "getAssistantPrefs").mockResolvedValue(prefs("anthropic", "claude-sonnet-5-5"));
    const keyGet = vi.spyOn(api, "assistantKeyGet").mockResolvedValue(key);
    expect(await askOnce("What is it?", "Be brief.")).toBe("It is a cache.");
    expect(keyGet).toHaveBeenCalledWith("anthropic");
    expect(stand.requests.at(-1)!.body).toMatchObject({
      model: "claude-sonnet-5-5",
      max_tokens: 2048,
      system: "Be brief.",
      messages: [{ role: "user", content: "What is it?" }],
    });
    expect(stand.requests.at(-1)!.body).not.toHaveProperty("tools");
  });

  it("asks nothing when the preferences cannot be read: their failure is the answer", async () => {
    setProviderOriginForTests("openrouter", stand.origin);
    const failure = { code: "io", message: "x", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } };
    vi.spyOn(api, "getAssistantPrefs").mockRejectedValue(failure);
    const keyGet = vi.spyOn(api, "assistantKeyGet").mockResolvedValue(stand.script({ steps: [content("fine"), DONE] }));
    const asked = stand.requests.length;
    // Said as the preferences not read (not as a problem of the AI), the failure kept as its cause.
    await expect(askOnce("q", "s")).rejects.toMatchObject({ message: "PREFS_NOT_READ", cause: failure });
    expect(keyGet).not.toHaveBeenCalled();
    expect(stand.requests.length).toBe(asked);
  });

  it("normalises stored preferences before asking", async () => {
    setProviderOriginForTests("openrouter", stand.origin);
    vi.spyOn(api, "getAssistantPrefs").mockResolvedValue(prefs("openai", "gpt"));
    vi.spyOn(api, "assistantKeyGet").mockResolvedValue(stand.script({ steps: [DONE] }));
    expect(await askOnce("q", "s")).toBe("");
    expect(stand.requests.at(-1)!.body).toMatchObject({ model: "deepseek/deepseek-chat" });
  });

  it("throws the first error's code and closes the stream it leaves", async () => {
    setProviderOriginForTests("anthropic", stand.origin);
    const key = stand.script({
      steps: [
        start(0, { type: "text" }),
        ev({ type: "error", error: { type: "overloaded_error" } }),
        { trickle: sse({ type: "ping" }, "ping"), everyMs: 30 },
      ],
    });
    vi.spyOn(api, "getAssistantPrefs").mockResolvedValue(prefs("anthropic", "claude-haiku-5-5"));
    vi.spyOn(api, "assistantKeyGet").mockResolvedValue(key);
    await expect(askOnce("q", "s")).rejects.toThrow("PROVIDER_BUSY");
    expect(await stand.requests.at(-1)!.ended).toBe("client");
  });

  it("throws NO_API_KEY when no key is stored", async () => {
    vi.spyOn(api, "getAssistantPrefs").mockResolvedValue(prefs("openrouter", "deepseek/deepseek-chat"));
    vi.spyOn(api, "assistantKeyGet").mockResolvedValue(null);
    await expect(askOnce("q", "s")).rejects.toThrow("NO_API_KEY");
  });
});
