// The current interface language: chosen at boot, changed only by setLocale.

import type { Locale } from "./types";

export const LOCALES: readonly Locale[] = ["pt-BR", "en"];
export const DEFAULT_LOCALE: Locale = "pt-BR";
export const LOCALE_STORAGE_KEY = "locale";
export const LOCALE_EVENT = "nimbra:locale";

let current: Locale = DEFAULT_LOCALE;

export function isLocale(value: unknown): value is Locale {
  return value === "pt-BR" || value === "en";
}

export function getLocale(): Locale {
  return current;
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

/** The language for a browser language tag: any Portuguese gives "pt-BR", anything else "en". */
export function localeForTag(tag: string | undefined | null): Locale {
  return (tag ?? "").toLowerCase().startsWith("pt") ? "pt-BR" : "en";
}

// Screen readers, hyphenation and spelling read the page's language from <html lang>.
function markDocument(code: Locale): void {
  if (typeof document !== "undefined") document.documentElement.lang = code;
}

/** Settles the language at boot from the stored choice, else the system language. Stores nothing. */
export function initLocale(): Locale {
  let stored: string | null = null;
  try {
    stored = storage()?.getItem(LOCALE_STORAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  current = isLocale(stored)
    ? stored
    : localeForTag(typeof navigator === "undefined" ? undefined : navigator.language);
  markDocument(current);
  return current;
}

/** Stores and switches the language, then tells the page (the shell re-renders and resends tray texts). */
export function setLocale(code: Locale): void {
  if (!isLocale(code)) return;
  try {
    storage()?.setItem(LOCALE_STORAGE_KEY, code);
  } catch {
    // Storage full or blocked: the switch still applies for this session.
  }
  current = code;
  markDocument(code);
  if (typeof window !== "undefined" && typeof window.dispatchEvent === "function") {
    window.dispatchEvent(new Event(LOCALE_EVENT));
  }
}
