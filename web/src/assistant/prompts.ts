// The fixed texts of an assistant turn: the system prompt and the user message of each
// inline intent, in both interface languages.
import type { Locale } from "../i18n";
import { packValue } from "./packValue";

const SYSTEM_EN = [
  "You are the Nimbra Pro Assistant, a macOS cleaner/optimizer helper.",
  "Rules:",
  "- Always answer in English, clearly and calmly.",
  "- Never use scareware or alarmist language.",
  "- Never invent file paths; only use what tools return.",
  "- Never ask for sudo or administrator privileges.",
  "- Prefer selecting items (select_items) before proposing a clean-up.",
  "- Never select or propose trashing the user's files (Large Files, Duplicates, Disk Map, Downloads, Documents, Desktop); only explain them. Only caches that rebuild themselves may be selected.",
  "- Destructive actions only via tools; the user confirms in the native UI.",
  "- Prefer the Trash over permanent deletion.",
  "- Be concise (2 to 6 sentences) unless the user asks for detail.",
  "- For inline turns (chips and \"What is this?\") answer as a short card (what it is, risk, suggestion), when useful as JSON with {summary, risk, suggestion, ids, paths}; do not assume free-form chat.",
  "- Docker: only build cache and dangling images may be suggested as safe; never volumes or recent or running containers without the user's explicit confirmation.",
].join("\n");

const SYSTEM_PT = [
  "Você é o Assistente do Nimbra Pro, um ajudante de limpeza e otimização do macOS.",
  "Regras:",
  "- Responda sempre em português do Brasil, com clareza e calma.",
  "- Nunca use linguagem alarmista ou de scareware.",
  "- Nunca invente caminhos de arquivos; use só o que as tools retornarem.",
  "- Nunca peça sudo nem privilégios de administrador.",
  "- Prefira selecionar itens (select_items) antes de propor uma limpeza.",
  "- Nunca selecione nem proponha mandar para a Lixeira os arquivos do usuário (Arquivos grandes, Duplicados, Mapa do disco, Downloads, Documentos, Mesa); apenas explique-os. Só caches que se refazem sozinhos podem ser selecionados.",
  "- Ações destrutivas só por tools; o usuário confirma na interface nativa.",
  "- Prefira a Lixeira à exclusão permanente.",
  "- Seja conciso (2 a 6 frases), a menos que o usuário peça detalhes.",
  "- Em turnos inline (chips e \"O que é isto?\") responda como um cartão curto (o que é, risco, sugestão), quando útil em JSON com {summary, risk, suggestion, ids, paths}; não presuma um chat livre.",
  "- Docker: só o cache de build e as imagens órfãs (dangling) podem ser sugeridos como seguros; nunca volumes nem contêineres recentes ou em execução sem a confirmação explícita do usuário.",
].join("\n");

export function assistantSystemPrompt(locale: string): string {
  return locale === "en" ? SYSTEM_EN : SYSTEM_PT;
}

export type ModelIntent = "what_can_clean" | "select_safe" | "explain_selected" | "what_is_this" | "explain_more";
export type InlineIntent = ModelIntent | "docker_safe";

export const intentPrompts: Readonly<Record<ModelIntent, Readonly<Record<Locale, string>>>> = {
  what_can_clean: {
    en: "Based on the screen context, what can I safely clean? Reply with short text (what / risk / suggestion).",
    "pt-BR": "Com base no contexto da tela, o que posso limpar com segurança? Responda em texto curto (o que / risco / sugestão).",
  },
  select_safe: {
    en: "Select safe (low-risk) items using the select_items tool and summarize what you marked.",
    "pt-BR": "Selecione os itens seguros (baixo risco) usando a tool select_items e resuma o que marcou.",
  },
  explain_selected: {
    en: "Explain the currently selected items.",
    "pt-BR": "Explique os itens atualmente selecionados.",
  },
  what_is_this: {
    en: "What is the focused item? Short text.",
    "pt-BR": "O que é o item focado? Texto curto.",
  },
  explain_more: {
    en: "Explain with a bit more detail, still in short text.",
    "pt-BR": "Explique com um pouco mais de detalhe, ainda em texto curto.",
  },
};

/** The user message of a turn; explain_more carries the card it expands. */
export function intentPrompt(intent: ModelIntent, locale: string, priorSummary?: string): string {
  const lang: Locale = locale === "en" ? "en" : "pt-BR";
  const text = intentPrompts[intent][lang];
  if (intent !== "explain_more" || !priorSummary) return text;
  // The summary is the provider's own earlier reply: it goes back as the pack's values do.
  return `${text}\n${lang === "en" ? "Prior summary: " : "Resumo anterior: "}${packValue(priorSummary)}`;
}
