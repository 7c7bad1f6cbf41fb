// A dictionary is a tree: groups at the first level, texts or subgroups below.
export interface Dictionary {
  [name: string]: string | Dictionary;
}

export type Locale = "pt-BR" | "en";

export type Params = Record<string, string | number | boolean | null | undefined>;
