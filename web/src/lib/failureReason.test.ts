import { afterEach, describe, expect, it } from "vitest";
import { withSkipReasons } from "../api/errors";
import type { CleanReport, ReasonKind } from "../api/types";
import { setLocale, type Locale } from "../i18n";
import { reasonText } from "./failureReason";
import { cleanRemovalOutcome, failureDetails, failureLine, failuresOf } from "./removalOutcome";

afterEach(() => setLocale("pt-BR"));

describe("a failure's reason in the current language", () => {
  // kind, tool, Portuguese, English
  const cases: [ReasonKind, string | null, string, string][] = [
    ["permission", null, "o macOS não permitiu (sem permissão)", "macOS did not allow it (no permission)"],
    ["in_use", null, "está em uso", "it is in use"],
    ["missing", null, "não existe mais", "it is no longer there"],
    // A file where a folder should be is no absent item.
    ["not_a_folder", null, "parte do caminho não é uma pasta", "part of its path is not a folder"],
    ["not_a_file", null, "algo que devia ser um arquivo comum não é", "something that should be an ordinary file is not one"],
    ["link_loop", null, "um link no caminho forma um laço, ou é um link que não é seguido", "a link on its way goes round in a loop, or is one that is not followed"],
    ["not_empty", null, "já há algo no lugar", "something is already in its place"],
    ["other_volume", null, "está em outro disco", "it is on another disk"],
    ["changed", null, "mudou depois da verificação", "it changed after it was checked"],
    ["other_repository", null, "o .git dele leva a outro repositório, então o git não rodou nele", "its .git leads to another repository, so git was not run there"],
    ["no_git_file", null, "não tem o arquivo .git, então o git não rodou nele", "it has no .git file, so git was not run there"],
    ["tool_unavailable", "purge", "não foi possível executar purge (não instalado ou sem permissão)", "purge could not run (not installed or not allowed)"],
    ["tool_failed", "qlmanage", "qlmanage informou uma falha", "qlmanage reported a failure"],
    ["timed_out", "osascript", "osascript não respondeu a tempo", "osascript gave no answer in time"],
    ["timed_out", null, "sem resposta a tempo", "no answer in time"],
    // A program that ran well but printed no reading of what was asked (pgrep's Docks).
    ["not_read", "pgrep", "não foi possível ler a resposta de pgrep", "pgrep's answer could not be read"],
    ["unconfined", null, "este sistema não consegue manter o git dentro do repositório", "this system cannot keep git inside the repository"],
    // A tool kind that lost its name never shows an empty placeholder.
    ["tool_unavailable", null, "o sistema recusou", "the system refused"],
    ["other", null, "o sistema recusou", "the system refused"],
  ];
  it.each(cases)("%s (%s)", (kind, tool, pt, en) => {
    const texts: Record<Locale, string> = { "pt-BR": pt, en };
    for (const locale of ["pt-BR", "en"] as const) {
      setLocale(locale);
      expect(reasonText(kind, tool)).toBe(texts[locale]);
    }
  });

  it("pairs each error with the reason at its place and keeps the engine's words only as details", () => {
    const errors = [
      "/h/Big.iso: trashItemAtURL failed: Operation not permitted",
      "/h/odd: Input/output error (os error 5)",
      "/h/refused: Já incluído", // a refusal added after the engine's list: no reason of its own
    ];
    const failures = failuresOf(errors, [{ kind: "permission" }, { kind: "other" }]);
    expect(failures.map((f) => [f.path, f.kind, f.reason])).toEqual([
      ["/h/Big.iso", "permission", "trashItemAtURL failed: Operation not permitted"],
      ["/h/odd", "other", "Input/output error (os error 5)"],
      ["/h/refused", undefined, "Já incluído"],
    ]);
    setLocale("en");
    // The system's words (English whatever the language shown) are a hover's details, also
    // for a kind that says little.
    expect(failures.map(failureLine)).toEqual([
      "/h/Big.iso: macOS did not allow it (no permission)",
      "/h/odd: the system refused",
      "/h/refused: Já incluído",
    ]);
    expect(failures.map(failureDetails)).toEqual([
      "Details: trashItemAtURL failed: Operation not permitted",
      "Details: Input/output error (os error 5)",
      undefined,
    ]);
    setLocale("pt-BR");
    expect(failureLine(failures[0])).toBe("/h/Big.iso: o macOS não permitiu (sem permissão)");
    expect(failureDetails(failures[1])).toBe("Detalhes: Input/output error (os error 5)");
  });

  // The engine's sentence around an entry is Portuguese: the entry comes beside the kind and
  // the details are written here, in the language shown.
  it.each([
    ["/h/r/.git: worktrees/feat-b/HEAD não é um arquivo comum", { kind: "not_a_file", entry: "worktrees/feat-b/HEAD" }, "worktrees/feat-b/HEAD is not an ordinary file", "worktrees/feat-b/HEAD não é um arquivo comum"],
    ["/h/r/.git: gc.pid é um link ou fica em outro volume", { kind: "link", entry: "gc.pid" }, "gc.pid leads elsewhere (a link, another disk or outside your user folder)", "gc.pid leva a outro lugar (um link, outro disco ou fora da sua pasta de usuário)"],
    ["/h/r/.git: refs mudou enquanto o git rodava", { kind: "changed", entry: "refs" }, "refs changed while git was running", "refs mudou enquanto o git rodava"],
  ] as const)("words what the engine said of an entry: %s", (text, reason, en, pt) => {
    const [failure] = failuresOf([text], [reason]);
    setLocale("en");
    expect(failureDetails(failure)).toBe(`Details: ${en}`);
    setLocale("pt-BR");
    expect(failureDetails(failure)).toBe(`Detalhes: ${pt}`);
  });

  it("ignores a kind it does not know, keeping the engine's text", () => {
    const [failure] = failuresOf(["/h/a: Something new"], [{ kind: "later_kind" as ReasonKind }]);
    expect(failure).toEqual({ path: "/h/a", reason: "Something new" });
  });

  it("writes a clean's failures from their kinds", () => {
    const running = {
      code: "app_running_skip",
      params: { name: "Slack", path: "/h/Library/Caches/Slack" },
      message: "Slack está em execução — pulando para evitar corrupção",
    };
    const report = withSkipReasons({
      dry_run: false,
      total_bytes: 10,
      trashed_bytes: 10,
      permanent_bytes: 0,
      items: [
        {
          id: "user_caches",
          path: "/h/Library/Caches",
          bytes: 10,
          entries_removed: 1,
          errors: ["/h/Library/Caches/x: Operation not permitted (os error 1)"],
          error_reasons: [{ kind: "permission" }],
          to_trash: true,
          trash_failed: ["/h/Library/Caches/y", "/h/Library/Caches/z"],
          trash_failed_reasons: [{ kind: "in_use" }, { kind: "other" }],
          rejected: [running],
        },
      ],
    } satisfies CleanReport);
    const outcome = cleanRemovalOutcome(report, { skipped: "skipped", trashFailed: "trash failed" });
    expect(outcome.state).toBe("partial");
    // The refusal stays a record until shown.
    expect(outcome.failures).toEqual([
      { path: "/h/Library/Caches/y", reason: "trash failed", kind: "in_use" },
      { path: "/h/Library/Caches/z", reason: "trash failed", kind: "other" },
      { path: "/h/Library/Caches/x", reason: "Operation not permitted (os error 1)", kind: "permission" },
      { path: "/h/Library/Caches/Slack", reason: running.message, error: running },
    ]);
    // Each line in the language shown; a refusal of the engine's own once, from its dictionary text.
    const lines: Record<Locale, string[]> = {
      en: [
        "/h/Library/Caches/y: it is in use",
        "/h/Library/Caches/z: the system refused",
        "/h/Library/Caches/x: macOS did not allow it (no permission)",
        "/h/Library/Caches/Slack: Slack is open — skipped to avoid corrupting data",
      ],
      "pt-BR": [
        "/h/Library/Caches/y: está em uso",
        "/h/Library/Caches/z: o sistema recusou",
        "/h/Library/Caches/x: o macOS não permitiu (sem permissão)",
        "/h/Library/Caches/Slack: Slack está aberto — pulado para não corromper dados",
      ],
    };
    // Made once, written in the language of each moment it is shown.
    for (const locale of ["en", "pt-BR"] as const) {
      setLocale(locale);
      expect(outcome.failures.map(failureLine)).toEqual(lines[locale]);
    }
  });
});
