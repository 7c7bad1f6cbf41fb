// The chat store answering one reply of 10,000 tool calls, through the real provider
// clients and stream reader over a local body, for each provider's wire: the longest
// stretch the page's thread is held without a turn (the longest gap between two ticks of
// a timer that asks for the next turn again and again), against the one-second budget.
// The tools answer at once, as a microtask, so nothing but the store and the stream give
// the page its turns. The second reply is a plain answer. Then one reply of one call whose
// result is 50 MB of text, made before the send: only the store's handling of it counts.
// Prints "name ours reference ratio" (milliseconds, worst of the runs).
//   node web/bench/chat_bench.mjs
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "esbuild";

const CALLS = 10_000;
const BUDGET_MS = 1000;
const RUNS = 3;

const here = import.meta.dirname;
const out = await mkdtemp(join(tmpdir(), "nimbra-chat-bench-"));
const entry = join(out, "chat.mjs");

// The call layer stands in for the host: a key, the preferences, nothing else.
const apiStandIn = `
let provider = "openrouter";
export const setProvider = (p) => { provider = p; };
export const api = {
  assistantKeyStatus: async () => true,
  assistantKeyGet: async () => "bench-key",
  getAssistantPrefs: async () => ({ provider, model: provider === "anthropic" ? "claude-haiku-5-5" : "deepseek/deepseek-chat", effort: "medium", persistTranscripts: false }),
};
export function errorText(value) { return value instanceof Error ? value.message : String(value); }
`;
await build({
  stdin: {
    contents: 'export { createChatStore } from "./chatStore"; export { setProvider } from "../api";',
    resolveDir: resolve(here, "../src/assistant"),
    loader: "ts",
  },
  bundle: true,
  format: "esm",
  platform: "neutral",
  outfile: entry,
  logLevel: "warning",
  define: { "import.meta.env.MODE": '"production"' },
  plugins: [
    {
      name: "api-stand-in",
      setup(b) {
        // Only what the store and the clients ask of the host; the rest is the real layer.
        b.onResolve({ filter: /^\.\.\/api$/ }, (args) =>
          /(chatStore|clients)\.ts$/.test(args.importer) || args.importer === "<stdin>" ? { path: "api", namespace: "stand-in" } : undefined,
        );
        b.onLoad({ filter: /.*/, namespace: "stand-in" }, () => ({ contents: apiStandIn, loader: "js" }));
      },
    },
  ],
});
const { createChatStore, setProvider } = await import(entry);

const sse = (value, event) => `${event ? `event: ${event}\n` : ""}data: ${JSON.stringify(value)}\n\n`;
const bodies = {
  openrouter: {
    calls(count) {
      let s = "";
      for (let i = 0; i < count; i++) {
        s += sse({ choices: [{ index: 0, delta: { tool_calls: [{ index: i, id: `c${i}`, type: "function", function: { name: "get_whitelist", arguments: "{}" } }] } }] });
      }
      return s + sse({ choices: [{ index: 0, delta: {}, finish_reason: "tool_calls" }] }) + "data: [DONE]\n\n";
    },
    answer: () => sse({ choices: [{ index: 0, delta: { content: "Done." } }] }) + sse({ choices: [{ index: 0, delta: {}, finish_reason: "stop" }] }) + "data: [DONE]\n\n",
  },
  anthropic: {
    calls(count) {
      let s = sse({ type: "message_start", message: { id: "m", role: "assistant" } }, "message_start");
      for (let i = 0; i < count; i++) {
        s += sse({ type: "content_block_start", index: i, content_block: { type: "tool_use", id: `c${i}`, name: "get_whitelist", input: {} } }, "content_block_start");
        s += sse({ type: "content_block_delta", index: i, delta: { type: "input_json_delta", partial_json: "{}" } }, "content_block_delta");
        s += sse({ type: "content_block_stop", index: i }, "content_block_stop");
      }
      return s + sse({ type: "message_delta", delta: { stop_reason: "tool_use" } }, "message_delta") + sse({ type: "message_stop" }, "message_stop");
    },
    answer: () =>
      sse({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } }, "content_block_start") +
      sse({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "Done." } }, "content_block_delta") +
      sse({ type: "message_delta", delta: { stop_reason: "end_turn" } }, "message_delta") +
      sse({ type: "message_stop" }, "message_stop"),
  },
};

// Built flat from bytes: `"x".repeat` makes a tree of halves that the first reader joins
// into one string, and that join (seconds on a loaded machine) would count as the store's
// stall on whichever provider runs first.
const HUGE_RESULT = Buffer.alloc(50 * 1024 * 1024, "x").toString("latin1");

/** Runs one send; answers the longest gap between two turns of the page, in ms. */
async function run(provider, calls = CALLS, data = {}) {
  setProvider(provider);
  const encoder = new TextEncoder();
  const replies = [encoder.encode(bodies[provider].calls(calls)), encoder.encode(bodies[provider].answer())];
  let requests = 0;
  globalThis.fetch = async () => {
    const bytes = replies[Math.min(requests++, replies.length - 1)];
    // The body comes in 64 KiB reads, as a socket gives it.
    let at = 0;
    const body = new ReadableStream({
      pull(controller) {
        if (at >= bytes.length) return controller.close();
        controller.enqueue(bytes.subarray(at, at + 65536));
        at += 65536;
      },
    });
    return new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } });
  };
  let longest = 0;
  let last = performance.now();
  let ticking = true;
  const tick = () => {
    const t = performance.now();
    longest = Math.max(longest, t - last);
    last = t;
    if (ticking) setImmediate(tick);
  };
  setImmediate(tick);
  const store = createChatStore();
  let ran = 0;
  await store.getState().send("Check everything.", {
    tools: [{ name: "get_whitelist", description: "The whitelist", input_schema: { type: "object", properties: {} } }],
    executeTool: async () => {
      ran += 1;
      return { ok: true, data };
    },
  });
  tick();
  ticking = false;
  const s = store.getState();
  const answered = s.messages.at(-1);
  if (s.streaming || ran === 0 || answered?.role !== "assistant" || answered.content !== "Done.") {
    throw new Error(`${provider}: the send did not end with the answer (ran ${ran}, error ${s.error})`);
  }
  return longest;
}

try {
  for (const provider of ["openrouter", "anthropic"]) {
    let worst = 0;
    for (let i = 0; i < RUNS; i++) worst = Math.max(worst, await run(provider));
    console.log(`chat_${CALLS}_tool_calls_${provider}_longest_stall_ms ${worst.toFixed(2)} ${BUDGET_MS} ${(worst / BUDGET_MS).toFixed(3)}`);
  }
  for (const provider of ["openrouter", "anthropic"]) {
    let worst = 0;
    for (let i = 0; i < RUNS; i++) worst = Math.max(worst, await run(provider, 1, HUGE_RESULT));
    console.log(`chat_50mb_tool_result_${provider}_longest_stall_ms ${worst.toFixed(2)} ${BUDGET_MS} ${(worst / BUDGET_MS).toFixed(3)}`);
  }
} finally {
  await rm(out, { recursive: true, force: true });
}
