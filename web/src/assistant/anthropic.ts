// The Anthropic messages wire: request body (tool results folded into user turns) and the
// stream state machine over its typed events (content blocks, message stop, errors).
import { classifyAssistantError } from "./errors";
import { MAX_JSON_DEPTH, nestsDeeperThan } from "./jsonDepth";
import { effectiveEffort } from "./prefs";
import { MAX_TOOL_NAME_CHARS, parseToolInput, wireIndex, type PayloadStep, type ProviderWire, type StreamParser } from "./stream";
import type { ChatEvent, ChatRequest, ChatTurn } from "./types";

export const ANTHROPIC_PATH = "/v1/messages";

const MAX_TOKENS = { low: 2048, medium: 4096, high: 8192 } as const;

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => v !== null && typeof v === "object" && !Array.isArray(v);

interface WireMessage {
  role: "user" | "assistant";
  content: string | Json[];
}

function onlyToolResults(message: WireMessage | undefined): message is WireMessage & { content: Json[] } {
  return (
    message !== undefined &&
    message.role === "user" &&
    Array.isArray(message.content) &&
    message.content.every((block) => block.type === "tool_result")
  );
}

export function anthropicMessages(turns: readonly ChatTurn[]): WireMessage[] {
  const out: WireMessage[] = [];
  for (const turn of turns) {
    if (turn.role === "tool") {
      const block = { type: "tool_result", tool_use_id: turn.tool_call_id, content: turn.content };
      const last = out[out.length - 1];
      if (onlyToolResults(last)) last.content.push(block);
      else out.push({ role: "user", content: [block] });
    } else if (turn.role === "assistant") {
      if (turn.tool_calls && turn.tool_calls.length > 0) {
        out.push({
          role: "assistant",
          content: turn.tool_calls.map((call) => ({ type: "tool_use", id: call.id, name: call.name, input: call.input ?? {} })),
        });
      } else if (turn.content) {
        out.push({ role: "assistant", content: turn.content });
      }
    } else {
      out.push({ role: "user", content: turn.content });
    }
  }
  return out;
}

export function anthropicBody(request: ChatRequest): Json {
  const effort = effectiveEffort(request.effort);
  const body: Json = {
    model: request.model,
    max_tokens: MAX_TOKENS[effort],
    stream: true,
    system: request.system,
    messages: anthropicMessages(request.messages),
    output_config: { effort },
  };
  if (request.tools.length > 0) {
    body.tools = request.tools.map((tool) => ({
      name: tool.name,
      description: tool.description,
      input_schema: tool.input_schema,
    }));
  }
  return body;
}

function errorMessage(error: unknown): string {
  // An error given as plain text is its own message, as on OpenRouter.
  if (typeof error === "string" && error.trim() !== "") return error;
  if (!isObject(error)) return "PROVIDER_ERROR";
  if (error.type === "overloaded_error") return "overloaded";
  if (error.message != null) return String(error.message);
  if (error.type != null) return String(error.type);
  return "PROVIDER_ERROR";
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const refused = (): PayloadStep => ({ events: [{ type: "error", message: "PROVIDER_ERROR" }], stop: true });
const failed = (error: unknown): PayloadStep => ({
  events: [{ type: "error", message: classifyAssistantError(errorMessage(error)) }],
  stop: true,
});

export function anthropicParser(): StreamParser {
  const blocks = new Map<number, { id: string; name: string; json: string }>();
  let stopReason: string | undefined;
  let doneSent = false;

  return {
    payload(data: string, name?: string): PayloadStep {
      // No provider nests an event this deep: such a payload is not skipped (the answer
      // would go on with a piece missing) but refused, as a card nested past the limit is.
      if (nestsDeeperThan(data, MAX_JSON_DEPTH)) return refused();
      let event: unknown;
      try {
        event = JSON.parse(data);
      } catch {
        // Data the stream names an error is the provider's error, read as it stands.
        return name === "error" ? failed(data) : { events: [] };
      }
      // The stream's own name for the event holds where the data has no type of its own,
      // and an `error` member without a type is an error all the same.
      if (!isObject(event) || event.type === undefined) {
        const carried = isObject(event) && event.error !== undefined && event.error !== null;
        if (carried || name === "error") return failed(carried ? (event as Json).error : event);
        if (!isObject(event)) return { events: [] };
      }
      // Tool blocks are put together by index: one that names none cannot be.
      const at = wireIndex(event.index, 0);
      const blockEvent = event.type === "content_block_start" || event.type === "content_block_delta" || event.type === "content_block_stop";
      if (at === null && blockEvent) return refused();
      const index = at ?? 0;  // only block events use it
      switch (event.type) {
        case "content_block_start": {
          const block = isObject(event.content_block) ? event.content_block : {};
          if (block.type === "tool_use") {
            const id = text(block.id);
            const name = text(block.name);
            // No real tool has a name or id this long; kept, thousands of them would fill memory.
            if (id.length > MAX_TOOL_NAME_CHARS || name.length > MAX_TOOL_NAME_CHARS) {
              return refused();
            }
            blocks.set(index, { id, name, json: "" });
          }
          return { events: [], token: true };
        }
        case "content_block_delta": {
          const delta = isObject(event.delta) ? event.delta : {};
          // A piece of text is a first token as much as a block start is: a stream may
          // well bring one without the other.
          if (delta.type === "text_delta" && text(delta.text) !== "") {
            return { events: [{ type: "text_delta", text: text(delta.text) }], carried: text(delta.text).length, token: true };
          }
          if (delta.type === "input_json_delta") {
            const block = blocks.get(index);
            const json = text(delta.partial_json);
            if (block) block.json += json;
            return { events: [], carried: json.length, toolText: json };
          }
          return { events: [] };
        }
        case "content_block_stop": {
          const block = blocks.get(index);
          if (!block) return { events: [] };
          blocks.delete(index);
          if (!block.id || !block.name) return { events: [] };
          return { events: [{ type: "tool_call", id: block.id, name: block.name, input: parseToolInput(block.json) }] };
        }
        case "message_delta": {
          // A stop reason closes the message: what could follow is its closing marker,
          // which a connection held open may never bring, so the answer ends here.
          const delta = isObject(event.delta) ? event.delta : {};
          if (typeof delta.stop_reason !== "string" || delta.stop_reason === "") return { events: [] };
          stopReason = delta.stop_reason;
          if (doneSent) return { events: [] };
          doneSent = true;
          return { events: [{ type: "done", stopReason }], stop: true };
        }
        case "message_stop":
          if (doneSent) return { events: [] };
          doneSent = true;
          return { events: [{ type: "done", stopReason: stopReason ?? "end_turn" }] };
        case "error":
          // The provider gave up on this answer: its error is the answer's end, and nothing
          // that may still come replaces it.
          return failed(event.error);
        default:
          return { events: [] };
      }
    },
    end(): ChatEvent[] {
      if (doneSent) return [];
      doneSent = true;
      return [stopReason === undefined ? { type: "done" } : { type: "done", stopReason }];
    },
  };
}

export const anthropicWire: ProviderWire = {
  id: "anthropic",
  path: ANTHROPIC_PATH,
  headers: (key) => ({
    "x-api-key": key,
    "anthropic-version": "2023-06-01",
    "anthropic-dangerous-direct-browser-access": "true",
    "content-type": "application/json",
  }),
  body: anthropicBody,
  parser: anthropicParser,
};
