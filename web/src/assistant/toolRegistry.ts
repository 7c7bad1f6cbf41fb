// The tools as one object for a model's turn: the schemas to offer and a runner that
// takes a fresh context per call and announces prepared destructive steps on the bus.
import { getLocale } from "../i18n";
import { publishConfirmationRequest } from "./confirmationBus";
import { executeAssistantTool, type ToolContext, type ToolResult } from "./toolExecutor";
import { assistantToolSchemas } from "./toolSchemas";
import type { ToolSchema } from "./types";

export interface ToolRegistry {
  schemas: readonly ToolSchema[];
  execute: (name: string, input: unknown) => Promise<ToolResult>;
}

const known = new Set(assistantToolSchemas.map((schema) => schema.name));

export function createToolRegistry(contextOf: () => ToolContext): ToolRegistry {
  return {
    schemas: assistantToolSchemas,
    async execute(name, input) {
      if (!known.has(name)) return { ok: false, error: "unknown_tool" };
      const context = contextOf();
      const filled: ToolContext = context.locale ? context : { ...context, locale: getLocale() };
      const result = await executeAssistantTool(name, input, filled);
      if (result.needs_confirmation) publishConfirmationRequest(result.needs_confirmation);
      return result;
    },
  };
}
