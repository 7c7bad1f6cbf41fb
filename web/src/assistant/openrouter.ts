// The OpenRouter chat-completions wire: request body and the stream state machine that
// turns its "data:" payloads (text deltas, tool-call fragments by index) into chat events.
import { classifyAssistantError } from "./errors";
import { MAX_JSON_DEPTH, nestsDeeperThan } from "./jsonDepth";
import { effectiveEffort } from "./prefs";
import { MAX_TOOL_NAME_CHARS, parseToolInput, wireIndex, type PayloadStep, type ProviderWire, type StreamParser } from "./stream";
import type { ChatEvent, ChatRequest, ChatTurn, ToolSchema } from "./types";

export const OPENROUTER_PATH = "/api/v1/chat/completions";
/** Sent as HTTP-Referer: the product's own page. */
export const PRODUCT_URL = "https://orvelle.com/nimbra-pro";

const TEMPERATURE = { low: 0.2, medium: 0.5, high: 0.8 } as const;

function wireTurn(turn: ChatTurn): Record<string, unknown> {
  if (turn.role === "user") return { role: "user", content: turn.content };
  if (turn.role === "tool") return { role: "tool", tool_call_id: turn.tool_call_id, content: turn.content };
  if (turn.tool_calls && turn.tool_calls.length > 0) {
    return {
      role: "assistant",
      content: null,
      tool_calls: turn.tool_calls.map((call) => ({
        id: call.id,
        type: "function",
        function: { name: call.name, arguments: JSON.stringify(call.input ?? {}) },
      })),
    };
  }
  return { role: "assistant", content: turn.content ?? "" };
}

function wireTool(tool: ToolSchema): Record<string, unknown> {
  return { type: "function", function: { name: tool.name, description: tool.description, parameters: tool.input_schema } };
}

export function openRouterBody(request: ChatRequest): Record<string, unknown> {
  const body: Record<string, unknown> = {
    model: request.model,
    stream: true,
    temperature: TEMPERATURE[effectiveEffort(request.effort)],
    messages: [{ role: "system", content: request.system }, ...request.messages.map(wireTurn)],
  };
  if (request.tools.length > 0) body.tools = request.tools.map(wireTool);
  return body;
}

interface PendingCall {
  id: string;
  name: string;
  args: string;
}

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => v !== null && typeof v === "object" && !Array.isArray(v);
const refused = (): PayloadStep => ({ events: [{ type: "error", message: "PROVIDER_ERROR" }], stop: true });
// The provider's error ends the request here.
const failed = (message: unknown): PayloadStep => ({ events: [{ type: "error", message: classifyAssistantError(message) }], stop: true });
const isFirstChoice = (choice: unknown): choice is Json => isObject(choice) && wireIndex(choice.index, 0) === 0;

export function openRouterParser(): StreamParser {
  const pending = new Map<number, PendingCall>();
  let doneSent = false;

  const flush = (): ChatEvent[] => {
    const events: ChatEvent[] = [];
    for (const index of [...pending.keys()].sort((a, b) => a - b)) {
      const call = pending.get(index)!;
      if (!call.id || !call.name) continue;
      events.push({ type: "tool_call", id: call.id, name: call.name, input: parseToolInput(call.args) });
    }
    pending.clear();
    return events;
  };
  const done = (stopReason?: string): ChatEvent[] => {
    if (doneSent) return [];
    doneSent = true;
    return [stopReason === undefined ? { type: "done" } : { type: "done", stopReason }];
  };

  return {
    payload(data: string, event?: string): PayloadStep {
      if (data === "[DONE]" && event !== "error") return { events: [...flush(), ...done("end_turn")] };
      // No provider nests an event this deep: such a payload is not skipped (the answer
      // would go on with a piece missing) but refused, as a card nested past the limit is.
      if (nestsDeeperThan(data, MAX_JSON_DEPTH)) return refused();
      let message: unknown;
      try {
        message = JSON.parse(data);
      } catch {
        // Data the stream names an error is the provider's error, read as it stands.
        return event === "error" ? failed(data) : { events: [] };
      }
      if (isObject(message) && message.error !== undefined && message.error !== null) {
        const error = message.error;
        return failed(typeof error === "string" ? error : isObject(error) && error.message != null ? error.message : "PROVIDER_ERROR");
      }
      if (event === "error") {
        return failed(typeof message === "string" ? message : isObject(message) && message.message != null ? message.message : "PROVIDER_ERROR");
      }
      if (!isObject(message)) return { events: [] };
      // One answer is read: the choice with index 0 (a choice without an index is the one
      // choice), wherever it stands. Others, when a router sends several, are not mixed in.
      const choice = Array.isArray(message.choices) ? message.choices.find(isFirstChoice) : undefined;
      if (choice === undefined) return { events: [] };
      const delta = isObject(choice.delta) ? choice.delta : {};
      const content = typeof delta.content === "string" ? delta.content : "";
      const fragments = Array.isArray(delta.tool_calls) ? delta.tool_calls : [];
      const events: ChatEvent[] = [];
      let carried = content.length;
      let toolText: string | undefined;
      if (content !== "") events.push({ type: "text_delta", text: content });
      for (const fragment of fragments) {
        if (!isObject(fragment)) continue;
        // A call is put together from its fragments by index: one that names none cannot be.
        const index = wireIndex(fragment.index, 0);
        if (index === null) return refused();
        let call = pending.get(index);
        if (!call) {
          call = { id: "", name: "", args: "" };
          pending.set(index, call);
        }
        const fn = isObject(fragment.function) ? fragment.function : {};
        const id = typeof fragment.id === "string" ? fragment.id : "";
        const name = typeof fn.name === "string" ? fn.name : "";
        // No real tool has a name or id this long; kept, thousands of them would fill memory.
        if (id.length > MAX_TOOL_NAME_CHARS || name.length > MAX_TOOL_NAME_CHARS) return refused();
        if (id !== "") call.id = id;
        if (name !== "") call.name = name;
        if (typeof fn.arguments === "string") {
          call.args += fn.arguments;
          carried += fn.arguments.length;
          toolText = (toolText ?? "") + fn.arguments;
        }
      }
      // A finish closes the one choice read. "tool_calls" completes its calls, which go out
      // now; the turn ends at "[DONE]" (or when the body ends). A plain stop is the turn's
      // end; any other finish ("length", "content_filter", ...) ends the answer at once, as
      // a body that stops does, whether or not "[DONE]" follows.
      const finish = choice.finish_reason;
      if (finish === "tool_calls") {
        events.push(...flush());
      } else if (typeof finish === "string" && finish !== "") {
        events.push(...flush(), ...done(finish === "stop" || finish === "end_turn" ? "end_turn" : undefined));
      }
      const step: PayloadStep = { events, token: content !== "" || fragments.length > 0, carried };
      if (toolText !== undefined) step.toolText = toolText;
      return step;
    },
    end(): ChatEvent[] {
      const events = flush();
      if (!doneSent) {
        doneSent = true;
        events.push({ type: "done" });
      }
      return events;
    },
  };
}

export const openRouterWire: ProviderWire = {
  id: "openrouter",
  path: OPENROUTER_PATH,
  headers: (key) => ({
    Authorization: `Bearer ${key}`,
    "Content-Type": "application/json",
    "HTTP-Referer": PRODUCT_URL,
    "X-Title": "Nimbra Pro",
  }),
  body: openRouterBody,
  parser: openRouterParser,
};
