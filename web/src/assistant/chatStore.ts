// The page's one conversation with the user's provider, with tool rounds: streams the
// model's text, runs the tools it calls one after another and feeds their results back,
// at most `maxToolRounds` model turns per send. Keys are redacted from tool results and
// from the transcript, which is saved only when the preferences ask for it.
import { createStore } from "zustand/vanilla";
import { api, errorText } from "../api";
import { getLocale, translate } from "../i18n";
import { getAssistantClient } from "./clients";
import { emptyContextPack, renderContextPack } from "./contextPack";
import { normalizeAssistantPrefs } from "./prefs";
import { redactApiKeys } from "./redact";
import { untilAborted } from "./stream";
import { showsSomething, withoutBidiControls } from "./visibleText";
import type { ToolResult } from "./toolExecutor";
import type { ChatTurn, ToolCall, ToolSchema } from "./types";

export const maxToolRounds = 8;
/**
 * Most tool calls of one reply that run; the rest are refused. Tools run one after another
 * and a real reply asks for a handful, while a reply of thousands would hold the page.
 */
export const maxToolCallsPerReply = 32;
/**
 * Longest text of one tool result the model is given; a longer one is cut, with a line that
 * says so. A real result (a list of items, a report) is a few thousand characters.
 */
export const maxToolResultChars = 16_000;
/**
 * Most characters of tool results one request carries: every request sends the whole
 * conversation again, so the newest results go whole and older ones say they were left out.
 */
export const maxRequestToolChars = 160_000;
export const TRANSCRIPT_KEY = "nimbra.assistantTranscript.v1";

export interface ChatMessage {
  id: string;
  role: "user" | "assistant" | "tool";
  content: string;
  toolName?: string;
  toolCallId?: string;
  createdAt: number;
  /** On the first tool result of a model turn: the calls that turn made, replayed ahead of it. */
  calledBy?: ToolCall[];
  /** An assistant reply cut by Stop: kept to be read, never taken as the send's answer. */
  stopped?: boolean;
}

export interface ToolTraceEntry {
  id: string;
  name: string;
  status: "running" | "done" | "error";
  error?: string;
}

export interface SendOptions {
  tools?: readonly ToolSchema[];
  /** `signal` aborts when the user stops the send: a tool that waits on something may end early. */
  executeTool?: (name: string, input: unknown, signal?: AbortSignal) => ToolResult | Promise<ToolResult>;
}

export interface ChatState {
  messages: ChatMessage[];
  streaming: boolean;
  streamingText: string;
  toolTrace: ToolTraceEntry[];
  error: string | null;
  screen: string;
  hasKey: boolean | null;
  abortController: AbortController | null;
  /** The last send was ended by Stop (or by a reset while it ran): nothing more it started goes on. */
  stopped: boolean;
  setScreen: (screen: string) => void;
  refreshKeyStatus: () => Promise<boolean>;
  clearError: () => void;
  abort: () => void;
  reset: () => void;
  send: (text: string, options?: SendOptions) => Promise<void>;
  explainItem: (
    item: { path: string; id?: string; size_bytes?: number; modified_secs?: number },
    options?: SendOptions,
  ) => Promise<string>;
}

export function newMessageId(now = Date.now(), random = Math.random()): string {
  const fraction = random.toString(36).split(".")[1] ?? "";
  return `${now.toString(36)}-${fraction.slice(0, 7)}`;
}

function message(role: ChatMessage["role"], content: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  const now = Date.now();
  return { id: newMessageId(now), role, content, createdAt: now, ...extra };
}

/** The conversation the model sees, rebuilt from the visible messages. */
export function conversationOf(messages: readonly ChatMessage[]): ChatTurn[] {
  const turns: ChatTurn[] = [];
  for (const m of messages) {
    if (m.role === "tool") {
      if (m.calledBy) turns.push({ role: "assistant", content: null, tool_calls: m.calledBy });
      turns.push({ role: "tool", tool_call_id: m.toolCallId ?? "", content: m.content, name: m.toolName });
    } else {
      turns.push({ role: m.role, content: m.content });
    }
  }
  return turns;
}

