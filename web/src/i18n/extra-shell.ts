// Texts of the shell and settings screen beyond the shared groups: the never-clean
// list's load and save failures.
import type { Dictionary, Locale } from "./types";

export const extraShell: Record<Locale, Dictionary> = {
  "pt-BR": {
    whitelist: {
      loading: "Carregando a lista…",
      loadError: "Não deu para ler a lista de exclusões: {error}. Ela fica bloqueada para não sobrescrever o que está salvo.",
      saveError: "Não deu para salvar a lista de exclusões: {error}",
      saving: "Salvando…",
    },
  },
  en: {
    whitelist: {
      loading: "Loading the list…",
      loadError: "Couldn't read the never-clean list: {error}. Editing is locked so the saved list isn't overwritten.",
      saveError: "Couldn't save the never-clean list: {error}",
      saving: "Saving…",
    },
  },
};
