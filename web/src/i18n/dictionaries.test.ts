import { describe, expect, it } from "vitest";
import { dictionaries } from "./index";
import type { Dictionary } from "./types";

function flatten(dict: Dictionary, prefix = "", out = new Map<string, string>()) {
  for (const [name, value] of Object.entries(dict)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof value === "string") out.set(key, value);
    else flatten(value, key, out);
  }
  return out;
}

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{([^{}]+)\}/g)].map((m) => m[1]))].sort();
}

const pt = flatten(dictionaries["pt-BR"]);
const en = flatten(dictionaries.en);

describe("dictionaries", () => {
  it("have the same keys in both languages", () => {
    const onlyPt = [...pt.keys()].filter((k) => !en.has(k));
    const onlyEn = [...en.keys()].filter((k) => !pt.has(k));
    expect(onlyPt).toEqual([]);
    expect(onlyEn).toEqual([]);
  });

  it("have the same placeholders per key", () => {
    const differing = [...pt.keys()]
      .filter((k) => en.has(k))
      .filter((k) => placeholders(pt.get(k)!).join() !== placeholders(en.get(k)!).join());
    expect(differing).toEqual([]);
  });

  it("hold no empty text and no key deeper than four names", () => {
    for (const table of [pt, en]) {
      for (const [key, text] of table) {
        expect(text.trim(), key).not.toBe("");
        expect(key.split(".").length, key).toBeLessThanOrEqual(4);
      }
    }
  });

  it("write plural endings in brackets, never as a placeholder", () => {
    for (const table of [pt, en]) {
      for (const [key, text] of table) {
        expect(text, key).not.toMatch(/\{[^{}]*\|[^{}]*\}/);
      }
    }
  });

  // One of anything never reads as a plural: a counted noun carries its ending in brackets.
  const counted: [string, string, string][] = [
    ["disk.progressCount", "1 item(s) read", "1 item(ns) lido(s)"],
    ["disk.partialNote", "after 1 item(s).", "depois de 1 item(ns)."],
    ["disk.othersCount", "1 other item(s)", "1 outro(s) item(ns)"],
    ["similar.scanned", "1 photo(s) analysed", "1 foto(s) analisada(s)"],
    ["similar.groupSize", "1 photo(s)", "1 foto(s)"],
    ["duplicates.copiesN", "1 identical file(s)", "1 arquivo(s) idêntico(s)"],
    ["status.coresN", "1 core(s)", "1 núcleo(s)"],
    // A text with its form for one beside it ("<key>.one"): that form is what one reads.
    ["clean.entries", "1 item", "1 item"],
    ["clean.sectionMeta", "1 item ·", "1 item ·"],
    ["clean.showSmall", "Show 1 more small or empty item", "Mostrar mais 1 item pequeno ou vazio"],
    ["similar.unreadable", "1 couldn't be read", "1 não pode(m) ser lida(s)"],
    ["updates.failed", "No answer from 1.", "Sem resposta de 1."],
  ];
  // A reason's own words may end in a bracket ("macOS did not allow it (no permission)"):
  // put in brackets, they would close twice.
  it("never put a reason or a failure in brackets", () => {
    const bracketed = /\(\{(error|reason|detail|why)\}\)/;
    const offending = [...pt, ...en].filter(([, text]) => bracketed.test(text)).map(([key, text]) => `${key}: ${text}`);
    expect(offending).toEqual([]);
  });

  // Every count, whatever it counts: a noun right after it (or after "more" / "mais")
  // carries its plural ending in brackets, never a plain plural that reads wrong for one.
  // A ".many" text, or a text with its ".one" beside it, is the form the code picks for any
  // count but one: its plain plural is the right one.
  it("never write a plain plural right after a count", () => {
    const plainPlural = /\{count\}\s+(?:more\s+|mais\s+)?(?:\p{L}+\s+)?(items|itens|files|arquivos|apps|photos|fotos|folders|pastas|entries|entradas)\b/iu;
    const offending = [pt, en]
      .flatMap((table) => [...table].filter(([key, text]) => !key.endsWith(".many") && !table.has(`${key}.one`) && plainPlural.test(text)))
      .map(([key, text]) => `${key}: ${text}`);
    expect(offending).toEqual([]);
  });
  it("give every form for two or more its form for one", () => {
    const lonely = [...pt.keys(), ...en.keys()].filter((key) => key.endsWith(".many") && !(pt.has(key.replace(/many$/, "one")) && en.has(key.replace(/many$/, "one"))));
    expect(lonely).toEqual([]);
  });
  it.each(counted)("%s with a count of one", (key, english, portuguese) => {
    expect((en.get(`${key}.one`) ?? en.get(key))?.replace("{count}", "1")).toContain(english);
    expect((pt.get(`${key}.one`) ?? pt.get(key))?.replace("{count}", "1")).toContain(portuguese);
  });
  // Where a Part gives a count's words, they stand for every count but one.
  it.each([
    ["clean.entries", "{count} items", "{count} itens"],
    ["clean.sectionMeta", "{count} items · {size}", "{count} itens · {size}"],
    ["clean.showSmall", "Show {count} more small or empty items", "Mostrar mais {count} itens pequenos ou vazios"],
  ])("%s in the given words", (key, english, portuguese) => {
    expect(en.get(key)).toBe(english);
    expect(pt.get(key)).toBe(portuguese);
  });

  it("have a text for every engine error code", () => {
    const codes = [
      "not_a_directory", "outside_home", "symlink_unsupported", "app_bundle_use_uninstall",
      "path_not_absolute", "no_longer_exists", "not_app_bundle", "not_in_applications",
      "protected_app", "app_open_close_first", "breakdown_only", "already_included",
      "app_running_skip", "docker_unavailable", "belongs_to_installed_app",
      "launch_agent_outside", "launch_agent_unswitchable", "login_item_link", "io_at", "no_home", "unknown_target", "unsafe_path",
      "invalid_app", "io", "not_a_worktree", "worktree_is_main", "worktree_locked",
      "worktree_dirty", "worktree_has_submodules", "git_unavailable", "tool_unavailable",
      "git_lookup_failed",
      "not_read", "processes_not_read",
    ];
    for (const code of codes) {
      expect(pt.has(`engine.${code}`), code).toBe(true);
    }
    expect([...pt.keys()].filter((k) => k.startsWith("engine.")).length).toBe(codes.length);
  });
});