/** Deepest nesting a tool result is written to; a real one is a few levels deep. */
const MAX_RESULT_DEPTH = 64;

class PastLimit extends Error {}

/**
 * The JSON text of `value` as `JSON.stringify` writes it, up to a little past `limit`
 * characters: `whole` says whether it is all there. A result of any size costs about
 * `limit` characters of work, so a huge one never holds the page.
 */
export function boundedJson(value: unknown, limit: number): { text: string; whole: boolean } {
  const parts: string[] = [];
  let length = 0;
  const put = (text: string) => {
    parts.push(text);
    length += text.length;
    if (length > limit) throw new PastLimit();
  };
  // Answers false for what JSON leaves out of an object (and writes as null in a list).
  const write = (v: unknown, depth: number): boolean => {
    if (v !== null && typeof v === "object" && typeof (v as { toJSON?: unknown }).toJSON === "function") {
      v = (v as { toJSON: () => unknown }).toJSON();
    }
    if (v === null) return (put("null"), true);
    switch (typeof v) {
      case "string": {
        // Each character is at least one written: past what is left, the rest is never read.
        const room = limit - length + 1;
        put(JSON.stringify(v.length > room ? v.slice(0, room) : v));
        return true;
      }
      case "number":
      case "boolean":
        return (put(JSON.stringify(v)), true);
      case "bigint":
        throw new TypeError("a tool result holds a BigInt, which JSON cannot write");
      case "object":
        break;
      default:
        return false;
    }
    if (depth >= MAX_RESULT_DEPTH) throw new PastLimit();
    if (Array.isArray(v)) {
      put("[");
      for (let i = 0; i < v.length; i++) {
        if (i > 0) put(",");
        if (!write(v[i], depth + 1)) put("null");
      }
      put("]");
      return true;
    }
    put("{");
    let first = true;
    for (const [key, item] of Object.entries(v as Record<string, unknown>)) {
      const mark = parts.length;
      const before = length;
      put(`${first ? "" : ","}${JSON.stringify(key)}:`);
      if (write(item, depth + 1)) {
        first = false;
      } else {
        parts.length = mark;
        length = before;
      }
    }
    put("}");
    return true;
  };
  try {
    if (!write(value, 0)) return { text: "null", whole: true };
    return { text: parts.join(""), whole: true };
  } catch (error) {
    if (!(error instanceof PastLimit)) throw error;
    return { text: parts.join(""), whole: false };
  }
}

