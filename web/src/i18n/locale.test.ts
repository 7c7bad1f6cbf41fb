import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LOCALE_EVENT, getLocale, initLocale, setLocale, translate } from "./index";
import type { Locale } from "./types";
import { formatDateTime, formatDefaultDate, formatDiskMapDate } from "./format";

let store: Map<string, string>;
let target: EventTarget;

function useSystemLanguage(language: string) {
  vi.stubGlobal("navigator", { language });
}

beforeEach(() => {
  store = new Map();
  target = new EventTarget();
  vi.stubGlobal("localStorage", {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
  });
  vi.stubGlobal("window", target);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("initLocale", () => {
  it.each([
    ["pt-BR", "pt-BR"],
    ["pt-PT", "pt-BR"],
    ["pt", "pt-BR"],
    ["en-GB", "en"],
    ["es-ES", "en"],
    ["fr", "en"],
  ])("without a stored choice, system %s gives %s", (system, expected) => {
    useSystemLanguage(system);
    expect(initLocale()).toBe(expected);
    expect(getLocale()).toBe(expected);
    expect(store.has("locale")).toBe(false);
  });

  it("uses a stored choice over the system language", () => {
    useSystemLanguage("pt-BR");
    store.set("locale", "en");
    expect(initLocale()).toBe("en");
  });

  it("ignores a stored value that is not a language, and keeps it", () => {
    useSystemLanguage("de-DE");
    store.set("locale", "fr");
    expect(initLocale()).toBe("en");
    expect(store.get("locale")).toBe("fr");
  });
});

describe("setLocale", () => {
  it("stores the choice, switches texts and announces it once", () => {
    useSystemLanguage("pt-BR");
    initLocale();
    const heard = vi.fn();
    target.addEventListener(LOCALE_EVENT, heard);
    setLocale("en");
    expect(store.get("locale")).toBe("en");
    expect(getLocale()).toBe("en");
    expect(heard).toHaveBeenCalledTimes(1);
    expect(translate("tray.quit")).toBe("Quit");
  });

  it("still switches when storage refuses the write", () => {
    vi.stubGlobal("localStorage", {
      getItem: () => null,
      setItem: () => {
        throw new Error("quota");
      },
    });
    setLocale("pt-BR");
    expect(getLocale()).toBe("pt-BR");
    expect(translate("tray.quit")).toBe("Sair");
  });
});

describe("the page's language", () => {
  it.each<[string, Locale, Locale]>([
    ["pt-BR", "en", "en"],
    ["en", "pt-BR", "pt-BR"],
  ])("<html lang> starts at the settled language (system %s, stored %s) and follows every switch", (system, stored, start) => {
    useSystemLanguage(system);
    store.set("locale", stored);
    document.documentElement.lang = "xx";
    initLocale();
    expect(document.documentElement.lang).toBe(start);
    const other = start === "en" ? "pt-BR" : "en";
    setLocale(other);
    expect(document.documentElement.lang).toBe(other);
    setLocale(start);
    expect(document.documentElement.lang).toBe(start);
  });

  it("keeps <html lang> when the value is not a language", () => {
    setLocale("en");
    setLocale("fr" as never);
    expect(document.documentElement.lang).toBe("en");
  });
});

describe("date formatting", () => {
  const when = Date.UTC(2024, 2, 5, 15, 4);

  it("follows the current language", () => {
    setLocale("en");
    const english = formatDateTime(when);
    setLocale("pt-BR");
    const portuguese = formatDateTime(when);
    expect(english).not.toBe(portuguese);
    expect(english).toContain("2024");
    expect(portuguese).toContain("2024");
  });

  it("shows a dash without a timestamp and leaves unparsable disk-map dates as they are", () => {
    expect(formatDefaultDate(0)).toBe("—");
    expect(formatDefaultDate(null)).toBe("—");
    expect(formatDiskMapDate("not a date")).toBe("not a date");
  });
});
