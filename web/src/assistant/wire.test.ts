import { describe, expect, it } from "vitest";
import { anthropicBody } from "./anthropic";
import { openRouterBody } from "./openrouter";
import { normalizeAssistantPrefs } from "./prefs";
import { splitDataLines } from "./stream";
import type { ChatRequest, ChatTurn } from "./types";

const conversation: ChatTurn[] = [
  { role: "user", content: "What is in Caches?" },
  { role: "assistant", content: null, tool_calls: [{ id: "c1", name: "list_items", input: { screen: "clean" } }, { id: "c2", name: "sizes" }] },
  { role: "tool", tool_call_id: "c1", content: "[1,2]", name: "list_items" },
  { role: "tool", tool_call_id: "c2", content: "{}" },
  { role: "assistant", content: "" },
  { role: "assistant", content: "Two items." },
  { role: "tool", tool_call_id: "c3", content: "late" },
  { role: "user", content: "Thanks" },
];
const tool = { name: "list_items", description: "Lists the screen's items", input_schema: { type: "object", properties: {} } };
const request = (over: Partial<ChatRequest> = {}): ChatRequest => ({
  model: "m",
  effort: "medium",
  system: "Be brief.",
  messages: conversation,
  tools: [],
  ...over,
});

describe("OpenRouter request body", () => {
  it("carries the system text first and every turn in the wire shape", () => {
    expect(openRouterBody(request({ tools: [tool] }))).toEqual({
      model: "m",
      stream: true,
      temperature: 0.5,
      messages: [
        { role: "system", content: "Be brief." },
        { role: "user", content: "What is in Caches?" },
        {
          role: "assistant",
          content: null,
          tool_calls: [
            { id: "c1", type: "function", function: { name: "list_items", arguments: '{"screen":"clean"}' } },
            { id: "c2", type: "function", function: { name: "sizes", arguments: "{}" } },
          ],
        },
        { role: "tool", tool_call_id: "c1", content: "[1,2]" },
        { role: "tool", tool_call_id: "c2", content: "{}" },
        { role: "assistant", content: "" },
        { role: "assistant", content: "Two items." },
        { role: "tool", tool_call_id: "c3", content: "late" },
        { role: "user", content: "Thanks" },
      ],
      tools: [{ type: "function", function: { name: "list_items", description: "Lists the screen's items", parameters: tool.input_schema } }],
    });
  });

  it.each([
    ["low", 0.2],
    ["medium", 0.5],
    ["high", 0.8],
    ["extreme", 0.5],
    ["", 0.5],
  ])("effort %j sends temperature %f and leaves out empty tools", (effort, temperature) => {
    const body = openRouterBody(request({ effort }));
    expect(body.temperature).toBe(temperature);
    expect(body).not.toHaveProperty("tools");
  });
});

describe("Anthropic request body", () => {
  it("folds tool results into user turns and drops empty assistant text", () => {
    expect(anthropicBody(request({ tools: [tool] }))).toEqual({
      model: "m",
      max_tokens: 4096,
      stream: true,
      system: "Be brief.",
      messages: [
        { role: "user", content: "What is in Caches?" },
        {
          role: "assistant",
          content: [
            { type: "tool_use", id: "c1", name: "list_items", input: { screen: "clean" } },
            { type: "tool_use", id: "c2", name: "sizes", input: {} },
          ],
        },
        {
          role: "user",
          content: [
            { type: "tool_result", tool_use_id: "c1", content: "[1,2]" },
            { type: "tool_result", tool_use_id: "c2", content: "{}" },
          ],
        },
        { role: "assistant", content: "Two items." },
        { role: "user", content: [{ type: "tool_result", tool_use_id: "c3", content: "late" }] },
        { role: "user", content: "Thanks" },
      ],
      output_config: { effort: "medium" },
      tools: [tool],
    });
  });

  it.each([
    ["low", 2048, "low"],
    ["medium", 4096, "medium"],
    ["high", 8192, "high"],
    // Unknown texts act as "medium" and are sent as such, never as raw text.
    ["extreme", 4096, "medium"],
    ["High", 4096, "medium"],
  ])("effort %j sends max_tokens %i and effort %j", (effort, maxTokens, sent) => {
    const body = anthropicBody(request({ effort }));
    expect(body.max_tokens).toBe(maxTokens);
    expect(body.output_config).toEqual({ effort: sent });
    expect(body).not.toHaveProperty("tools");
  });
});

describe("data lines", () => {
  it.each([
    ["data: a\ndata:b\n", ["a", "b"], ""],
    ["data: a\r\n\r\n: ping\nevent: x\ndata:   \ndata: b", ["a"], "data: b"],
    ["data: [DONE]  \nid: 4\n", ["[DONE]"], ""],
    // The line is trimmed first: white space before the field name still makes a data line.
    ["  data: [DONE]\n\tdata: x\n", ["[DONE]", "x"], ""],
    ["no newline yet", [], "no newline yet"],
    ["data: a\rdata: b\r\r: c\rdata: d", ["a", "b"], "data: d"],
  ])("%j gives %j and keeps %j", (buffer, payloads, rest) => {
    expect(splitDataLines(buffer)).toEqual({ payloads, rest });
  });
});

describe("normalizeAssistantPrefs", () => {
  it.each([
    [{ provider: "anthropic", model: "claude-sonnet-5-5" }, { provider: "anthropic", model: "claude-sonnet-5-5" }],
    [{ provider: "anthropic", model: "deepseek/deepseek-chat" }, { provider: "anthropic", model: "claude-haiku-5-5" }],
    [{ provider: "openai", model: "claude-haiku-5-5" }, { provider: "openrouter", model: "deepseek/deepseek-chat" }],
    [{ provider: "OpenRouter", model: "deepseek/deepseek-r1" }, { provider: "openrouter", model: "deepseek/deepseek-r1" }],
  ])("%j becomes %j, effort and transcripts untouched", (given, want) => {
    const prefs = normalizeAssistantPrefs({ ...given, effort: "odd", persistTranscripts: true });
    expect(prefs).toEqual({ ...want, effort: "odd", persistTranscripts: true });
  });
});
