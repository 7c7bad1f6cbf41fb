// The assistant: provider clients and preferences, inline turns, tools and confirmations,
// the chat store, and the pieces the assistant screens plug in.
export * from "./prefs";
export * from "./types";
export { assistantErrorCodes, classifyAssistantError, statusToAssistantError } from "./errors";
export type { AssistantErrorCode } from "./errors";
export { StreamWatchdog } from "./watchdog";
export { AnthropicClient, OpenRouterClient, askOnce, getAssistantClient } from "./clients";
export type { AssistantClient } from "./clients";
export * from "./contextPack";
export * from "./prompts";
export * from "./inlineTurn";
export * from "./folderHints";
export * from "./pathGuard";
export * from "./toolSchemas";
export * from "./toolExecutor";
export * from "./toolSources";
export * from "./confirmationBus";
export * from "./toolRegistry";
export * from "./redact";
export * from "./chatStore";
export * from "./inlineChips";
export * from "./useInlineAssistant";
export * from "./useConfirmationListener";
export * from "./screenAdapters";
export { SmartChipBar } from "./SmartChipBar";
export { InlineAiCard } from "./InlineAiCard";
export { WhatIsThisButton } from "./WhatIsThisButton";
export { AssistantBar } from "./AssistantBar";
