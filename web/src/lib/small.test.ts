import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api/api";
import { setLocale } from "../i18n";
import { applyTheme, readAppearance, resolveAppearance } from "./appearance";
import { daysSince, isReminderDue, markLastClean, readLastClean } from "./lastClean";
import { lockScroll, unlockScroll } from "./scrollLock";
import { WhitelistUnreadableError, getWhitelistForClean, readWhitelist } from "./whitelist";

const DAY = 86_400_000;
const NOW = 1_700_000_000_000;

afterEach(() => setLocale("pt-BR"));

describe("last clean and reminders", () => {
  it.each([
    [14, null, true],
    [14, NOW - 13 * DAY, false],
    [14, NOW - 14 * DAY, true],
    [0, null, false],
    [0, NOW - 100 * DAY, false],
    [-1, null, false],
  ])("isReminderDue(%i, %s) is %s", (days, last, due) => {
    expect(isReminderDue(days, last, NOW)).toBe(due);
  });

  it("reads only positive numbers back", () => {
    expect(readLastClean()).toBeNull();
    markLastClean(NOW);
    expect(readLastClean()).toBe(NOW);
    for (const bad of ["0", "-3", "abc", "Infinity"]) {
      localStorage.setItem("nimbra.lastClean.v1", bad);
      expect(readLastClean()).toBeNull();
    }
  });

  it("counts whole days, never negative", () => {
    expect(daysSince(null, NOW)).toBeNull();
    expect(daysSince(NOW - 1.9 * DAY, NOW)).toBe(1);
    expect(daysSince(NOW + DAY, NOW)).toBe(0);
  });
});

describe("appearance", () => {
  it.each([
    [null, "dark"],
    ["not json", "dark"],
    ['{"appearance":"light"}', "light"],
    ['{"appearance":"system"}', "system"],
    ['{"appearance":"neon"}', "dark"],
    ["[]", "dark"],
  ])("readAppearance(%s) is %s", (text, appearance) => {
    expect(readAppearance(text)).toBe(appearance);
  });

  it("resolves system by the colour scheme and marks the root element", () => {
    expect(resolveAppearance("system", true)).toBe("dark");
    expect(resolveAppearance("system", false)).toBe("light");
    expect(resolveAppearance("light", true)).toBe("light");
    applyTheme("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    expect(document.documentElement.style.colorScheme).toBe("light");
  });
});

describe("scroll lock", () => {
  it("stays on until every dialog has closed", () => {
    const content = document.createElement("div");
    content.className = "content";
    document.body.appendChild(content);
    lockScroll();
    lockScroll();
    unlockScroll();
    expect(document.body.classList.contains("scroll-locked")).toBe(true);
    expect(content.classList.contains("scroll-locked")).toBe(true);
    unlockScroll();
    unlockScroll();
    expect(document.body.classList.contains("scroll-locked")).toBe(false);
    expect(content.classList.contains("scroll-locked")).toBe(false);
    content.remove();
  });
});

describe("whitelist for scans and cleans", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());
  const saved = { excluded_target_ids: ["npm_cache"], excluded_rel_paths: ["Library/Caches/Keep"] };

  it("hands out the saved list", async () => {
    vi.spyOn(api, "getWhitelist").mockResolvedValue(saved);
    await expect(readWhitelist()).resolves.toEqual({ wl: saved, error: null });
    await expect(getWhitelistForClean()).resolves.toEqual(saved);
  });

  it("lets a scan go on with an empty list but tells why", async () => {
    const failure = { code: "io", message: "erro de E/S: x", params: { detail: "x" } };
    vi.spyOn(api, "getWhitelist").mockRejectedValue(failure);
    await expect(readWhitelist()).resolves.toEqual({ wl: { excluded_target_ids: [], excluded_rel_paths: [] }, error: failure });
  });

  // A list that is a pipe or a loop of links is said as what it is, never "the system refused".
  it.each([
    ["en", 22, "Invalid argument", "not_a_file", "Couldn't read your “Never clean” list: Read/write error: something that should be an ordinary file is not one. Nothing was cleaned"],
    ["pt-BR", 22, "Invalid argument", "not_a_file", "Não foi possível ler a sua lista “Nunca limpar”: Erro de leitura/gravação: algo que devia ser um arquivo comum não é. Nada foi limpo"],
    ["en", 40, "Too many levels of symbolic links", "link_loop", "Couldn't read your “Never clean” list: Read/write error: a link on its way goes round in a loop, or is one that is not followed. Nothing"],
    ["pt-BR", 40, "Too many levels of symbolic links", "link_loop", "Não foi possível ler a sua lista “Nunca limpar”: Erro de leitura/gravação: um link no caminho forma um laço, ou é um link que não é seguido. Nada"],
  ] as const)("%s: a list that cannot be read (os error %i) is worded by what it is", async (locale, errno, words, kind, text) => {
    setLocale(locale);
    const detail = `/Users/ana/Library/Application Support/Nimbra Pro/whitelist.json: ${words} (os error ${errno})`;
    vi.spyOn(api, "getWhitelist").mockRejectedValue({ code: "io", message: "m", params: { detail, reason_kind: kind } });
    const clean = getWhitelistForClean();
    await expect(clean).rejects.toThrow(text);
    await expect(clean).rejects.not.toThrow(locale === "en" ? "the system refused" : "o sistema recusou");
  });

  it.each([
    ["en", "Couldn't read your “Never clean” list: Read/write error: permission denied. Nothing was cleaned, so what you protected stays untouched."],
    ["pt-BR", "Não foi possível ler a sua lista “Nunca limpar”: Erro de leitura/gravação: permission denied. Nada foi limpo, para não mexer no que você protegeu."],
  ] as const)("refuses a clean when the list cannot be read (%s)", async (locale, text) => {
    setLocale(locale);
    vi.spyOn(api, "getWhitelist").mockRejectedValue({ code: "io", message: "m", params: { detail: "permission denied" } });
    const clean = getWhitelistForClean();
    await expect(clean).rejects.toBeInstanceOf(WhitelistUnreadableError);
    await expect(clean).rejects.toThrow(text);
  });
});
