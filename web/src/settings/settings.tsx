// The interface's own preferences, kept whole under one local-storage key.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { isAppearance, type Appearance } from "../lib/appearance";

export const SETTINGS_KEY = "nimbra.settings.v1";

export interface Settings {
  dryRunDefault: boolean;
  confirmBeforeDelete: boolean;
  showMediumRisk: boolean;
  statusRefreshSecs: number;
  reminderDays: number;
  reminderNotify: boolean;
  appearance: Appearance;
  keepInMenuBar: boolean;
  checkUpdates: boolean;
  /** Fields written by other versions stay in the record and are written back. */
  [extra: string]: unknown;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  dryRunDefault: true,
  confirmBeforeDelete: true,
  showMediumRisk: true,
  statusRefreshSecs: 3,
  reminderDays: 14,
  reminderNotify: true,
  appearance: "dark",
  keepInMenuBar: false,
  checkUpdates: true,
});

export function loadSettings(text: string | null): Settings {
  try {
    const parsed: unknown = JSON.parse(text ?? "{}");
    // Anything but an object of fields reads as no stored fields.
    const stored = parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Partial<Settings>) : {};
    const merged: Settings = { ...DEFAULT_SETTINGS, ...stored };
    if (!isAppearance(merged.appearance)) merged.appearance = "dark";
    return merged;
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

function readStored(): string | null {
  try {
    return localStorage.getItem(SETTINGS_KEY);
  } catch {
    return null;
  }
}

function save(settings: Settings): void {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // Storage refused: the settings still apply for this session.
  }
}

export interface SettingsContextValue {
  settings: Settings;
  update: (partial: Partial<Settings>) => void;
  reset: () => void;
}

const SettingsContext = createContext<SettingsContextValue | null>(null);

export function SettingsProvider({ children }: { children?: ReactNode }) {
  const [settings, setSettings] = useState<Settings>(() => loadSettings(readStored()));

  useEffect(() => save(settings), [settings]);

  const update = useCallback((partial: Partial<Settings>) => {
    setSettings((current) => ({ ...current, ...partial }) as Settings);
  }, []);
  const reset = useCallback(() => {
    setSettings((current) => ({ ...current, ...DEFAULT_SETTINGS }));
  }, []);

  const value = useMemo(() => ({ settings, update, reset }), [settings, update, reset]);
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (!value) throw new Error("useSettings fora do SettingsProvider");
  return value;
}
