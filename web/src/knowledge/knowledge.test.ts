import { afterEach, describe, expect, it } from "vitest";
import type { BreakdownItem, TargetScan } from "../api/types";
import { setLocale } from "../i18n";
import { rowsFromScan, type CleanRow } from "../lib/cleanRows";
import { en } from "./en";
import { explainItem, explainLeftover, explainPrivacy, explainTask, sensitiveReasons, supportSubtitle } from "./index";
import { ptBR } from "./pt-BR";
import type { Entry, Explanation, KnowledgeTable } from "./types";

afterEach(() => setLocale("pt-BR"));

const KEYS: Record<string, string[]> = {
  caches: (
    "chrome safari firefox edge brave arc dia comet atlas cursor cursor_compile vscode windsurf trae jetbrains xcode " +
    "claude claude_code chatgpt codex ollama claudebar granola cmux conductor warp docker obsidian pnpm deno bun yarn " +
    "pip python_bytecode node_gyp typescript electron playwright playwright_mcp puppeteer homebrew go_build cocoapods " +
    "godot spotify discord slack teams zoom whatsapp telegram teamviewer figma adobe sketch nimbra updater apple other_small"
  ).split(" "),
  support:
    "cursor vscode windsurf codellm trae comet claude chatgpt codex granola grok_bot slack discord spotify figma obsidian docker app_web_cache".split(
      " ",
    ),
  logs: ["logs", "crash_reports"],
  targets: (
    "xcode_derived_data simulator_caches xcode_device_support xcode_doc_cache xcode_products xcode_archives npm_cache " +
    "pnpm_store bun_cache yarn_cache cargo_registry_cache cargo_git_cache gradle_caches maven_repo uv_cache conda_pkgs " +
    "node_gyp_cache composer_cache nuget_packages pub_cache go_mod_cache pip_cache homebrew_cache huggingface_cache " +
    "mail_downloads docker_build_cache docker_dangling_images docker_stopped_old user_trash"
  ).split(" "),
  privacy: ["cache", "recent_items", "history", "cookies", "sessions", "passwords"],
  plan: "app cache logs crash saved_state agent scripts plugin prefs cookies webkit support container group other".split(" "),
  optimize: ["quick_look", "launch_services", "ds_store_network", "dock_refresh", "dns_flush", "broken_agents", "saved_state"],
};

const built = (entry: Entry): Explanation => (typeof entry === "function" ? entry("Xyz") : entry);

describe("knowledge tables", () => {
  it.each([
    ["pt-BR", ptBR],
    ["en", en],
  ] as [string, KnowledgeTable][])("%s carries every entry, each complete", (_lang, table) => {
    for (const [group, keys] of Object.entries(KEYS)) {
      const entries = table[group as keyof typeof KEYS & keyof KnowledgeTable] as Record<string, Entry>;
      expect(Object.keys(entries).sort(), group).toEqual([...keys].sort());
      for (const key of keys) {
        const e = built(entries[key]);
        for (const field of ["what", "effect", "returns"] as const) expect(e[field].trim(), `${group}.${key}.${field}`).not.toBe("");
        expect(Array.isArray(e.keeps) && Array.isArray(e.loses), `${group}.${key}`).toBe(true);
      }
    }
    expect(Object.keys(table.keepReason).sort()).toEqual(["ai_context", "history_local", "logins", "settings"]);
    expect(Object.keys(table.sensitiveReason).sort()).toEqual(["ai_context", "history", "keychain", "logins", "messages", "project"]);
  });

  it("writes the two languages differently for every entry", () => {
    for (const [group, keys] of Object.entries(KEYS)) {
      for (const key of keys) {
        const a = built((ptBR as unknown as Record<string, Record<string, Entry>>)[group][key]);
        const b = built((en as unknown as Record<string, Record<string, Entry>>)[group][key]);
        expect(a.effect, `${group}.${key}`).not.toBe(b.effect);
      }
    }
  });
});

const child = (bucket: string, over: Partial<BreakdownItem>): BreakdownItem => ({
  id: `${bucket}/k`,
  bucket,
  key: "k",
  label: "Acme",
  kb: null,
  category: "system",
  safety: "safe",
  default_selected: true,
  size_bytes: 10,
  members: ["k"],
  member_count: 1,
  path: "/Users/a/Library/Caches/k",
  app_path: null,
  bundle_hint: null,
  running: null,
  ...over,
});
const target = (over: Partial<TargetScan>): TargetScan => ({
  id: "t",
  label: "Target",
  description: "Its description",
  rel_path: "x",
  category: "developer",
  risk: "low",
  default_selected: false,
  path: "/Users/a/x",
  exists: true,
  size_bytes: 1,
  entries: 1,
  nested_in: null,
  safety: "safe",
  ...over,
});
const rowOf = (scan: TargetScan): CleanRow => rowsFromScan([scan])[0];
const bucket = (id: string, c: BreakdownItem) => target({ id, rel_path: "Library/Caches", children: [c] });

