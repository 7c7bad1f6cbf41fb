// Host-only features in browser mode: launch at login, self-update and the assistant's
// key and preferences.
import type { AssistantPrefsDto, UpdateInfo } from "../api/types";
import { flag, mock } from "./state";

export function sampleLaunchAtLogin(): boolean {
  return flag("nimbra.mock.autostart") === "1";
}

export function sampleSetLaunchAtLogin(enabled: boolean): boolean {
  localStorage.setItem("nimbra.mock.autostart", enabled ? "1" : "0");
  return enabled;
}

export function sampleAppUpdateCheck(): UpdateInfo | null {
  const version = flag("nimbra.mock.appUpdate");
  if (!version) return null;
  return { version, current_version: "0.1.4", notes: "Correções e melhorias.", date: null };
}

const PREFS_KEY = "nimbra.assistantPrefs.v1";
const defaultPrefs: AssistantPrefsDto = {
  provider: "openrouter",
  model: "deepseek/deepseek-chat",
  effort: "medium",
  persistTranscripts: false,
};

export function sampleAssistantPrefs(): AssistantPrefsDto {
  const text = flag(PREFS_KEY);
  if (!text) return { ...defaultPrefs };
  try {
    const stored: unknown = JSON.parse(text);
    if (!stored || typeof stored !== "object" || Array.isArray(stored)) return { ...defaultPrefs };
    return { ...defaultPrefs, ...(stored as Partial<AssistantPrefsDto>) };
  } catch {
    return { ...defaultPrefs };
  }
}

export function sampleSetAssistantPrefs(prefs: AssistantPrefsDto): undefined {
  localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
  return undefined;
}

function providerOf(provider?: string | null): string {
  if (provider) return provider;
  return sampleAssistantPrefs().provider === "anthropic" ? "anthropic" : "openrouter";
}

export function sampleKeySet(key: string, provider?: string | null): undefined {
  mock.assistantKeys.set(providerOf(provider), key);
  return undefined;
}

export function sampleKeyGet(provider?: string | null): string | null {
  return mock.assistantKeys.get(providerOf(provider)) ?? null;
}

export function sampleKeyDelete(provider?: string | null): undefined {
  mock.assistantKeys.delete(providerOf(provider));
  return undefined;
}

export function sampleKeyStatus(provider?: string | null): boolean {
  return !!mock.assistantKeys.get(providerOf(provider));
}
