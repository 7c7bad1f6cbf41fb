// The program runner's and git's own sentences (Portuguese, whatever the screen shows) in
// the language shown, for hovers and details. What the engine puts before them (the
// program and its arguments, a path) and the system's own words inside them stay verbatim.
import { translate } from "../i18n";

// Whole sentences the engine writes, each after an optional "<program or path>: ".
// The git one goes first: it ends like the plain time-out.
const PHRASES: readonly [RegExp, string, readonly string[]][] = [
  [/^não executado, o git já ficou sem resposta em (\d+)s$/, "gitNotRun", ["seconds"]],
  [/^não executado: (.+) já ficou sem resposta$/, "toolNotRun", ["tool"]],
  [/^não executado: o tempo da leitura acabou$/, "readingOver", []],
  [/^sem resposta em (\d+)s$/, "timedOut", ["seconds"]],
  [/^falha ao executar: ([\s\S]*)$/, "notStarted", ["error"]],
  [/^resposta ilegível$/, "unreadableAnswer", []],
  [/^saída acima de (\d+) MiB$/, "overCap", ["mib"]],
  [/^pastas demais no repositório$/, "tooManyFolders", []],
];

/** The engine's sentence in the current language; any other text as it stands. */
export function engineWordsText(text: string | null | undefined): string | undefined {
  if (text == null) return undefined;
  // Each ": " may end the prefix, the start of the text being no prefix at all.
  for (let cut = 0; ; ) {
    const said = text.slice(cut);
    for (const [pattern, key, names] of PHRASES) {
      const found = pattern.exec(said);
      if (!found) continue;
      const params = Object.fromEntries(names.map((name, i) => [name, found[i + 1]]));
      return text.slice(0, cut) + translate(`outcome.words.${key}`, params);
    }
    const next = text.indexOf(": ", cut);
    if (next < 0) return text;
    cut = next + 2;
  }
}