describe("explain_item", () => {
  // the row, the language, the expected `what`
  const cases: [string, CleanRow, string, string][] = [
    ["known cache", rowOf(bucket("user_caches", child("user_caches", { kb: "chrome" }))), "en", "Chrome cache: copies"],
    ["unknown cache key", rowOf(bucket("user_caches", child("user_caches", { kb: "orca" }))), "en", "Cache folder of “Acme”"],
    ["cache without key", rowOf(bucket("user_caches", child("user_caches", { kb: null }))), "pt-BR", "Pasta de cache de “Acme”"],
    ["updater on its label", rowOf(bucket("user_caches", child("user_caches", { kb: "updater" }))), "en", "Acme update the auto-updater"],
    ["support app without entry", rowOf(bucket("app_support_caches", child("app_support_caches", { kb: "zed" }))), "en", "Acme internal caches (Chromium/Electron"],
    ["support editor", rowOf(bucket("app_support_caches", child("app_support_caches", { kb: "cursor" }))), "en", "Acme internal caches: compiled code"],
    ["log without key", rowOf(bucket("user_logs", child("user_logs", { kb: null }))), "en", "Acme logs:"],
    ["unknown log key", rowOf(bucket("user_logs", child("user_logs", { kb: "weird" }))), "pt-BR", "Registros (logs) do Acme"],
    [
      "small-folder group of the logs, which has no label",
      rowOf(bucket("user_logs", child("user_logs", { key: "@other", id: "user_logs/@other", label: "", kb: "other_small" }))),
      "en",
      "Other apps (small) logs:",
    ],
    ["crash reports", rowOf(bucket("user_logs", child("user_logs", { kb: "crash_reports" }))), "en", "Crash reports macOS created"],
    ["target with entry", rowOf(target({ id: "user_trash" })), "en", "Files already in the Trash."],
    ["target without entry", rowOf(target({ id: "chrome_cache" })), "en", "Its description"],
    ["target without description", rowOf(target({ id: "chrome_cache", description: "" })), "en", "Target"],
  ];
  it.each(cases)("%s", (_name, row, locale, what) => {
    setLocale(locale as "en" | "pt-BR");
    expect(explainItem(row).what.startsWith(what)).toBe(true);
  });

  it("follows the interface language at the next call", () => {
    const row = rowOf(bucket("user_caches", child("user_caches", { kb: "safari" })));
    setLocale("en");
    expect(explainItem(row).returns).toBe("Yes, on its own as you browse.");
    setLocale("pt-BR");
    expect(explainItem(row).returns).toBe("Sim, sozinho, enquanto você navega.");
  });
});

describe("support subtitle", () => {
  // cleans, keeps pairs, language, subtitle (null: none)
  const cases: [string[], [string, string][], string, string | null][] = [
    [["Cache", "Code Cache", "GPUCache"], [], "en", "We only clean Cache, Code Cache and 1 more cache folder"],
    [["A", "B", "C", "D"], [], "en", "We only clean A, B and 2 more cache folders"],
    [["A", "B", "C", "D"], [], "pt-BR", "Limpamos só A, B e mais 2 pastas de cache"],
    [["A", "B", "C"], [], "pt-BR", "Limpamos só A, B e mais 1 pasta de cache"],
    [
      ["Cache"],
      [["chats", "ai_context"], ["History", "history_local"], ["more", "ai_context"], ["x", "odd"]],
      "en",
      "We only clean Cache; your chats and AI context, local file history, odd stay",
    ],
    [["Cache", "GPUCache"], [["Local Storage", "logins"]], "pt-BR", "Limpamos só Cache, GPUCache; logins e sessões ficam"],
    [[], [], "en", null],
  ];
  it.each(cases)("%j keeping %j in %s", (cleans, keeps, locale, text) => {
    setLocale(locale as "en" | "pt-BR");
    const row = rowOf(bucket("app_support_caches", child("app_support_caches", { cleans, keeps })));
    expect(supportSubtitle(row)).toBe(text);
  });

  it("is only for support children", () => {
    expect(supportSubtitle(rowOf(bucket("user_caches", child("user_caches", { cleans: ["A"] }))))).toBeNull();
  });
});

describe("other lookups", () => {
  it("names sensitive kinds, unknown ones as themselves", () => {
    setLocale("en");
    expect(sensitiveReasons(["logins", "keychain", "strange"])).toEqual(["logins/cookies", "keychains", "strange"]);
  });
  it("falls back to `other` for an unknown leftover class and knows the tasks", () => {
    setLocale("en");
    expect(explainLeftover("nope", "Foo").what).toBe("A file Foo left behind.");
    expect(explainLeftover("cache", "Foo").what).toContain("Cache of Foo");
    expect(explainTask("dns_flush")?.what).toContain("addresses");
    expect(explainTask("nope")).toBeNull();
  });
});

describe("privacy rows", () => {
  it.each([
    ["en", "cookies", "Brave", "what", "Brave cookies: what keeps you signed in to sites."],
    ["en", "cookies", "Brave", "loses", ["site logins", "site preferences"]],
    ["en", "cache", "Brave", "what", "Brave cache: copies of pages, images and scripts from sites you visited, so they load faster."],
    ["en", "cache", "Brave", "loses", []],
    ["en", "recent_items", "macOS", "returns", "They fill up again as you work."],
    ["en", "history", "Arc", "keeps", ["saved passwords", "bookmarks", "logins and accounts"]],
    ["en", "passwords", "Arc", "keeps", ["passwords in the Passwords app / iCloud"]],
    ["pt-BR", "passwords", "Arc", "what", "Senhas salvas no Arc."],
    ["pt-BR", "sessions", "Chrome", "what", "Sessões do Chrome: as abas e janelas que ele reabre."],
    ["pt-BR", "cookies", "Chrome", "loses", ["logins em sites", "preferências de sites"]],
  ] as const)("%s %s of %s: %s", (locale, kind, app, field, expected) => {
    setLocale(locale);
    expect(explainPrivacy(kind, app)?.[field]).toEqual(expected);
  });

  it("knows no other kind", () => {
    expect(explainPrivacy("bookmarks", "Arc")).toBeNull();
  });
});
