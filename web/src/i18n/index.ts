// Temporary stand-in for the dictionaries: the lookup and the few texts the call layer
// needs, until the full dictionaries land.
export interface Dictionary {
  [name: string]: string | Dictionary;
}
export type Locale = "pt-BR" | "en";
export type Params = Record<string, string | number | boolean | null | undefined>;

const ptEngine: Dictionary = {
  not_a_directory: "{path} não é uma pasta de verdade",
  outside_home: "{path} está fora da sua pasta de usuário",
  io_at: "{path}: {detail}",
  io: "Erro de leitura/gravação: {detail}",
  unsafe_path: "Caminho recusado por segurança: {path}",
  worktree_dirty: "{path} tem {count} alteração(ões) não commitada(s) — ficou de fora",
  no_home: "Pasta de usuário não encontrada",
};
const enEngine: Dictionary = {
  not_a_directory: "{path} is not a real folder",
  outside_home: "{path} is outside your user folder",
  io_at: "{path}: {detail}",
  io: "Read/write error: {detail}",
  unsafe_path: "Path refused for safety: {path}",
  worktree_dirty: "{path} has {count} uncommitted change(s) — skipped",
  no_home: "User folder not found",
};

export const dictionaries: Record<Locale, Dictionary> = {
  "pt-BR": {
    engine: ptEngine,
    common: {
      unknownError: "Erro desconhecido",
      loading: "Carregando…",
      cancel: "Cancelar",
      timeout: "{label} passou de {secs}s — tente uma pasta menor ou menos profundidade.",
    },
  },
  en: {
    engine: enEngine,
    common: {
      unknownError: "Unknown error",
      loading: "Loading…",
      cancel: "Cancel",
      timeout: "{label} took more than {secs}s — try a smaller folder or less depth.",
    },
  },
};

let current: Locale = "pt-BR";

export function lookupMessage(dict: Dictionary, key: string): string | undefined {
  let node: string | Dictionary | undefined = dict;
  for (const name of key.split(".")) {
    if (node === undefined || typeof node === "string") return undefined;
    node = node[name];
  }
  return typeof node === "string" ? node : undefined;
}

function fill(text: string, params?: Params): string {
  if (!params) return text;
  let out = text;
  for (const [name, value] of Object.entries(params)) out = out.split(`{${name}}`).join(String(value));
  return out;
}

export function translate(key: string, params?: Params): string {
  const text = lookupMessage(dictionaries[current], key);
  if (!text) {
    console.warn(`Missing translation for key: ${key}`);
    return key;
  }
  return fill(text, params);
}

export function translateOr(key: string, fallback: string, params?: Params): string {
  return lookupMessage(dictionaries[current], key) ? translate(key, params) : fallback;
}

export function getLocale(): Locale {
  return current;
}

export function initLocale(): void {
  const stored = localStorage.getItem("locale");
  if (stored === "pt-BR" || stored === "en") current = stored;
  else current = (navigator.language || "").toLowerCase().startsWith("pt") ? "pt-BR" : "en";
}

export function setLocale(code: Locale): void {
  localStorage.setItem("locale", code);
  current = code;
  window.dispatchEvent(new Event("nimbra:locale"));
}