// At most `max` characters of the text, never half of a character written as two code units.
function cutAt(text: string, max: number): string {
  if (text.length <= max) return text;
  const code = text.charCodeAt(max - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

/**
 * A tool result's text as the model gets it: whole, or cut with a line that says so, and
 * keys redacted. The cut comes first, so a huge result costs no more than a small one; a
 * key the cut splits is still redacted, as the patterns take any key prefix followed by
 * anything of a key, and so a key's first part at the end.
 */
export function toolResultText(result: unknown): string {
  const { text, whole } = boundedJson(result, maxToolResultChars);
  if (whole && text.length <= maxToolResultChars) {
    // The marker is longer than the shortest keys: the redacted text is cut again if need be.
    const redacted = redactApiKeys(text);
    if (redacted.length <= maxToolResultChars) return redacted;
    const kept = cutAt(redacted, maxToolResultChars);
    return `${kept}\n[Cut here: this tool result is longer than ${maxToolResultChars} characters once keys are hidden, and only its first ${kept.length} are given.]`;
  }
  const kept = cutAt(redactApiKeys(cutAt(text, maxToolResultChars)), maxToolResultChars);
  return `${kept}\n[Cut here: this tool result is more than ${maxToolResultChars} characters long and only its first ${kept.length} are given.]`;
}

type ToolTurn = Extract<ChatTurn, { role: "tool" }>;

const leftOutNote = (chars: number) =>
  `[Left out to keep the request small: an earlier result of this tool (${chars} characters). Call the tool again if you need it.]`;

/**
 * The conversation one request carries, its tool text (results and the notes in place of
 * results) within `maxRequestToolChars`: the newest results whole while they fit, each
 * older one a note that says it was left out. A reply's calls go with all of their results
 * or not at all (both providers require every call to be answered), so room for the notes
 * of a reply's results is kept before any of them goes whole. Where not even the notes of
 * a reply fit, it goes with every older reply's calls and results.
 */
export function requestConversation(turns: readonly ChatTurn[]): ChatTurn[] {
  let left = maxRequestToolChars;
  const out = turns.slice();
  // The results of one reply, newest reply first: each a run of tool turns.
  let end = out.length - 1;
  while (end >= 0) {
    if (out[end].role !== "tool") {
      end -= 1;
      continue;
    }
    let start = end;
    while (start > 0 && out[start - 1].role === "tool") start -= 1;
    const length = (i: number) => (out[i] as ToolTurn).content.length;
    // A result shorter than its note goes whole: the note would only cost more.
    const least = (i: number) => Math.min(length(i), leftOutNote(length(i)).length);
    let reserved = 0;
    for (let i = start; i <= end; i++) reserved += least(i);
    if (reserved > left) {
      // This reply and every older one go, calls and results alike.
      return out.filter((turn, i) => i > end || !(turn.role === "tool" || (turn.role === "assistant" && (turn.tool_calls?.length ?? 0) > 0)));
    }
    left -= reserved;
    for (let i = end; i >= start; i--) {
      const more = length(i) - least(i);
      if (more <= left) left -= more;
      else out[i] = { ...(out[i] as ToolTurn), content: leftOutNote(length(i)) };
    }
    end = start - 1;
  }
  return out;
}

/** What the store says of a send the user stopped, in the interface's language; null otherwise. */
export function stoppedNotice(state: Pick<ChatState, "stopped">): string | null {
  return state.stopped ? translate("assistant.chat.stopped") : null;
}

function writeTranscript(messages: readonly ChatMessage[]): void {
  try {
    const entries = messages.map((m) => ({ role: m.role, content: redactApiKeys(m.content), at: m.createdAt }));
    globalThis.localStorage?.setItem(TRANSCRIPT_KEY, JSON.stringify(entries));
  } catch {
    // A full or blocked storage loses the transcript, never the conversation.
  }
}

const isAbort = (error: unknown) => error instanceof Error && error.name === "AbortError";

export function createChatStore() {
  return createStore<ChatState>()((set, get) => {
    const append = (m: ChatMessage) => set({ messages: [...get().messages, m] });
    // The send whose turn it is, from its first step to its end; none once Stop or a reset
    // ended it. A stopped send may still be ending when the next one starts: from then on it
    // changes nothing, so the new send keeps its own streaming state, its Stop and its
    // conversation.
    let owner: AbortController | null = null;

    // A send's end leaves no call "running": one that never ran says why.
    const finishFor = (controller: AbortController, extra: Partial<ChatState> = {}) => {
      if (owner !== controller) return;
      owner = null;
      set({ streaming: false, streamingText: "", abortController: null, ...extra });
      const trace = get().toolTrace;
      if (trace.some((entry) => entry.status === "running")) {
        const why = get().error ?? "not_run";
        set({ toolTrace: trace.map((entry) => (entry.status === "running" ? { ...entry, status: "error", error: why } : entry)) });
      }
    };

    const runTurns = async (controller: AbortController, options: SendOptions): Promise<string> => {
      // Stop clears the owner and aborts the signal at once: either ends the send here.
      const mine = () => owner === controller && !controller.signal.aborted;
      const put = (partial: Partial<ChatState>) => {
        if (mine()) set(partial);
      };
      const finish = (extra: Partial<ChatState> = {}) => finishFor(controller, extra);
      try {
        // Unread choices end the turn with their failure: no question goes to a provider the
        // user may never have picked. Stop ends the read, however long the host takes.
        const prefs = normalizeAssistantPrefs(await untilAborted(() => api.getAssistantPrefs(), controller.signal));
        const system = renderContextPack(emptyContextPack(get().screen, getLocale()));
        const conversation = conversationOf(get().messages);
        const client = getAssistantClient(prefs.provider);

        for (let round = 0; round < maxToolRounds; round++) {
          if (!mine()) return "";
          let text = "";
          let failure: string | null = null;
          // A reply may ask for any number of calls; past the bound they are counted, never
          // kept or run. Nothing here costs more per call than keeping it: the trace and the
          // messages change once per reply, not once per call.
          const calls: ToolCall[] = [];
          let asked = 0;
          for await (const event of client.chat({
            model: prefs.model,
            effort: prefs.effort,
            system,
            messages: requestConversation(conversation),
            tools: [...(options.tools ?? [])],
            signal: controller.signal,
          })) {
            if (event.type === "text_delta") {
              text += withoutBidiControls(event.text);
              put({ streamingText: text });
            } else if (event.type === "tool_call") {
              asked += 1;
              if (calls.length < maxToolCallsPerReply) calls.push({ id: event.id, name: event.name, input: event.input });
            } else if (event.type === "error") {
              failure = event.message;
            }
          }
          // A reply cut by Stop is no answer and its calls are no request: the client ends an
          // aborted request as if it were done, so the signal, not the events, says so.
          if (!mine()) return "";
          // The trace by call id: a call named again replaces its entry and moves it last.
          const trace = new Map(get().toolTrace.map((entry) => [entry.id, entry]));
          const note = (entry: ToolTraceEntry) => {
            trace.delete(entry.id);
            trace.set(entry.id, entry);
          };
          const runs = calls.length > 0 && options.executeTool !== undefined && failure === null;
          // Calls that will not run (the reply failed, or there is nothing to run them) say why.
          for (const call of calls) {
            const { id, name } = call;
            note(runs ? { id, name, status: "running" } : { id, name, status: "error", error: failure ?? "not_run" });
          }
          const seen: Partial<ChatState> = { toolTrace: [...trace.values()] };
          if (asked > calls.length) {
            seen.error = translate("assistant.chat.tooManyToolCalls", { count: asked, max: maxToolCallsPerReply });
          }
          if (failure !== null) {
            finish({ ...seen, error: failure });
            return "";
          }
          if (runs) {
            conversation.push({ role: "assistant", content: null, tool_calls: calls });
            if (showsSomething(text)) seen.messages = [...get().messages, message("assistant", text)];
            put({ ...seen, streamingText: "" });
            const results: ChatMessage[] = [];
            for (const call of calls) {
              // A stopped send runs none of its calls left.
              if (!mine()) return "";
              let result: ToolResult;
              try {
                // The tool is told of Stop; one that does not mind it is left behind.
                const run = options.executeTool!;
                result = await untilAborted(async () => run(call.name, call.input ?? {}, controller.signal), controller.signal);
              } catch (error) {
                result = { ok: false, error: errorText(error) };
              }
              // A result that comes back after Stop goes nowhere: the round it belongs to ended.
              if (!mine()) return "";
              note(
                result.ok
                  ? { id: call.id, name: call.name, status: "done" }
                  : { id: call.id, name: call.name, status: "error", error: result.error ?? "" },
              );
              const content = toolResultText(result);
              conversation.push({ role: "tool", tool_call_id: call.id, content, name: call.name });
              results.push(
                message("tool", content, {
                  toolName: call.name,
                  toolCallId: call.id,
                  ...(results.length === 0 ? { calledBy: calls } : {}),
                }),
              );
            }
            put({ toolTrace: [...trace.values()], messages: get().messages.concat(results) });
            if (!mine()) return "";
            continue;
          }
          // The final reply. One that shows nothing (no text, white space, fillers, calls
          // that cannot run here) is no answer: the provider failed, unless the user stopped it.
          const answered = showsSomething(text) && mine();
          if (answered) seen.messages = [...get().messages, message("assistant", text)];
          else if (!controller.signal.aborted) seen.error = "PROVIDER_ERROR";
          finish(seen);
          if (answered && prefs.persistTranscripts) writeTranscript(get().messages);
          return answered ? text : "";
        }
        finish({ error: "MAX_TOOL_ROUNDS" });
        return "";
      } catch (error) {
        finish(isAbort(error) ? {} : { error: errorText(error) });
        return "";
      }
    };

    // A send runs, and Stop reaches it, from its first step: whatever it waits on before
    // its first request (the key check, an explanation's own tool) ends with Stop.
    const begin = (): AbortController => {
      const controller = new AbortController();
      owner = controller;
      set({ streaming: true, streamingText: "", error: null, toolTrace: [], abortController: controller, stopped: false });
      return controller;
    };

    // One user turn of a send already begun; its own final answer, or the empty text when
    // it gave none (Stop included).
    const askAs = async (controller: AbortController, text: string, options: SendOptions): Promise<string> => {
      let hasKey: boolean;
      try {
        // A key store that never answers still lets Stop end the send.
        hasKey = await untilAborted(() => get().refreshKeyStatus(), controller.signal);
      } catch (error) {
        // The send fails before anything is added, and says why (Stop says it itself).
        finishFor(controller, isAbort(error) ? {} : { error: errorText(error) });
        return "";
      }
      if (owner !== controller) return "";
      if (!hasKey) {
        finishFor(controller, { error: "NO_API_KEY" });
        return "";
      }
      append(message("user", text));
      return runTurns(controller, options);
    };

    const sendOwn = async (raw: string, options: SendOptions): Promise<string> => {
      const text = raw.trim();
      if (text === "" || get().streaming) return "";
      return askAs(begin(), text, options);
    };

    return {
      messages: [],
      streaming: false,
      streamingText: "",
      toolTrace: [],
      error: null,
      screen: "dashboard",
      hasKey: null,
      abortController: null,
      stopped: false,

      setScreen: (screen) => set({ screen }),

      refreshKeyStatus: async () => {
        const hasKey = (await api.assistantKeyStatus()) === true;
        set({ hasKey });
        return hasKey;
      },

      clearError: () => set({ error: null }),

      // Ends everything the running send started, at once: its key check, its request, the
      // tool calls it has not run. The text it had shown stays, marked as cut; it is no answer.
      abort: () => {
        const running = owner;
        owner = null;
        get().abortController?.abort();
        running?.abort();
        if (running === null) {
          set({ streaming: false, abortController: null });
          return;
        }
        const partial = get().streamingText;
        const messages = showsSomething(partial) ? [...get().messages, message("assistant", partial, { stopped: true })] : get().messages;
        const toolTrace = get().toolTrace.map((entry) =>
          entry.status === "running" ? { ...entry, status: "error" as const, error: "stopped" } : entry,
        );
        set({ streaming: false, streamingText: "", abortController: null, stopped: true, messages, toolTrace });
      },

      reset: () => {
        const running = owner !== null;
        get().abort();
        // A send still ending adds nothing to the emptied conversation.
        set({ messages: [], streamingText: "", toolTrace: [], error: null, stopped: running });
      },

      send: async (raw, options = {}) => {
        await sendOwn(raw, options);
      },

      explainItem: async (item, options = {}) => {
        const prompt =
          getLocale() === "en"
            ? `Explain briefly what this item is, its risk, and whether to keep or clean it: ${item.path}`
            : `Explique brevemente o que é este item, o risco e se vale manter ou limpar: ${item.path}`;
        // The explanation runs from its own first step, so Stop pressed while that step
        // runs ends it there: nothing is asked afterwards. While another send runs it may
        // still answer from its own step, but asks nothing.
        const controller = get().streaming ? null : begin();
        const stopped = () => controller !== null && owner !== controller;
        if (options.executeTool) {
          try {
            const run = options.executeTool;
            const result = await untilAborted(async () => run("explain_item", item, controller?.signal), controller?.signal);
            if (stopped()) return "";
            const data = (result.ok ? result.data : null) as Record<string, unknown> | null;
            if (data && typeof data.summary === "string") {
              const lines = [data.summary];
              if (typeof data.risk === "string") lines.push(`${translate("assistant.risk")}: ${data.risk}`);
              if (typeof data.recommendation === "string") lines.push(data.recommendation);
              if (controller) finishFor(controller);
              return lines.join("\n");
            }
          } catch {
            // Fall back to asking the model, unless the user stopped the explanation.
            if (stopped()) return "";
          }
        }
        if (controller === null || stopped()) return "";
        // This send's answer, or nothing: never an earlier message of the conversation.
        return askAs(controller, prompt, options);
      },
    };
  });
}

export const assistantChatStore = createChatStore();
