import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { initLocale } from "./i18n";
import { applyTheme, readAppearance } from "./lib/appearance";
import { SETTINGS_KEY, SettingsProvider } from "./settings/settings";
import { AppShell } from "./shell/AppShell";
import "./styles.css";

function storedSettingsText(): string | null {
  try {
    return localStorage.getItem(SETTINGS_KEY);
  } catch {
    return null;
  }
}

// Theme and language are settled before the first frame.
applyTheme(readAppearance(storedSettingsText()));
initLocale();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsProvider>
      <AppShell />
    </SettingsProvider>
  </StrictMode>,
);
