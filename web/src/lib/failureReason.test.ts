import { afterEach, describe, expect, it } from "vitest";
import { engineErrorText, withSkipReasons } from "../api/errors";
import type { CleanReport, ReasonKind } from "../api/types";
import { setLocale, type Locale } from "../i18n";
import { reasonText } from "./failureReason";
import { cleanRemovalOutcome, failureLine, failuresOf } from "./removalOutcome";

afterEach(() => setLocale("pt-BR"));

describe("a failure's reason in the current language", () => {
  // kind, tool, Portuguese, English
  const cases: [ReasonKind, string | null, string, string][] = [
    ["permission", null, "o macOS não permitiu (sem permissão)", "macOS did not allow it (no permission)"],
    ["in_use", null, "está em uso", "it is in use"],
    ["missing", null, "não existe mais", "it is no longer there"],
    ["not_empty", null, "já há algo no lugar", "something is already in its place"],
    ["other_volume", null, "está em outro disco", "it is on another disk"],
    ["changed", null, "mudou depois da verificação", "it changed after it was checked"],
    ["tool_unavailable", "purge", "não foi possível executar purge (não instalado ou sem permissão)", "purge could not run (not installed or not allowed)"],
    ["tool_failed", "qlmanage", "qlmanage informou uma falha", "qlmanage reported a failure"],
    ["timed_out", "osascript", "osascript não respondeu a tempo", "osascript gave no answer in time"],
    ["timed_out", null, "sem resposta a tempo", "no answer in time"],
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

  it("pairs each error with the reason at its place and keeps the engine's words as details", () => {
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
    expect(failures.map(failureLine)).toEqual([
      "/h/Big.iso: macOS did not allow it (no permission)",
      "/h/odd: the system refused (Input/output error (os error 5))",
      "/h/refused: Já incluído",
    ]);
    setLocale("pt-BR");
    expect(failureLine(failures[0])).toBe("/h/Big.iso: o macOS não permitiu (sem permissão)");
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
    expect(outcome.failures).toEqual([
      { path: "/h/Library/Caches/y", reason: "trash failed", kind: "in_use" },
      { path: "/h/Library/Caches/z", reason: "trash failed", kind: "other" },
      { path: "/h/Library/Caches/x", reason: "Operation not permitted (os error 1)", kind: "permission" },
      { path: "/h/Library/Caches/Slack", reason: engineErrorText(running) },
    ]);
    // Each line in the language shown; a refusal of the engine's own once, from its dictionary text.
    const lines: Record<Locale, string[]> = {
      en: [
        "/h/Library/Caches/y: it is in use",
        "/h/Library/Caches/z: the system refused (trash failed)",
        "/h/Library/Caches/x: macOS did not allow it (no permission)",
        "/h/Library/Caches/Slack: Slack is open — skipped to avoid corrupting data",
      ],
      "pt-BR": [
        "/h/Library/Caches/y: está em uso",
        "/h/Library/Caches/z: o sistema recusou (trash failed)",
        "/h/Library/Caches/x: o macOS não permitiu (sem permissão)",
        "/h/Library/Caches/Slack: Slack está aberto — pulado para não corromper dados",
      ],
    };
    for (const locale of ["en", "pt-BR"] as const) {
      setLocale(locale);
      const written = cleanRemovalOutcome(report, { skipped: "skipped", trashFailed: "trash failed" });
      expect(written.failures.map(failureLine)).toEqual(lines[locale]);
    }
  });
});
