import type { Dictionary } from "../types";

/** A list or figure that may be short: some of what it comes from could not be read. */
export const unread: Dictionary = {
  one: "Não foi possível ler 1 pasta ou arquivo: o que há nele pode estar faltando aqui.",
  many: "Não foi possível ler {count} pastas ou arquivos: o que há neles pode estar faltando aqui.",
  which: "Ver quais",
  atLeast: "pelo menos {value}",
  atLeastStart: "Pelo menos {value}",
};
