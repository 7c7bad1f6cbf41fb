import { afterEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../i18n";
import type { ApiError } from "./types";
import { engineErrorText, errorDetails, errorText, isEngineError, plainFailureWords, withRejectedErrors, withSkipReasons, withTimeout } from "./errors";

afterEach(() => {
  setLocale("pt-BR");
  vi.useRealTimers();
});

describe("engineErrorText", () => {
  const cases: [string, ApiError, string][] = [
    ["fills the params", { code: "outside_home", message: "x", params: { path: "/etc" } }, "/etc is outside your user folder"],
    ["fills two params", { code: "io_at", message: "x", params: { path: "/a", detail: "denied" } }, "/a: denied"],
    ["keeps placeholders without params", { code: "unsafe_path", message: "x" }, "Path refused for safety: {path}"],
    ["uses the message for a code without text", { code: "brand_new", message: "mensagem {path}", params: { path: "/p" } }, "mensagem {path}"],
    ["ignores params without placeholder", { code: "no_home", message: "x", params: { path: "/p" } }, "User folder not found"],
    ["fills counts", { code: "worktree_dirty", message: "x", params: { path: "/w", count: "12" } }, "/w has 12 uncommitted change(s) — skipped"],
    [
      "a worktree holding submodules",
      { code: "worktree_has_submodules", message: "x", params: { path: "/w" } },
      "/w holds submodules — removing it would lose their repositories, so it stays (git worktree remove refuses it too)",
    ],
  ];
  it.each(cases)("%s", (_name, record, text) => {
    setLocale("en");
    expect(engineErrorText(record)).toBe(text);
  });

  it("follows the current language", () => {
    const record = { code: "io", message: "erro de E/S: x", params: { detail: "disco cheio" } };
    setLocale("pt-BR");
    expect(engineErrorText(record)).toBe("Erro de leitura/gravação: disco cheio");
    setLocale("en");
    expect(engineErrorText(record)).toBe("Read/write error: disco cheio");
  });

  // The system's words of an I/O failure give way to their kind, written in the language shown.
  const kinds: [string, ApiError, string, string][] = [
    [
      "a path gone",
      { code: "io_at", message: "x", params: { path: "/a.pkg", detail: "No such file or directory (os error 2)", reason_kind: "missing" } },
      "/a.pkg: não existe mais",
      "/a.pkg: it is no longer there",
    ],
    [
      "a read refused",
      { code: "io", message: "x", params: { detail: "Permission denied (os error 13)", reason_kind: "permission" } },
      "Erro de leitura/gravação: o macOS não permitiu (sem permissão)",
      "Read/write error: macOS did not allow it (no permission)",
    ],
    [
      "git whose presence the tool that tells could not say",
      {
        code: "git_lookup_failed",
        message: "x",
        params: { detail: "xcode-select -p: sem resposta em 10s", reason_kind: "timed_out", tool: "xcode-select" },
      },
      "Não foi possível saber se o git está instalado: xcode-select não respondeu a tempo",
      "Could not tell whether git is installed: xcode-select gave no answer in time",
    ],
    [
      "a kind this build does not know",
      { code: "io", message: "x", params: { detail: "Odd (os error 999)", reason_kind: "later_kind" } },
      "Erro de leitura/gravação: Odd (os error 999)",
      "Read/write error: Odd (os error 999)",
    ],
  ];
  // A program that could not run, failed or hung: named with what went wrong, whatever the code.
  const tools: [string, ApiError, string, string][] = [
    [
      "an opener that failed",
      { code: "io", message: "x", params: { detail: "xdg-open: exit status: 3", reason_kind: "tool_failed", tool: "xdg-open" } },
      "xdg-open informou uma falha",
      "xdg-open reported a failure",
    ],
    [
      "an opener that is not there",
      { code: "io", message: "x", params: { detail: "No such file or directory (os error 2)", reason_kind: "tool_unavailable", tool: "open" } },
      "não foi possível executar open (não instalado ou sem permissão)",
      "open could not run (not installed or not allowed)",
    ],
    [
      "an opener that hung",
      { code: "io", message: "x", params: { detail: "sem resposta em 10s", reason_kind: "timed_out", tool: "open" } },
      "open não respondeu a tempo",
      "open gave no answer in time",
    ],
    [
      "a tool failure at a path",
      { code: "io_at", message: "x", params: { path: "/a", detail: "exit status: 1", reason_kind: "tool_failed", tool: "git" } },
      "/a: git informou uma falha",
      "/a: git reported a failure",
    ],
  ];
  it.each(tools)("names the tool of %s", (_name, record, pt, en) => {
    setLocale("pt-BR");
    expect(engineErrorText(record)).toBe(pt);
    setLocale("en");
    expect(engineErrorText(record)).toBe(en);
    // The runner's own time-out reads in the language shown; the system's words stand.
    const detail = String(record.params?.detail);
    expect(errorDetails(record)).toBe(`Details: ${detail.replace("sem resposta em", "no answer in")}`);
    setLocale("pt-BR");
    expect(errorDetails(record)).toBe(`Detalhes: ${detail}`);
  });

  it.each(kinds)("writes %s from its kind", (_name, record, pt, en) => {
    setLocale("pt-BR");
    expect(engineErrorText(record)).toBe(pt);
    setLocale("en");
    expect(engineErrorText(record)).toBe(en);
  });
});

describe("errorText", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  const cases: [string, unknown, string][] = [
    ["null", null, "Unknown error"],
    ["undefined", undefined, "Unknown error"],
    ["a plain text", "no pending update", "no pending update"],
    ["an error", new Error("boom"), "boom"],
    ["an error without message", new TypeError(""), "TypeError"],
    ["an engine record", { code: "no_home", message: "diretório home não encontrado" }, "User folder not found"],
    ["an engine record without text", { code: "zzz", message: "texto do back end" }, "texto do back end"],
    ["an object with message", { message: "m", code: 5 }, "m"],
    ["an object with error", { error: "e" }, "e"],
    ["another object", { a: 1 }, '{"a":1}'],
    ["an object that cannot be JSON", circular, "[object Object]"],
    ["a number", 42, "42"],
    ["a boolean", false, "false"],
  ];
  it.each(cases)("%s", (_name, value, text) => {
    setLocale("en");
    expect(errorText(value)).toBe(text);
  });

  // A command whose failures are plain texts (launch at login): the kind is told by the
  // system's "(os error N)" and written in the language shown, the text is only the details;
  // a text that is not the system's stays as it is.
  it.each([
    ["en", "Not a directory (os error 20)", "part of its path is not a folder", "Details: Not a directory (os error 20)"],
    ["pt-BR", "Not a directory (os error 20)", "parte do caminho não é uma pasta", "Detalhes: Not a directory (os error 20)"],
    ["en", "Read-only file system (os error 30)", "macOS did not allow it (no permission)", "Details: Read-only file system (os error 30)"],
    ["pt-BR", "No space left on device (os error 28)", "o sistema recusou", "Detalhes: No space left on device (os error 28)"],
    ["en", "app path doesn't exist: /x", "app path doesn't exist: /x", undefined],
  ] as const)("words a plain failure text from its kind (%s: %s)", (locale, failure, text, details) => {
    setLocale(locale);
    expect(plainFailureWords(failure)).toEqual({ text, details });
    // Anywhere else a plain text is shown as it stands.
    expect(errorText(failure)).toBe(failure);
  });

  // Every failure of the system reads in the language shown, one of no known kind (a full
  // disk, a device error) too, and so does what the engine said of an entry it named; the
  // system's or the engine's own words are on hover only.
  const worded: [string, ApiError, [string, string], [string, string]][] = [
    [
      "a full disk",
      { code: "io", message: "x", params: { detail: "No space left on device (os error 28)", reason_kind: "other" } },
      ["Erro de leitura/gravação: o sistema recusou", "Detalhes: No space left on device (os error 28)"],
      ["Read/write error: the system refused", "Details: No space left on device (os error 28)"],
    ],
    [
      "a device error at a path",
      { code: "io_at", message: "x", params: { path: "/h/a", detail: "Input/output error (os error 5)", reason_kind: "other" } },
      ["/h/a: o sistema recusou", "Detalhes: Input/output error (os error 5)"],
      ["/h/a: the system refused", "Details: Input/output error (os error 5)"],
    ],
    [
      "an entry of git's that is no plain file",
      {
        code: "io_at",
        message: "x",
        params: { path: "/h/r/.git", detail: "worktrees/feat-b/HEAD não é um arquivo comum", reason_kind: "not_a_file", reason_entry: "worktrees/feat-b/HEAD" },
      },
      ["/h/r/.git: algo que devia ser um arquivo comum não é", "Detalhes: worktrees/feat-b/HEAD não é um arquivo comum"],
      ["/h/r/.git: something that should be an ordinary file is not one", "Details: worktrees/feat-b/HEAD is not an ordinary file"],
    ],
    // The system's words stay on hover: the kind alone does not say which it was.
    [
      "a file that is a pipe",
      { code: "io", message: "x", params: { detail: "/h/wl.json: Invalid argument (os error 22)", reason_kind: "not_a_file" } },
      ["Erro de leitura/gravação: algo que devia ser um arquivo comum não é", "Detalhes: /h/wl.json: Invalid argument (os error 22)"],
      ["Read/write error: something that should be an ordinary file is not one", "Details: /h/wl.json: Invalid argument (os error 22)"],
    ],
    [
      "a loop of links",
      { code: "io", message: "x", params: { detail: "/h/wl.json: Too many levels of symbolic links (os error 40)", reason_kind: "link_loop" } },
      ["Erro de leitura/gravação: um link no caminho forma um laço, ou é um link que não é seguido", "Detalhes: /h/wl.json: Too many levels of symbolic links (os error 40)"],
      ["Read/write error: a link on its way goes round in a loop, or is one that is not followed", "Details: /h/wl.json: Too many levels of symbolic links (os error 40)"],
    ],
    [
      "a folder of git's that leads elsewhere",
      { code: "io", message: "x", params: { detail: "gc.pid é um link ou fica em outro volume", reason_kind: "link", reason_entry: "gc.pid" } },
      ["Erro de leitura/gravação: uma pasta em que o git escreve leva a outro lugar (um link ou outro disco)", "Detalhes: gc.pid leva a outro lugar (um link, outro disco ou fora da sua pasta de usuário)"],
      ["Read/write error: a folder git writes to leads elsewhere (a link or another disk)", "Details: gc.pid leads elsewhere (a link, another disk or outside your user folder)"],
    ],
  ];
  it.each(worded)("words %s in the language shown", (_name, record, pt, en) => {
    setLocale("pt-BR");
    expect([errorText(record), errorDetails(record)]).toEqual(pt);
    setLocale("en");
    expect([errorText(record), errorDetails(record)]).toEqual(en);
  });

  it("gives details only for words written from their kind", () => {
    setLocale("en");
    const io = (params: Record<string, string>) => ({ code: "io", message: "erro", params });
    expect(errorDetails(io({ detail: "Permission denied (os error 13)", reason_kind: "permission" }))).toBe(
      "Details: Permission denied (os error 13)",
    );
    // Shown in the text already, or nothing more to say.
    expect(errorDetails(io({ detail: "disco cheio" }))).toBeUndefined();
    expect(errorDetails("a plain text")).toBeUndefined();
    expect(errorDetails(new Error("boom"))).toBeUndefined();
  });

  it("knows engine records by code and message texts only", () => {
    expect(isEngineError({ code: "io", message: "m" })).toBe(true);
    expect(isEngineError({ code: "io" })).toBe(false);
    expect(isEngineError({ code: 1, message: "m" })).toBe(false);
    expect(isEngineError(null)).toBe(false);
  });
});

