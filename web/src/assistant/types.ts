// What a provider client takes and gives back: one request with the whole conversation,
// and a uniform sequence of events whatever the provider.

export interface ToolSchema {
  name: string;
  description: string;
  input_schema: Record<string, unknown>;
}

export interface ToolCall {
  id: string;
  name: string;
  input?: Record<string, unknown>;
}

export type ChatTurn =
  | { role: "user"; content: string }
  | { role: "assistant"; content: string | null; tool_calls?: ToolCall[] }
  | { role: "tool"; tool_call_id: string; content: string; name?: string };

export interface ChatRequest {
  model: string;
  /** "low", "medium" or "high"; any other text acts as "medium". */
  effort: string;
  system: string;
  messages: ChatTurn[];
  tools: ToolSchema[];
  signal?: AbortSignal;
}

export type ChatEvent =
  | { type: "text_delta"; text: string }
  | { type: "tool_call"; id: string; name: string; input: Record<string, unknown> }
  | { type: "done"; stopReason?: string }
  | { type: "error"; message: string };

export interface StreamTimeouts {
  connectMs: number;
  firstTokenMs: number;
  totalMs: number;
  /**
   * After the first token, the longest wait for more of the answer: text that shows
   * something, or tool-call arguments where tools were offered (pings, comments, empty
   * deltas and white space do not count); the default when absent.
   */
  idleMs?: number;
}

export const defaultStreamTimeouts: Readonly<Required<StreamTimeouts>> = Object.freeze({
  connectMs: 10_000,
  firstTokenMs: 30_000,
  totalMs: 90_000,
  idleMs: 30_000,
});
