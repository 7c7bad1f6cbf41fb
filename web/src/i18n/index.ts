// The interface's texts: lookup by dotted key in the current language, the
// choice of language and its storage, and locale-aware date and number forms.
//
//   translate("trash.count", { count: 3 })   // "3 item(ns) na Lixeira"
//   setLocale("en")                          // stores it, fires "nimbra:locale"

import { en } from "./en";
import { extraShell } from "./extra-shell";
import { getLocale } from "./locale";
import { ptBR } from "./pt-BR";
import type { Dictionary, Locale, Params } from "./types";

export type { Dictionary, Locale, Params } from "./types";
export {
  DEFAULT_LOCALE,
  LOCALES,
  LOCALE_EVENT,
  LOCALE_STORAGE_KEY,
  getLocale,
  initLocale,
  isLocale,
  localeForTag,
  setLocale,
} from "./locale";
export {
  formatCount,
  formatDate,
  formatDateTime,
  formatDefaultDate,
  formatDiskMapDate,
  formatNumber,
  formatShortDate,
} from "./format";

export const dictionaries: Record<Locale, Dictionary> = {
  "pt-BR": { ...ptBR, ...extraShell["pt-BR"] },
  en: { ...en, ...extraShell.en },
};

const own = (node: Dictionary, name: string) => (Object.prototype.hasOwnProperty.call(node, name) ? node[name] : undefined);

/**
 * The text at a dotted key, or undefined when the key is missing or names a group. A
 * count's form for one stands beside its text under the text's name and ".one"
 * ("entries.one" next to "entries"), so "clean.entries.one" names it.
 */
export function lookupMessage(dictionary: Dictionary, key: string): string | undefined {
  const names = key.split(".");
  let node: string | Dictionary | undefined = dictionary;
  for (let i = 0; i < names.length; i++) {
    if (node === undefined || typeof node === "string") return undefined;
    if (i === names.length - 2 && names[i + 1] === "one") {
      const one = own(node, `${names[i]}.one`);
      if (typeof one === "string") return one;
    }
    node = own(node, names[i]);
  }
  return typeof node === "string" ? node : undefined;
}

/**
 * Replaces every "{name}" whose name is a param. One pass over the text, so a
 * value that itself contains braces (a path, an error text) is never rewritten.
 * Placeholders without a param, or whose param is null/undefined, stay as written.
 */
export function fillPlaceholders(text: string, params?: Params): string {
  if (!params) return text;
  return text.replace(/\{([^{}]+)\}/g, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const value = params[name];
    return value === undefined || value === null ? whole : String(value);
  });
}

export function translate(key: string, params?: Params): string {
  const text = lookupMessage(dictionaries[getLocale()], key);
  if (!text) {
    console.warn("Missing translation for key: " + key);
    return key;
  }
  return fillPlaceholders(text, params);
}

/**
 * A text that counts something: its form for one ("<key>.one") when the count is 1 and the
 * key has one, else the text itself, with `count` among the params.
 */
export function translateCount(key: string, count: number, params?: Params): string {
  const one = count === 1 ? lookupMessage(dictionaries[getLocale()], `${key}.one`) : undefined;
  return one ? fillPlaceholders(one, { ...params, count }) : translate(key, { ...params, count });
}

/** The text when the key exists, else the fallback untouched (no filling, no warning). */
export function translateOr(key: string, fallback: string, params?: Params): string {
  const text = lookupMessage(dictionaries[getLocale()], key);
  return text ? fillPlaceholders(text, params) : fallback;
}
