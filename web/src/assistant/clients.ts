/// <reference types="vite/client" />
// The two provider clients behind one shape, one client per provider id for the page's
// lifetime, and `askOnce`, the one-shot question the inline assistant asks.
//
//   for await (const event of getAssistantClient("anthropic").chat(request)) show(event);
//   const answer = await askOnce("What is ~/Library/Caches?", systemText);
import { api } from "../api";
import { anthropicWire } from "./anthropic";
import { openRouterWire } from "./openrouter";
import { assistantModels, normalizeAssistantPrefs, type AssistantModel, type AssistantProviderId } from "./prefs";
import { streamChat, type ClientOptions, type ProviderWire } from "./stream";
import { abortError } from "./watchdog";
import type { ChatEvent, ChatRequest } from "./types";

const PROVIDER_ORIGINS: Readonly<Record<AssistantProviderId, string>> = {
  openrouter: "https://openrouter.ai",
  anthropic: "https://api.anthropic.com",
};

// Only the test build can point the clients elsewhere (a local stand-in); the production
// build drops this branch and always talks to the origins the page's policy admits.
const testOrigins: Partial<Record<AssistantProviderId, string>> = {};

export function setProviderOriginForTests(provider: AssistantProviderId, origin: string | null): void {
  if (import.meta.env.MODE !== "test") throw new Error("provider origins are fixed outside tests");
  if (origin === null) delete testOrigins[provider];
  else testOrigins[provider] = origin;
}

export function providerOrigin(provider: AssistantProviderId): string {
  if (import.meta.env.MODE === "test") return testOrigins[provider] ?? PROVIDER_ORIGINS[provider];
  return PROVIDER_ORIGINS[provider];
}

export interface AssistantClient {
  readonly id: AssistantProviderId;
  listModels(): readonly AssistantModel[];
  /** One streamed request; never throws, every failure becomes an event. */
  chat(request: ChatRequest): AsyncGenerator<ChatEvent, void, undefined>;
}

export type AssistantClientOptions = Partial<ClientOptions>;

class ProviderClient implements AssistantClient {
  readonly id: AssistantProviderId;
  private readonly options: ClientOptions;

  constructor(
    private readonly wire: ProviderWire,
    options: AssistantClientOptions = {},
  ) {
    this.id = wire.id;
    this.options = {
      keySource: options.keySource ?? ((provider) => api.assistantKeyGet(provider)),
      baseUrl: options.baseUrl ?? (() => providerOrigin(wire.id)),
      timeouts: options.timeouts,
      fetch: options.fetch,
    };
  }

  listModels(): readonly AssistantModel[] {
    return assistantModels[this.id];
  }

  chat(request: ChatRequest): AsyncGenerator<ChatEvent, void, undefined> {
    return streamChat(this.wire, this.options, request);
  }
}

export class OpenRouterClient extends ProviderClient {
  constructor(options?: AssistantClientOptions) {
    super(openRouterWire, options);
  }
}

export class AnthropicClient extends ProviderClient {
  constructor(options?: AssistantClientOptions) {
    super(anthropicWire, options);
  }
}

const clients = new Map<string, AssistantClient>();

export function getAssistantClient(provider = "openrouter"): AssistantClient {
  let client = clients.get(provider);
  if (!client) {
    client = provider === "anthropic" ? new AnthropicClient() : new OpenRouterClient();
    clients.set(provider, client);
  }
  return client;
}

/**
 * The choices a request acts on. Choices that could not be read are no choice: the request
 * is not sent to a provider the user may never have picked, and it fails with
 * "PREFS_NOT_READ" (the failure itself as its cause), which says so rather than blame the AI.
 */
export async function requestPrefs() {
  try {
    return normalizeAssistantPrefs(await api.getAssistantPrefs());
  } catch (failure) {
    throw new Error("PREFS_NOT_READ", { cause: failure });
  }
}

/**
 * One user message without tools; the whole answer, trimmed. Throws the first error's code.
 * When `signal` aborts, the request ends and the call throws an abort error: a question the
 * user closed has no answer, not even the part of one that had come.
 */
export async function askOnce(user: string, system: string, signal?: AbortSignal): Promise<string> {
  const prefs = await requestPrefs();
  const client = getAssistantClient(prefs.provider);
  let answer = "";
  // Leaving the loop early (the throw below) closes the stream, and with it the request.
  for await (const event of client.chat({
    model: prefs.model,
    effort: prefs.effort,
    system,
    messages: [{ role: "user", content: user }],
    tools: [],
    signal,
  })) {
    if (signal?.aborted) break;
    if (event.type === "text_delta") answer += event.text;
    else if (event.type === "error") throw new Error(event.message);
  }
  if (signal?.aborted) throw abortError();
  return answer.trim();
}