describe("withRejectedErrors", () => {
  it("returns results without rejected records unchanged", () => {
    const none = { trashed: ["/a"], errors: [] };
    const empty = { trashed: [], errors: ["x"], rejected: [] };
    expect(withRejectedErrors(none)).toBe(none);
    expect(withRejectedErrors(empty)).toBe(empty);
  });

  it("appends one text per rejected record, in order, and keeps the records", () => {
    setLocale("en");
    const rejected = [
      { code: "outside_home", message: "m1", params: { path: "/etc" } },
      { code: "symlink_unsupported", message: "m2", params: { path: "/l" } },
    ];
    const result = withRejectedErrors({ trashed: [], errors: ["/x: busy"], rejected });
    expect(result.errors).toEqual([
      "/x: busy",
      "/etc is outside your user folder",
      "/l is a shortcut (symlink) — not supported",
    ]);
    expect(result.rejected).toBe(rejected);
  });
});

describe("withSkipReasons", () => {
  it("gives skipped items a reason and turns rejected records into errors", () => {
    setLocale("en");
    const report = {
      dry_run: true,
      total_bytes: 0,
      trashed_bytes: 0,
      permanent_bytes: 0,
      items: [
        { id: "a", errors: [], skipped: { code: "app_running_skip", message: "Spotify está aberto", params: { name: "Spotify" } }, skipped_reason: "Spotify está aberto" },
        { id: "b", errors: [], skipped: null },
        { id: "c", errors: [], rejected: [{ code: "app_running_skip", message: "m", params: { name: "Slack", path: "/p" } }] },
      ],
    };
    const out = withSkipReasons(report);
    expect(out.items[0].skipped_reason).toBe("Spotify is open — skipped to avoid corrupting data");
    expect("skipped_reason" in out.items[1]).toBe(false);
    expect(out.items[2].errors).toEqual(["Slack is open — skipped to avoid corrupting data"]);
    expect(report.items[0].skipped_reason).toBe("Spotify está aberto");
  });
});

describe("withTimeout", () => {
  it("rejects with the time-out text when the time runs out", async () => {
    vi.useFakeTimers();
    setLocale("en");
    const never = new Promise<number>(() => {});
    const raced = withTimeout(never, 120_000, "Large files");
    const check = expect(raced).rejects.toThrow("Large files took more than 120s — try a smaller folder or less depth.");
    await vi.advanceTimersByTimeAsync(120_000);
    await check;
  });

  it("settles like the promise and clears its timer", async () => {
    vi.useFakeTimers();
    await expect(withTimeout(Promise.resolve(7), 30_000, "x")).resolves.toBe(7);
    await expect(withTimeout(Promise.reject(new Error("no")), 30_000, "x")).rejects.toThrow("no");
    expect(vi.getTimerCount()).toBe(0);
  });
});
