import { afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../i18n";
import { engineWordsText } from "./engineWords";

afterEach(() => setLocale("pt-BR"));

describe("the engine's own sentences in the language shown", () => {
  // What the engine said (kept as it stands in Portuguese), and the same in English.
  const cases: [string, string][] = [
    ["sem resposta em 30s", "no answer in 30s"],
    ["tmutil listlocalsnapshots: sem resposta em 30s", "tmutil listlocalsnapshots: no answer in 30s"],
    ["falha ao executar: No such file or directory (os error 2)", "could not start: No such file or directory (os error 2)"],
    ["docker version: falha ao executar: Permission denied: x", "docker version: could not start: Permission denied: x"],
    ["resposta ilegível", "unreadable answer"],
    ["brew cleanup: resposta ilegível", "brew cleanup: unreadable answer"],
    ["não executado, o git já ficou sem resposta em 30s", "not run, git had already given no answer in 30s"],
    ["git worktree list: não executado, o git já ficou sem resposta em 4s", "git worktree list: not run, git had already given no answer in 4s"],
    ["não executado: pmset já ficou sem resposta", "not run: pmset had already given no answer"],
    ["não executado: o tempo da leitura acabou", "not run: the time for the reading ran out"],
    ["saída acima de 16 MiB", "output over 16 MiB"],
    ["/Users/ana/dev/a: b/.git: pastas demais no repositório", "/Users/ana/dev/a: b/.git: too many folders in the repository"],
    // Words the engine did not write stay as they are, in both languages.
    ["docker version: Permission denied (os error 13)", "docker version: Permission denied (os error 13)"],
    ["sem resposta em 30s, de novo", "sem resposta em 30s, de novo"],
  ];
  it.each(cases)("%s", (pt, en) => {
    setLocale("pt-BR");
    expect(engineWordsText(pt)).toBe(pt);
    setLocale("en");
    expect(engineWordsText(pt)).toBe(en);
  });

  it("gives nothing for nothing", () => {
    setLocale("en");
    expect(engineWordsText(null)).toBeUndefined();
    expect(engineWordsText(undefined)).toBeUndefined();
  });
});
