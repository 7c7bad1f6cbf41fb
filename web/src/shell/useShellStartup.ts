// The start-up work that belongs to no screen: theme, keep-in-menu-bar, the clean-up
// reminder, the menu-bar texts, the menu-bar item's smart scan and the settings key. Failures of these
// background calls are swallowed: the user didn't start them.
import { useEffect, useRef } from "react";
import { api } from "../api";
import { LOCALE_EVENT } from "../i18n";
import { applyTheme, watchSystemScheme, type Appearance } from "../lib/appearance";
import { maybeSendCleanupReminder, REMINDER_CHECK_MS } from "../reminder/reminder";
import type { Settings } from "../settings/settings";
import type { ScreenId } from "./navigation";
import { onTraySmartScan, requestSmartScan } from "./smartScan";
import { pushTrayLabels } from "./tray";

function useTheme(appearance: Appearance) {
  useEffect(() => {
    applyTheme(appearance);
    if (appearance !== "system") return;
    return watchSystemScheme(() => applyTheme("system"));
  }, [appearance]);
}

function useKeepInMenuBar(enabled: boolean) {
  useEffect(() => {
    api.setKeepInMenuBar(enabled).catch(() => {});
  }, [enabled]);
}

function useCleanupReminder(reminderDays: number, reminderNotify: boolean) {
  useEffect(() => {
    const check = () => {
      maybeSendCleanupReminder(reminderDays, reminderNotify).catch(() => {});
    };
    check();
    const timer = window.setInterval(check, REMINDER_CHECK_MS);
    return () => window.clearInterval(timer);
  }, [reminderDays, reminderNotify]);
}

function useMenuBarItem(go: (id: ScreenId) => void) {
  const goRef = useRef(go);
  goRef.current = go;

  useEffect(() => {
    void pushTrayLabels();
    const onLocale = () => void pushTrayLabels();
    window.addEventListener(LOCALE_EVENT, onLocale);

    let stop: (() => void) | null = null;
    let live = true;
    onTraySmartScan(() => {
      goRef.current("dashboard");
      requestSmartScan();
    }).then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      () => {},
    );
    return () => {
      live = false;
      window.removeEventListener(LOCALE_EVENT, onLocale);
      stop?.();
    };
  }, []);
}

// Ctrl+, (Cmd+, on a Mac) opens the settings, as in any desktop application. The host
// handles the window's own keys (close, quit); this one only moves the page.
function useSettingsKey(go: (id: ScreenId) => void) {
  const goRef = useRef(go);
  goRef.current = go;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "," || event.altKey || event.shiftKey || event.ctrlKey === event.metaKey) return;
      event.preventDefault();
      goRef.current("settings");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function useShellStartup(settings: Settings, go: (id: ScreenId) => void): void {
  useTheme(settings.appearance);
  useKeepInMenuBar(settings.keepInMenuBar === true);
  useCleanupReminder(Number(settings.reminderDays), settings.reminderNotify === true);
  useMenuBarItem(go);
  useSettingsKey(go);
}
