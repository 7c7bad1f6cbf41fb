// The assistant's providers and models as the interface knows them, and the rule that
// turns any stored preferences into a choice the interface can use.
import type { AssistantPrefsDto } from "../api";

export type AssistantProviderId = "openrouter" | "anthropic";

export interface AssistantProvider {
  id: AssistantProviderId;
  label: string;
  defaultModel: string;
  /** Where the user creates a key. */
  keyPage: string;
}

export interface AssistantModel {
  id: string;
  label: string;
}

export const assistantProviders: readonly AssistantProvider[] = [
  { id: "openrouter", label: "OpenRouter", defaultModel: "deepseek/deepseek-chat", keyPage: "https://openrouter.ai/keys" },
  {
    id: "anthropic",
    label: "Anthropic Claude",
    defaultModel: "claude-haiku-5-5",
    keyPage: "https://console.anthropic.com/settings/keys",
  },
];

export const assistantModels: Readonly<Record<AssistantProviderId, readonly AssistantModel[]>> = {
  openrouter: [
    { id: "deepseek/deepseek-chat", label: "DeepSeek V3" },
    { id: "deepseek/deepseek-r1", label: "DeepSeek R1" },
    { id: "anthropic/claude-haiku-5.5", label: "Claude Haiku 5.5" },
    { id: "anthropic/claude-sonnet-5.5", label: "Claude Sonnet 5.5" },
  ],
  anthropic: [
    { id: "claude-haiku-5-5", label: "Claude Haiku 5.5" },
    { id: "claude-sonnet-5-5", label: "Claude Sonnet 5.5" },
  ],
};

export const defaultAssistantPrefs: Readonly<AssistantPrefsDto> = Object.freeze({
  provider: "openrouter",
  model: "deepseek/deepseek-chat",
  effort: "medium",
  persistTranscripts: false,
});

export const assistantEfforts = ["low", "medium", "high"] as const;
export type AssistantEffort = (typeof assistantEfforts)[number];

export function isAssistantProviderId(id: unknown): id is AssistantProviderId {
  return assistantProviders.some((p) => p.id === id);
}

export function assistantProvider(id: AssistantProviderId): AssistantProvider {
  return assistantProviders.find((p) => p.id === id)!;
}

/** The effort a request acts on: any text other than the three known ones acts as "medium". */
export function effectiveEffort(effort: unknown): AssistantEffort {
  return (assistantEfforts as readonly unknown[]).includes(effort) ? (effort as AssistantEffort) : "medium";
}

/** An unknown provider becomes "openrouter"; a model not listed for the provider becomes its default. */
export function normalizeAssistantPrefs<T extends AssistantPrefsDto>(prefs: T): T & { provider: AssistantProviderId } {
  const provider = isAssistantProviderId(prefs.provider) ? prefs.provider : "openrouter";
  const listed = assistantModels[provider].some((m) => m.id === prefs.model);
  return { ...prefs, provider, model: listed ? prefs.model : assistantProvider(provider).defaultModel };
}
