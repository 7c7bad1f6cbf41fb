import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { initLocale } from "./i18n";
import { applyTheme, readAppearance } from "./lib/appearance";
import { SETTINGS_KEY, SettingsProvider } from "./settings/settings";
import { AppShell } from "./shell/AppShell";
import "./styles.css";

// The first frame already has the stored theme and language.
applyTheme(readAppearance(localStorage.getItem(SETTINGS_KEY)));
initLocale();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsProvider>
      <AppShell />
    </SettingsProvider>
  </StrictMode>,
);
