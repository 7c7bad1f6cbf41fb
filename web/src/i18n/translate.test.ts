import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dictionaries, fillPlaceholders, lookupMessage, setLocale, translate, translateCount, translateOr } from "./index";

beforeEach(() => {
  vi.stubGlobal("localStorage", { getItem: () => null, setItem: () => undefined });
  setLocale("en");
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("fillPlaceholders", () => {
  it.each([
    ["no params", "Every {days} days", undefined, "Every {days} days"],
    ["one param", "Every {days} days", { days: 7 }, "Every 7 days"],
    ["repeated param", "{n} of {n}", { n: 3 }, "3 of 3"],
    ["missing param stays", "{path}: {detail}", { path: "/a" }, "/a: {detail}"],
    ["extra param ignored", "Done", { count: 2 }, "Done"],
    ["null value stays", "Hi {name}", { name: null }, "Hi {name}"],
    ["value with braces is not refilled", "{path}: {detail}", { path: "{detail}", detail: "x" }, "{detail}: x"],
    ["zero and false", "{a}/{b}", { a: 0, b: false }, "0/false"],
  ])("%s", (_name, text, params, expected) => {
    expect(fillPlaceholders(text, params)).toBe(expected);
  });
});

describe("lookupMessage", () => {
  it("walks the tree and gives nothing for groups or missing steps", () => {
    const dict = dictionaries.en;
    expect(lookupMessage(dict, "history.source.clean")).toBe("Cleanup");
    expect(lookupMessage(dict, "history.source")).toBeUndefined();
    expect(lookupMessage(dict, "history.source.clean.more")).toBeUndefined();
    expect(lookupMessage(dict, "nope.key")).toBeUndefined();
    expect(lookupMessage(dict, "toString")).toBeUndefined();
  });
});

describe("translate", () => {
  it("fills placeholders in the current language", () => {
    expect(translate("settings.reminderEvery", { days: 7 })).toBe("Every 7 days");
    expect(translate("settings.reminderEvery")).toBe("Every {days} days");
    expect(translate("undo.restoredSome", { restored: 2, total: 5 })).toBe(
      "2 of 5 item(s) came back.",
    );
  });

  it("follows the language switch", () => {
    setLocale("pt-BR");
    expect(translate("engine.io", { detail: "disco cheio" })).toBe(
      "Erro de leitura/gravação: disco cheio",
    );
  });

  it.each(["no.such.key", "settings", "history.source"])(
    "gives the key %s itself and one warning when there is no text",
    (key) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
      expect(translate(key)).toBe(key);
      expect(warn).toHaveBeenCalledTimes(1);
      expect(warn).toHaveBeenCalledWith("Missing translation for key: " + key);
    },
  );

  it("never falls back to the other language", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    dictionaries.en.onlyHere = { probe: "x" };
    try {
      setLocale("pt-BR");
      expect(translate("onlyHere.probe")).toBe("onlyHere.probe");
      expect(warn).toHaveBeenCalledTimes(1);
    } finally {
      delete dictionaries.en.onlyHere;
    }
  });
});

describe("translateOr", () => {
  it("gives the fallback untouched, without warning, for a missing key", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(translateOr("engine.no_such_code", "falhou em {path}", { path: "/x" })).toBe(
      "falhou em {path}",
    );
    expect(warn).not.toHaveBeenCalled();
  });

  it("gives the filled text when the key exists", () => {
    expect(translateOr("engine.unsafe_path", "fallback", { path: "/etc" })).toBe(
      "Path refused for safety: /etc",
    );
  });
});

describe("translateCount", () => {
  // A count's text; its form for one ("<key>.one", beside it) when there is one and the count is 1.
  it.each([
    ["en", "clean.sectionMeta", 1, "1 item · 2 MB"],
    ["en", "clean.sectionMeta", 2, "2 items · 2 MB"],
    ["en", "clean.sectionMeta", 0, "0 items · 2 MB"],
    ["pt-BR", "clean.showSmall", 1, "Mostrar mais 1 item pequeno ou vazio"],
    ["pt-BR", "clean.showSmall", 3, "Mostrar mais 3 itens pequenos ou vazios"],
    ["en", "history.items", 1, "1 item(s)"],
  ] as const)("%s %s with %i", (locale, key, count, said) => {
    setLocale(locale);
    expect(translateCount(key, count, { size: "2 MB" })).toBe(said);
  });
});
