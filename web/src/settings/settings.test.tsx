import { act, render, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS, SETTINGS_KEY, SettingsProvider, loadSettings, useSettings } from "./settings";

const wrapper = ({ children }: { children?: ReactNode }) => <SettingsProvider>{children}</SettingsProvider>;
const stored = () => JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "null");

describe("settings record", () => {
  it("lays stored fields over the defaults and repairs the appearance", () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ appearance: "neon", reminderDays: 7 }));
    const { result } = renderHook(() => useSettings(), { wrapper });
    expect(result.current.settings).toEqual({ ...DEFAULT_SETTINGS, reminderDays: 7, appearance: "dark" });
    expect(stored()).toEqual({ ...DEFAULT_SETTINGS, reminderDays: 7, appearance: "dark" });
  });

  it("replaces unreadable text with the defaults at once", () => {
    localStorage.setItem(SETTINGS_KEY, "{not json");
    renderHook(() => useSettings(), { wrapper });
    expect(stored()).toEqual(DEFAULT_SETTINGS);
  });

  it("keeps values it does not offer and fields it does not know", () => {
    expect(loadSettings(JSON.stringify({ statusRefreshSecs: 4, future: "x" }))).toMatchObject({ statusRefreshSecs: 4, future: "x" });
  });

  it("update merges and saves; reset restores the nine fields only", () => {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify({ future: 1 }));
    const { result } = renderHook(() => useSettings(), { wrapper });
    act(() => result.current.update({ appearance: "light", keepInMenuBar: true }));
    expect(stored()).toMatchObject({ appearance: "light", keepInMenuBar: true, dryRunDefault: true, future: 1 });
    act(() => result.current.reset());
    expect(stored()).toEqual({ ...DEFAULT_SETTINGS, future: 1 });
  });

  it("refuses to work outside the provider", () => {
    function Lonely() {
      useSettings();
      return null;
    }
    const quiet = console.error;
    console.error = () => {};
    try {
      expect(() => render(<Lonely />)).toThrow("useSettings fora do SettingsProvider");
    } finally {
      console.error = quiet;
    }
  });
});
