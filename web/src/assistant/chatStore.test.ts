import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { setLocale } from "../i18n";
import { anthropicMessages } from "./anthropic";
import { openRouterBody } from "./openrouter";
import type { ChatEvent, ChatRequest, ChatTurn } from "./types";

// The provider: each request plays the next scripted turn (the last one repeats).
const requests: ChatRequest[] = [];
let turns: ChatEvent[][] = [];
// Runs as each request starts (a user who stops the send, say); the request goes on once
// what it answers is settled.
let onRequest: (() => void | Promise<void>) | null = null;
vi.mock("./clients", () => ({
  getAssistantClient: () => ({
    id: "openrouter",
    listModels: () => [],
    async *chat(request: ChatRequest) {
      requests.push(structuredClone({ ...request, signal: undefined }));
      await onRequest?.();
      const turn = turns[Math.min(requests.length - 1, turns.length - 1)] ?? [];
      for (const event of turn) yield event;
    },
  }),
}));

const {
  boundedJson,
  createChatStore,
  maxRequestToolChars,
  maxToolCallsPerReply,
  maxToolResultChars,
  maxToolRounds,
  requestConversation,
  toolResultText,
  TRANSCRIPT_KEY,
  newMessageId,
} = await import("./chatStore");
const { redactApiKeys } = await import("./redact");
const { executeAssistantTool } = await import("./toolExecutor");

const prefs = (persistTranscripts = false) => ({ provider: "openrouter", model: "deepseek/deepseek-chat", effort: "high", persistTranscripts });
const toolTurn = (id: string): ChatEvent[] => [
  { type: "tool_call", id, name: "get_whitelist", input: {} },
  { type: "done", stopReason: "tool_calls" },
];

beforeEach(() => {
  setLocale("en");
  requests.length = 0;
  turns = [];
  onRequest = null;
  vi.spyOn(api, "assistantKeyStatus").mockResolvedValue(true);
  vi.spyOn(api, "getAssistantPrefs").mockResolvedValue(prefs());
});
afterEach(() => setLocale("pt-BR"));

describe("redactApiKeys", () => {
  it.each([
    ["key sk-or-v1-abc_DEF-123 end", "key [REDACTED_API_KEY] end"],
    ["sk-or-xyz and sk-ant-api03-Q_q-9", "[REDACTED_API_KEY] and [REDACTED_API_KEY]"],
    ['{"k":"sk-ant-a","k2":"sk-ant-b"}', '{"k":"[REDACTED_API_KEY]","k2":"[REDACTED_API_KEY]"}'],
    ["sk-or-v1-", "[REDACTED_API_KEY]"],
    ["sk-or- alone and sk-ant-", "sk-or- alone and sk-ant-"],
    // any substring counts, even inside a word
    ["task-or-thing", "ta[REDACTED_API_KEY]"],
  ])("%j", (text, redacted) => {
    expect(redactApiKeys(text)).toBe(redacted);
  });
});

