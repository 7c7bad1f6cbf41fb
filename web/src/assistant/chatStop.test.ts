// @vitest-environment node
// Stop and Close (a reset) at each point of a send, with both real provider clients talking
// to the local stand-in: afterwards no request is open, no tool call runs, nothing counts as
// an answer, the store says it stopped, and the next send works.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { setLocale } from "../i18n";
import { createChatStore, stoppedNotice } from "./chatStore";
import { setProviderOriginForTests } from "./clients";
import { sse, startStandInProviders, type StandInProviders, type Step } from "./testing/standInProviders";

type Provider = "openrouter" | "anthropic";

let stand: StandInProviders;
beforeAll(async () => {
  stand = await startStandInProviders(15_000);
  setProviderOriginForTests("openrouter", stand.origin);
  setProviderOriginForTests("anthropic", stand.origin);
});
afterAll(async () => {
  setProviderOriginForTests("openrouter", null);
  setProviderOriginForTests("anthropic", null);
  await stand.close();
});

function gate() {
  let open = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { opened, open };
}

// What each provider streams: some text, a tool call whose arguments are still coming, and
// two whole calls (with the reply still open unless `end` follows).
const wire = {
  openrouter: {
    text: (t: string): Step => ({ send: sse({ choices: [{ delta: { content: t } }] }) }),
    halfCall: { send: sse({ choices: [{ delta: { tool_calls: [{ index: 0, id: "c1", function: { name: "get_whitelist", arguments: '{"a' } }] } }] }) },
    calls: {
      send:
        sse({ choices: [{ delta: { tool_calls: [{ index: 0, id: "c1", function: { name: "get_whitelist", arguments: "{}" } }] } }] }) +
        sse({ choices: [{ delta: { tool_calls: [{ index: 1, id: "c2", function: { name: "scan_caches", arguments: "{}" } }] } }] }) +
        sse({ choices: [{ delta: {}, finish_reason: "tool_calls" }] }),
    },
    end: { send: "data: [DONE]\n\n" },
  },
  anthropic: {
    text: (t: string, index = 0): Step => ({
      send:
        sse({ type: "content_block_start", index, content_block: { type: "text" } }) +
        sse({ type: "content_block_delta", index, delta: { type: "text_delta", text: t } }),
    }),
    halfCall: {
      send:
        sse({ type: "content_block_start", index: 1, content_block: { type: "tool_use", id: "c1", name: "get_whitelist" } }) +
        sse({ type: "content_block_delta", index: 1, delta: { type: "input_json_delta", partial_json: '{"a' } }),
    },
    calls: {
      send: [1, 2]
        .map(
          (i) =>
            sse({ type: "content_block_start", index: i, content_block: { type: "tool_use", id: `c${i}`, name: i === 1 ? "get_whitelist" : "scan_caches" } }) +
            sse({ type: "content_block_delta", index: i, delta: { type: "input_json_delta", partial_json: "{}" } }) +
            sse({ type: "content_block_stop", index: i }),
        )
        .join(""),
    },
    end: { send: sse({ type: "message_delta", delta: { stop_reason: "tool_use" } }) + sse({ type: "message_stop" }) },
  },
};

const hang: Step = { hang: true };

const answer = (p: Provider): Step[] =>
  p === "anthropic"
    ? [wire.anthropic.text("Fine."), { send: sse({ type: "message_stop" }) }]
    : [wire.openrouter.text("Fine."), wire.openrouter.end];

interface Point {
  /** The first request's response. */
  script: (p: Provider) => { steps?: Step[]; headersAfterMs?: number };
  /**
   * Where the send is held (a gate) until Stop; "shown" waits for that text on screen. A key
   * store that never answers is held for good; "explain_item" is an explanation's own step.
   */
  holdAt:
    | "key check"
    | "key check, never answered"
    | "preferences, never answered"
    | "key read 1"
    | "key read 2"
    | "request"
    | "tool 1"
    | "tool 1, never answered"
    | "explain_item"
    | { shown: string };
  /** Started as an explanation of one item instead of a send: it must answer nothing. */
  explains?: boolean;
}

const points: Record<string, Point> = {
  "during the key check": { script: () => ({ steps: [] }), holdAt: "key check" },
  "during a key check that never ends": { script: () => ({ steps: [] }), holdAt: "key check, never answered" },
  "during a preferences read that never ends": { script: () => ({ steps: [] }), holdAt: "preferences, never answered" },
  // The provider would answer at once: only Stop keeps the question from going.
  "during an explanation's own step": { script: (p) => ({ steps: answer(p) }), holdAt: "explain_item", explains: true },
  "before the key is read": { script: () => ({ steps: [] }), holdAt: "key read 1" },
  "before the first byte": { script: () => ({ headersAfterMs: 12_000 }), holdAt: "request" },
  "mid text": { script: (p) => ({ steps: [wire[p].text("Hel"), hang] }), holdAt: { shown: "Hel" } },
  "mid tool arguments": { script: (p) => ({ steps: [wire[p].text("Looking."), wire[p].halfCall, hang] }), holdAt: { shown: "Looking." } },
  // The text after the calls shows they were read; the reply is still open.
  "calls received, reply open": {
    script: (p) => ({ steps: [wire[p].calls, p === "anthropic" ? wire.anthropic.text("more", 3) : wire.openrouter.text("more"), hang] }),
    holdAt: { shown: "more" },
  },
  "during the tool round": { script: (p) => ({ steps: [wire[p].calls, wire[p].end] }), holdAt: "tool 1" },
  "during a tool that never ends": { script: (p) => ({ steps: [wire[p].calls, wire[p].end] }), holdAt: "tool 1, never answered" },
  "between a reply and the next request": { script: (p) => ({ steps: [wire[p].calls, wire[p].end] }), holdAt: "key read 2" },
};

