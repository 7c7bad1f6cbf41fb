// One inline turn: the screen's pack as system text, the intent's prompt as the one user
// message, the reply read as a short card, and for "select safe" the one selection the
// turn may make. No tool is offered to the model.
//
//   const result = await runInlineIntent({ intent: "what_is_this", pack, hasApiKey: true }, { send: askOnce, executeTool });
import { errorText } from "../api";
import { renderContextPack, type ContextPack } from "./contextPack";
import { MAX_JSON_DEPTH, nestsDeeperThan, parseShallowJson } from "./jsonDepth";
import { intentPrompt, type ModelIntent } from "./prompts";
import { showsSomething } from "./visibleText";
import type { ToolResult } from "./toolExecutor";

export type CardAction = "select_paths" | "explain" | "propose_trash";

export interface InlineCard {
  summary: string;
  risk?: string;
  suggestion?: string;
  ids?: string[];
  paths?: string[];
  actions: CardAction[];
  /** Set on the screen when the card names items that could not (all) be selected. */
  notice?: string;
  /** The card is about its own items only: with none selected, its actions confirm nothing. */
  scoped?: boolean;
}

export type InlineTurnResult =
  | { kind: "card"; card: InlineCard; selected?: { ids: string[]; paths: string[] } }
  | { kind: "need_key" }
  | { kind: "need_selection" }
  | { kind: "error"; error: string };

export const assistantScreens: readonly string[] = ["clean", "disk", "duplicates", "large", "startup", "uninstall"];

export function cardActionsFor(screen: string): CardAction[] {
  return assistantScreens.includes(screen) ? ["select_paths", "explain", "propose_trash"] : [];
}

const FENCED = /```(?:json)?\s*([\s\S]*?)```/i;
const RISK_LINE = /^(?:risco|risk)\s*:\s*(.+)$/i;
const SUGGESTION_LINE = /^(?:sugest[aã]o|suggestion)\s*:\s*(.+)$/i;

function jsonCard(reply: string): Omit<InlineCard, "actions"> | null {
  const trimmed = reply.trim();
  const fenced = FENCED.exec(trimmed);
  const text = fenced ? fenced[1].trim() : trimmed;
  if (!text.startsWith("{")) return null;
  // Past any real card's depth the reply is refused like any other provider failure: its
  // raw text is no summary to show.
  if (nestsDeeperThan(text, MAX_JSON_DEPTH)) throw new Error("PROVIDER_ERROR");
  let value: unknown;
  try {
    value = parseShallowJson(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const summary = typeof v.summary === "string" ? v.summary : typeof v.text === "string" ? v.text : null;
  if (summary === null) return null;
  const card: Omit<InlineCard, "actions"> = { summary };
  if (typeof v.risk === "string") card.risk = v.risk;
  if (typeof v.suggestion === "string") card.suggestion = v.suggestion;
  if (Array.isArray(v.ids)) card.ids = v.ids.map((x) => (typeof x === "string" ? x : JSON.stringify(x) ?? String(x)));
  if (Array.isArray(v.paths)) card.paths = v.paths.map((x) => (typeof x === "string" ? x : JSON.stringify(x) ?? String(x)));
  return card;
}

/** The reply as a card; throws PROVIDER_ERROR for a card object nested past the depth limit. */
export function parseCardReply(reply: string, screen: string): InlineCard {
  const actions = cardActionsFor(screen);
  const fromJson = jsonCard(reply);
  if (fromJson && showsSomething(fromJson.summary)) return { ...fromJson, actions };
  let risk: string | undefined;
  let suggestion: string | undefined;
  const rest: string[] = [];
  for (const line of reply.split("\n")) {
    const stripped = line.trim();
    const riskMatch = RISK_LINE.exec(stripped);
    const suggestionMatch = riskMatch ? null : SUGGESTION_LINE.exec(stripped);
    if (riskMatch) risk = riskMatch[1].trim();
    else if (suggestionMatch) suggestion = suggestionMatch[1].trim();
    else rest.push(line);
  }
  const joined = rest.map((line) => line.trim()).filter((line) => line !== "").join(" ").trim();
  const card: InlineCard = { summary: joined || reply.trim(), actions };
  if (risk !== undefined) card.risk = risk;
  if (suggestion !== undefined) card.suggestion = suggestion;
  return card;
}

export interface InlineTurnInput {
  intent: ModelIntent;
  pack: ContextPack;
  hasApiKey: boolean;
  priorSummary?: string;
}

export interface InlineTurnDeps {
  send: (user: string, system: string) => Promise<string>;
  executeTool: (name: string, input: unknown) => Promise<ToolResult>;
}

export async function runInlineIntent(input: InlineTurnInput, deps: InlineTurnDeps): Promise<InlineTurnResult> {
  if (!input.hasApiKey) return { kind: "need_key" };
  const selection = input.pack.selection;
  if (input.intent === "explain_selected" && selection.ids.length === 0 && selection.paths.length === 0) {
    return { kind: "need_selection" };
  }
  try {
    const system = renderContextPack(input.pack);
    const user = intentPrompt(input.intent, input.pack.locale, input.priorSummary);
    const reply = await deps.send(user, system);
    // An answer that shows nothing (or one made of tool calls only, which carry no text
    // here) is no card: nothing to read, and nothing its actions could act on.
    if (!showsSomething(reply)) return { kind: "error", error: "PROVIDER_ERROR" };
    const card = parseCardReply(reply, input.pack.screen);
    if (input.intent === "select_safe" && ((card.ids?.length ?? 0) > 0 || (card.paths?.length ?? 0) > 0)) {
      const selected = { ids: card.ids ?? [], paths: card.paths ?? [] };
      try {
        await deps.executeTool("select_items", selected);
      } catch {
        // The card is still worth showing when the selection step fails.
      }
      return { kind: "card", card, selected };
    }
    return { kind: "card", card };
  } catch (error) {
    return { kind: "error", error: errorText(error) };
  }
}