describe("chat store", () => {
  it("ignores blank sends without asking anything, and stops without a key", async () => {
    const store = createChatStore();
    await store.getState().send("   ");
    expect(api.assistantKeyStatus).not.toHaveBeenCalled();
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(false);
    await store.getState().send("hello");
    expect(store.getState()).toMatchObject({ error: "NO_API_KEY", messages: [], hasKey: false });
    expect(requests).toHaveLength(0);
  });

  it.each([
    ["en", "Read/write error: the system refused"],
    ["pt-BR", "Erro de leitura/gravação: o sistema recusou"],
  ] as const)("sends nothing when the preferences cannot be read, and says why (%s)", async (locale, said) => {
    setLocale(locale);
    vi.mocked(api.getAssistantPrefs).mockRejectedValueOnce({ code: "io", message: "x", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } });
    turns = [[{ type: "text_delta", text: "Hi" }, { type: "done", stopReason: "end_turn" }]];
    const store = createChatStore();
    await store.getState().send("hello");
    expect(requests).toHaveLength(0);
    expect(store.getState()).toMatchObject({ streaming: false, error: said });
  });

  it("streams a final answer with the screen's system text and the preferences", async () => {
    turns = [[{ type: "text_delta", text: "Hel" }, { type: "text_delta", text: "lo" }, { type: "done", stopReason: "end_turn" }]];
    const store = createChatStore();
    store.getState().setScreen("large");
    await store.getState().send("  hi  ");
    const s = store.getState();
    expect(s.messages.map((m) => [m.role, m.content])).toEqual([["user", "hi"], ["assistant", "Hello"]]);
    expect(s).toMatchObject({ streaming: false, streamingText: "", error: null, abortController: null });
    expect(requests[0]).toMatchObject({ model: "deepseek/deepseek-chat", effort: "high", messages: [{ role: "user", content: "hi" }] });
    expect(requests[0].system).toContain("Current screen: large\nUI locale: en\nTotals: itemCount=0 bytes=0");
    expect(localStorage.getItem(TRANSCRIPT_KEY)).toBeNull();
  });

  it("ends after eight tool rounds with every result kept", async () => {
    turns = [toolTurn("t")];
    const executeTool = vi.fn(async () => ({ ok: true, data: 1 }));
    const store = createChatStore();
    await store.getState().send("loop", { executeTool });
    expect(requests).toHaveLength(maxToolRounds);
    expect(executeTool).toHaveBeenCalledTimes(8);
    const s = store.getState();
    expect(s.error).toBe("MAX_TOOL_ROUNDS");
    expect(s.streaming).toBe(false);
    expect(s.messages.filter((m) => m.role === "tool")).toHaveLength(8);
  });

  it("redacts keys from tool results, reports failing tools and replays earlier calls", async () => {
    turns = [
      [
        { type: "text_delta", text: "Looking." },
        { type: "tool_call", id: "a", name: "get_whitelist", input: {} },
        { type: "tool_call", id: "b", name: "scan_caches", input: { x: 1 } },
        { type: "done" },
      ],
      [{ type: "text_delta", text: "Done." }, { type: "done" }],
      [{ type: "text_delta", text: "Again." }, { type: "done" }],
    ];
    const executeTool = vi.fn(async (name: string) => {
      if (name === "scan_caches") throw new Error("scan failed");
      return { ok: true, data: { note: "token sk-or-v1-SECRET" } };
    });
    const store = createChatStore();
    await store.getState().send("check", { executeTool });
    const s = store.getState();
    expect(s.toolTrace).toEqual([
      { id: "a", name: "get_whitelist", status: "done" },
      { id: "b", name: "scan_caches", status: "error", error: "scan failed" },
    ]);
    const tools = s.messages.filter((m) => m.role === "tool");
    expect(tools.map((m) => m.content)).toEqual([
      '{"ok":true,"data":{"note":"token [REDACTED_API_KEY]"}}',
      '{"ok":false,"error":"scan failed"}',
    ]);
    expect(JSON.stringify(requests[1])).not.toContain("SECRET");
    expect(s.messages.map((m) => m.role)).toEqual(["user", "assistant", "tool", "tool", "assistant"]);

    await store.getState().send("and now?", { executeTool });
    const replay = requests[2].messages;
    expect(replay.map((t) => t.role)).toEqual(["user", "assistant", "assistant", "tool", "tool", "assistant", "user"]);
    expect(replay[2]).toEqual({
      role: "assistant",
      content: null,
      tool_calls: [
        { id: "a", name: "get_whitelist", input: {} },
        { id: "b", name: "scan_caches", input: { x: 1 } },
      ],
    });
    expect(replay[3]).toMatchObject({ role: "tool", tool_call_id: "a", name: "get_whitelist" });
  });

  it.each([
    ["en", "The AI asked for 10000 tool calls in one reply; only the first 32 were run and the rest were refused."],
    ["pt-BR", "A IA pediu 10000 chamadas de ferramenta numa só resposta; só as 32 primeiras foram feitas e as demais foram recusadas."],
  ] as const)("runs the first calls of a reply of 10,000, refuses the rest and answers (%s)", async (locale, said) => {
    setLocale(locale);
    const calls: ChatEvent[] = Array.from({ length: 10_000 }, (_, i) => ({ type: "tool_call", id: `c${i}`, name: "get_whitelist", input: {} }));
    turns = [[...calls, { type: "done" }], [{ type: "text_delta", text: "Answered." }, { type: "done" }]];
    const executeTool = vi.fn(async () => ({ ok: true, data: 1 }));
    const store = createChatStore();
    await store.getState().send("check all", { executeTool });
    const s = store.getState();
    expect(maxToolCallsPerReply).toBe(32);
    expect(executeTool).toHaveBeenCalledTimes(maxToolCallsPerReply);
    expect(requests).toHaveLength(2);
    const ran = calls.slice(0, maxToolCallsPerReply).map((c) => (c.type === "tool_call" ? c.id : ""));
    expect(requests[1].messages[1]).toMatchObject({ role: "assistant", tool_calls: ran.map((id) => ({ id })) });
    expect(requests[1].messages.slice(2).map((t) => (t.role === "tool" ? t.tool_call_id : t.role))).toEqual(ran);
    expect(s.messages.map((m) => m.role)).toEqual(["user", ...ran.map(() => "tool"), "assistant"]);
    expect(s.messages.at(-1)?.content).toBe("Answered.");
    expect(s.toolTrace.map((e) => [e.id, e.status])).toEqual(ran.map((id) => [id, "done"]));
    expect(s).toMatchObject({ streaming: false, error: said });
  });

  it("says why a send fails when the key cannot be checked, and leaves the conversation as it was", async () => {
    vi.mocked(api.assistantKeyStatus).mockRejectedValueOnce(new Error("bridge gone"));
    const store = createChatStore();
    await expect(store.getState().send("hello")).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ error: "bridge gone", messages: [], streaming: false });
    expect(requests).toHaveLength(0);
  });

  const call = (id: string): ChatEvent => ({ type: "tool_call", id, name: "get_whitelist", input: {} });
  it.each<[string, ChatEvent[][], boolean, { error: string | null; said: string[]; trace?: [string, string, string?][] }]>([
    // A reply that shows nothing is no answer: said so, not kept as a blank message.
    ["an empty reply (an empty or wholly malformed body)", [[{ type: "done" }]], true, { error: "PROVIDER_ERROR", said: [] }],
    ["a reply of a Hangul filler", [[{ type: "text_delta", text: "\u3164" }, { type: "done", stopReason: "end_turn" }]], true, { error: "PROVIDER_ERROR", said: [] }],
    ["a reply of white space and format characters", [[{ type: "text_delta", text: " \n\u200b\u202e" }, { type: "done" }]], true, { error: "PROVIDER_ERROR", said: [] }],
    ["tool calls with no tool runner", [[call("a"), { type: "done" }]], false, { error: "PROVIDER_ERROR", said: [], trace: [["a", "error", "not_run"]] }],
    // Direction controls would make the text read in another order: they are dropped.
    ["direction controls in the text", [[{ type: "text_delta", text: "Keep \u202eexe.txt\u202c and \u2067x\u2069." }, { type: "done" }]], true, { error: null, said: ["Keep exe.txt and x."] }],
    // Calls that never ran do not stay "running".
    ["tool calls cut short by a time-out", [[call("a"), call("b"), { type: "error", message: "TIMEOUT" }]], true, {
      error: "TIMEOUT",
      said: [],
      trace: [["a", "error", "TIMEOUT"], ["b", "error", "TIMEOUT"]],
    }],
  ])("%s", async (_name, script, withTools, want) => {
    turns = script;
    const store = createChatStore();
    await store.getState().send("x", withTools ? { executeTool: async () => ({ ok: true }) } : {});
    const s = store.getState();
    expect(s).toMatchObject({ error: want.error, streaming: false, streamingText: "" });
    expect(s.messages.filter((m) => m.role === "assistant").map((m) => m.content)).toEqual(want.said);
    expect(s.toolTrace.map((e) => [e.id, e.status, e.error].filter((v) => v !== undefined))).toEqual(want.trace ?? []);
  });

  it("ends quietly when the user stops a send before anything came", async () => {
    turns = [[{ type: "done", stopReason: "abort" }]];
    const store = createChatStore();
    onRequest = () => store.getState().abort();
    await store.getState().send("x");
    expect(store.getState()).toMatchObject({ error: null, streaming: false });
    expect(store.getState().messages.map((m) => m.role)).toEqual(["user"]);
  });

  it("keeps the provider's error and drops the partial text", async () => {
    turns = [[{ type: "text_delta", text: "partial" }, { type: "error", message: "RATE_LIMIT" }, { type: "done" }]];
    const store = createChatStore();
    await store.getState().send("x");
    expect(store.getState()).toMatchObject({ error: "RATE_LIMIT", streaming: false, streamingText: "" });
    expect(store.getState().messages.map((m) => m.role)).toEqual(["user"]);
  });

  it("writes the redacted transcript only when the preferences ask for it", async () => {
    turns = [[{ type: "text_delta", text: "ok" }, { type: "done" }]];
    const store = createChatStore();
    await store.getState().send("first sk-ant-api03-abc");
    expect(localStorage.getItem(TRANSCRIPT_KEY)).toBeNull();
    vi.mocked(api.getAssistantPrefs).mockResolvedValue(prefs(true));
    await store.getState().send("second");
    const saved = JSON.parse(localStorage.getItem(TRANSCRIPT_KEY) ?? "[]");
    expect(saved.map((e: { role: string; content: string }) => [e.role, e.content])).toEqual([
      ["user", "first [REDACTED_API_KEY]"],
      ["assistant", "ok"],
      ["user", "second"],
      ["assistant", "ok"],
    ]);
    expect(typeof saved[0].at).toBe("number");
    store.getState().reset();
    expect(store.getState().messages).toEqual([]);
    expect(localStorage.getItem(TRANSCRIPT_KEY)).not.toBeNull();
  });

  it("explains a cache folder from the local tool without a provider", async () => {
    const store = createChatStore();
    const text = await store.getState().explainItem(
      { path: "/Users/ana/Library/Caches" },
      { executeTool: (name, input) => executeAssistantTool(name, input, { screen: "disk", locale: "en" }) },
    );
    expect(text).toBe(
      "Caches that apps rebuild on their own.\nRisk: usually_ok\nOften safe to clean if you recognize it as cache/temp; still confirm in the UI.",
    );
    expect(requests).toHaveLength(0);
  });

  // Asked of the model, the explanation is this send's answer or nothing: never an earlier one.
  it.each<[string, ChatEvent[], boolean, string]>([
    ["the answer comes", [{ type: "text_delta", text: "A cache." }, { type: "done" }], true, "A cache."],
    ["the provider fails", [{ type: "error", message: "RATE_LIMIT" }], true, ""],
    ["the reply shows nothing", [{ type: "done" }], true, ""],
    ["there is no key", [{ type: "text_delta", text: "never" }, { type: "done" }], false, ""],
  ])("explains an item from the model: %s", async (_name, turn, hasKey, said) => {
    turns = [[{ type: "text_delta", text: "An earlier answer." }, { type: "done" }], turn];
    const store = createChatStore();
    await store.getState().send("first");
    vi.mocked(api.assistantKeyStatus).mockResolvedValue(hasKey);
    const text = await store.getState().explainItem({ path: "/Users/ana/Library/Caches/x" }, { executeTool: async () => ({ ok: false, error: "x" }) });
    expect(text).toBe(said);
  });

  it("a send that ends after another began leaves the other's state alone: Stop still stops it", async () => {
    const gate = () => {
      let resolve = () => {};
      const promise = new Promise<void>((settle) => (resolve = settle));
      return { promise, resolve };
    };
    const gates = [gate(), gate()];
    onRequest = () => gates[requests.length - 1].promise;
    turns = [
      [{ type: "text_delta", text: "late" }, { type: "done" }],
      [{ type: "text_delta", text: "Second." }, { type: "done" }],
    ];
    const store = createChatStore();
    const first = store.getState().send("first");
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    store.getState().abort();
    const second = store.getState().send("second");
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    const controller = store.getState().abortController;
    expect(controller).not.toBeNull();
    gates[0].resolve();
    await first;
    expect(store.getState()).toMatchObject({ streaming: true, abortController: controller, error: null });
    expect(store.getState().messages.map((m) => m.content)).toEqual(["first", "second"]);
    store.getState().abort();
    expect(controller!.signal.aborted).toBe(true);
    gates[1].resolve();
    await second;
    expect(store.getState()).toMatchObject({ streaming: false, abortController: null });
  });

  // A tool's result is cut past its bound, in words the model reads, and the request keeps
  // the newest results whole within its own bound: 32 results of 200 KB never go whole.
  it("bounds each tool result and the results a request carries", async () => {
    const calls: ChatEvent[] = Array.from({ length: 32 }, (_, i) => ({ type: "tool_call", id: `c${i}`, name: "get_whitelist", input: {} }));
    turns = [[...calls, { type: "done" }], [{ type: "text_delta", text: "Answered." }, { type: "done" }]];
    const store = createChatStore();
    await store.getState().send("check all", { executeTool: async () => ({ ok: true, data: "x".repeat(200_000) }) });
    await store.getState().send("and again");
    expect(requests).toHaveLength(3);
    for (const request of requests.slice(1)) {
      const results = request.messages.filter((t) => t.role === "tool").map((t) => t.content ?? "");
      expect(results).toHaveLength(32);
      const whole = results.filter((text) => text.includes("characters long and only its first"));
      const leftOut = results.filter((text) => text.startsWith("[Left out"));
      expect(whole.length + leftOut.length).toBe(32);
      expect(whole.length).toBeGreaterThan(0);
      expect(leftOut.length).toBeGreaterThan(0);
      // The newest are the ones kept.
      expect(results.slice(-whole.length)).toEqual(whole);
      for (const text of whole) expect(text.length).toBeLessThan(maxToolResultChars + 200);
      // The notes count too.
      expect(results.join("").length).toBeLessThanOrEqual(maxRequestToolChars);
    }
  });

  // Any number of results, one call a reply or many: the request's tool text, notes included,
  // stays within its bound, and a call never goes without its result. 200 results hold more
  // notes than 10 whole ones leave room for once they no longer fit; one reply of 11 results
  // of the longest size has no room for its 11th result's note beside 10 whole ones.
  it.each([
    [10, 1],
    [200, 1],
    [3000, 1],
    [1, 10],
    [1, 11],
    [2, 11],
    [40, 11],
  ])("a request carries at most its bound of tool text: %i replies of %i calls", (replies, calls) => {
    const result = "r".repeat(maxToolResultChars);
    const turns: ChatTurn[] = [{ role: "user", content: "go" }];
    let newest: string[] = [];
    for (let r = 0; r < replies; r++) {
      newest = Array.from({ length: calls }, (_, i) => `c${r}-${i}`);
      turns.push({ role: "assistant", content: null, tool_calls: newest.map((id) => ({ id, name: "get_whitelist", input: {} })) });
      for (const id of newest) turns.push({ role: "tool", tool_call_id: id, content: result, name: "get_whitelist" });
    }
    turns.push({ role: "user", content: "and?" });
    const sent = requestConversation(turns);
    const tools = sent.filter((t) => t.role === "tool");
    const toolText = tools.map((t) => t.content).join("");
    expect(toolText.length).toBeLessThanOrEqual(maxRequestToolChars);
    expect(sent[0]).toEqual(turns[0]);
    expect(sent.at(-1)).toEqual(turns.at(-1));
    // The newest reply goes with every one of its results: the newest of them whole, and as
    // many as fit; any left out is a note, and even the newest of those would not fit whole.
    expect(tools.slice(-calls).map((t) => t.tool_call_id)).toEqual(newest);
    let whole = 0;
    while (whole < tools.length && tools[tools.length - 1 - whole].content === result) whole += 1;
    expect(whole).toBeGreaterThan(0);
    const newestLeftOut = tools.at(-whole - 1);
    if (newestLeftOut) {
      expect(newestLeftOut.content).toMatch(/^\[Left out to keep the request small: an earlier result of this tool \(16000 characters\)/);
      expect(toolText.length - newestLeftOut.content.length + result.length).toBeGreaterThan(maxRequestToolChars);
    }
    // Each provider's shape pairs every call with its result: OpenRouter's tool messages
    // follow the assistant message that made the calls, Anthropic's tool_result blocks come
    // in the user message right after the tool_use blocks.
    const wire = openRouterBody({ model: "m", effort: "medium", system: "s", messages: sent, tools: [] }).messages as {
      role: string;
      tool_calls?: { id: string }[];
      tool_call_id?: string;
    }[];
    wire.forEach((m, i) => {
      if (m.tool_calls) expect(wire.slice(i + 1, i + 1 + m.tool_calls.length).map((t) => [t.role, t.tool_call_id])).toEqual(m.tool_calls.map((c) => ["tool", c.id]));
      if (m.role === "tool") {
        const caller = wire.slice(0, i).reverse().find((t) => t.role !== "tool");
        expect(caller?.tool_calls?.some((c) => c.id === m.tool_call_id)).toBe(true);
      }
    });
    const blocks = (m: { content: unknown } | undefined, type: string) =>
      Array.isArray(m?.content) ? (m.content as { type: string; id?: string; tool_use_id?: string }[]).filter((b) => b.type === type) : [];
    const messages = anthropicMessages(sent);
    messages.forEach((m, i) => {
      const uses = blocks(m, "tool_use").map((b) => b.id);
      const results = blocks(m, "tool_result").map((b) => b.tool_use_id);
      if (uses.length) expect(blocks(messages[i + 1], "tool_result").map((b) => b.tool_use_id)).toEqual(uses);
      if (results.length) expect(blocks(messages[i - 1], "tool_use").map((b) => b.id)).toEqual(results);
    });
  });

  it.each<[string, unknown]>([
    ["a plain result", { ok: true, data: { items: [{ path: "/a", size: 1, tags: [null, true] }], note: "é\u2028\"" } }],
    ["what JSON leaves out", { ok: false, error: "x", skipped: undefined, fn: () => 1, list: [undefined, () => 1, Number.NaN] }],
    ["a date", { ok: true, data: new Date(0) }],
    ["nothing", undefined],
  ])("writes %s as JSON does", (_name, value) => {
    expect(boundedJson(value, 1000)).toEqual({ text: JSON.stringify(value) ?? "null", whole: true });
  });

  // Cut first, then redacted: a key the cut splits, at any point, shows none of itself.
  it("hides a key the cut splits, wherever it splits it", () => {
    for (const key of ["sk-or-v1-QQQQQQQQQQ", "sk-or-QQQQQQQQQQ", "sk-ant-api03-QQQQQQQQ"]) {
      for (let at = maxToolResultChars - key.length - 2; at <= maxToolResultChars + 2; at++) {
        const text = toolResultText({ data: `${"x".repeat(at - 10)}${key}${"x".repeat(40)}` });
        expect(text.includes("Q"), `${key} at ${at}`).toBe(false);
        expect(text).toContain("[Cut here:");
      }
    }
  });

  // A huge result costs what its first characters cost: the rest is never read.
  it("reads no more of a huge result than it gives", () => {
    let read = 0;
    const items = new Proxy(new Array<string>(5_000_000).fill(""), {
      get(target, name, receiver) {
        if (typeof name === "string" && /^\d+$/.test(name)) read += 1;
        return Reflect.get(target, name, receiver);
      },
    });
    const text = toolResultText({ ok: true, data: items });
    expect(text.length).toBeLessThan(maxToolResultChars + 200);
    expect(read).toBeLessThan(maxToolResultChars);
    expect(toolResultText({ ok: true, data: "y".repeat(20_000_000) })).toMatch(/^\{"ok":true,"data":"y+\n\[Cut here: this tool result is more than 16000 characters long/);
  });

  it("names messages by time and a random tail", () => {
    expect(newMessageId(36 ** 3, 0.5)).toBe("1000-i");
    expect(newMessageId(35, 0.123456789)).toMatch(/^z-[0-9a-z]{1,7}$/);
  });
});