let keyChecks = 0;
let keyReads = 0;
let hold: ReturnType<typeof gate>;
let held: ReturnType<typeof gate>;
let key = "";
let holdAt: Point["holdAt"];

beforeEach(() => {
  setLocale("en");
  keyChecks = 0;
  keyReads = 0;
  hold = gate();
  held = gate();
  vi.spyOn(api, "assistantKeyStatus").mockImplementation(async () => {
    keyChecks += 1;
    if (holdAt === "key check" && keyChecks === 1) (held.open(), await hold.opened);
    if (holdAt === "key check, never answered" && keyChecks === 1) (held.open(), await new Promise(() => {}));
    return true;
  });
  vi.spyOn(api, "assistantKeyGet").mockImplementation(async () => {
    keyReads += 1;
    if (holdAt === `key read ${keyReads}`) (held.open(), await hold.opened);
    return key;
  });
});

const cases = Object.keys(points).flatMap((point) =>
  (["openrouter", "anthropic"] as const).flatMap((provider) => (["Stop", "Close"] as const).map((action) => [point, provider, action] as const)),
);

describe("Stop and Close end everything a send started", () => {
  it.each(cases)("%s · %s · %s", async (point, provider, action) => {
    const { script } = points[point];
    holdAt = points[point].holdAt;
    vi.spyOn(api, "getAssistantPrefs").mockImplementation(async () => {
      if (holdAt === "preferences, never answered") (held.open(), await new Promise(() => {}));
      return { provider, model: "", effort: "medium", persistTranscripts: false };
    });
    const before = stand.requests.length;
    key = stand.script(script(provider));
    let ran = 0;
    const executeTool = vi.fn(async (name: string) => {
      if (name === "explain_item") {
        // No local answer: the explanation would go on to ask the provider.
        if (holdAt === "explain_item") (held.open(), await hold.opened);
        return { ok: false, error: "unknown" };
      }
      ran += 1;
      if (holdAt === "tool 1" && ran === 1) (held.open(), await hold.opened);
      // A tool that minds no signal and never answers.
      if (holdAt === "tool 1, never answered" && ran === 1) (held.open(), await new Promise(() => {}));
      return { ok: true, data: "result" };
    });
    const store = createChatStore();
    const sending = points[point].explains
      ? store.getState().explainItem({ path: "/Users/ana/Library/Caches/x" }, { executeTool })
      : store.getState().send("question", { executeTool });

    if (holdAt === "request") await vi.waitFor(() => expect(stand.requests.length).toBe(before + 1));
    else if (typeof holdAt === "object") {
      const shown = holdAt.shown;
      await vi.waitFor(() => expect(store.getState().streamingText).toBe(shown));
    } else await held.opened;
    const ranAtStop = ran;
    const messagesAtStop = store.getState().messages.length;
    const doneAtStop = store.getState().toolTrace.filter((entry) => entry.status === "done");
    if (action === "Stop") store.getState().abort();
    else store.getState().reset();
    hold.open();
    // The stopped send settles, and an explanation it started answers nothing.
    expect(await sending).toBe(points[point].explains ? "" : undefined);

    const s = store.getState();
    expect(s).toMatchObject({ streaming: false, stopped: true, abortController: null, streamingText: "" });
    expect(stoppedNotice(s)).toBe("Stopped. Nothing more was asked of the AI, and no tool was run after it.");
    setLocale("pt-BR");
    expect(stoppedNotice(s)).toBe("Parado. Nada mais foi perguntado à IA, e nenhuma ferramenta foi executada depois disso.");
    setLocale("en");
    expect(ran).toBe(ranAtStop);
    // Calls that ended before Stop stay done; no other is running or done.
    expect(s.toolTrace.filter((entry) => entry.status !== "error")).toEqual(action === "Stop" ? doneAtStop : []);
    // Nothing came after Stop but the cut text, and that is marked as cut.
    const added = s.messages.slice(action === "Stop" ? messagesAtStop : 0);
    expect(added.every((m) => m.role === "assistant" && m.stopped === true)).toBe(true);
    // No request is left open, and none began after Stop.
    const mine = stand.requests.slice(before);
    const asked = !["key check", "key check, never answered", "preferences, never answered", "key read 1", "explain_item"].includes(holdAt as string);
    expect(mine.length).toBe(asked ? 1 : 0);
    await vi.waitFor(() => expect(mine.every((r) => r.endedBy !== null)).toBe(true));

    // The next send works, and is an answer.
    holdAt = "key check";
    keyChecks = 1;
    key = stand.script({ steps: answer(provider) });
    await store.getState().send("again");
    const after = store.getState();
    expect(after).toMatchObject({ streaming: false, stopped: false, error: null });
    expect(after.messages.slice(-2).map((m) => [m.role, m.content, m.stopped])).toEqual([
      ["user", "again", undefined],
      ["assistant", "Fine.", undefined],
    ]);
  });

  it("explains nothing from a reply cut by Stop", async () => {
    holdAt = { shown: "Hel" };
    vi.spyOn(api, "getAssistantPrefs").mockResolvedValue({ provider: "anthropic", model: "", effort: "medium", persistTranscripts: false });
    key = stand.script({ steps: [wire.anthropic.text("Hel"), hang] });
    const store = createChatStore();
    const explaining = store.getState().explainItem({ path: "/Users/ana/Library/Caches/x" });
    await vi.waitFor(() => expect(store.getState().streamingText).toBe("Hel"));
    store.getState().abort();
    expect(await explaining).toBe("");
  });
});
