// The assistant's provider side: preferences tables, clients, errors and the one-shot ask.
export * from "./prefs";
export * from "./types";
export { assistantErrorCodes, classifyAssistantError, statusToAssistantError } from "./errors";
export type { AssistantErrorCode } from "./errors";
export { StreamWatchdog } from "./watchdog";
export { AnthropicClient, OpenRouterClient, askOnce, getAssistantClient } from "./clients";
export type { AssistantClient } from "./clients";
