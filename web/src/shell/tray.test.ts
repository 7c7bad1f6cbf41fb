import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import { setLocale } from "../i18n";
import { buildTrayLabels, pushTrayLabels } from "./tray";

afterEach(() => setLocale("pt-BR"));

describe("menu-bar texts", () => {
  it.each([
    ["pt-BR", { diskFree: "Disco livre: {free}", smartScan: "Analisar meu Mac (Smart Scan)", quit: "Sair" }],
    ["en", { diskFree: "Free disk: {free}", smartScan: "Scan my Mac (Smart Scan)", quit: "Quit" }],
  ] as const)("are built in %s with the placeholders left for the host", (locale, expected) => {
    setLocale(locale);
    const labels = buildTrayLabels();
    expect(Object.keys(labels)).toHaveLength(8);
    expect(labels).toMatchObject(expected);
    expect(Object.values(labels).every((t) => !t.startsWith("tray."))).toBe(true);
  });

  it("swallow a failure of the host", async () => {
    const spy = vi.spyOn(api, "setTrayLabels").mockRejectedValue("no tray");
    await expect(pushTrayLabels()).resolves.toBeUndefined();
    expect(spy).toHaveBeenCalledTimes(1);
  });
});
