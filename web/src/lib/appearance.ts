// Light, dark or follow-the-system: the root element's theme and the window's own.
import { isDesktopHost, loadWindowModule } from "../api";

export type Appearance = "light" | "dark" | "system";
export const APPEARANCES: readonly Appearance[] = ["light", "dark", "system"];
const DARK_QUERY = "(prefers-color-scheme: dark)";

export function isAppearance(value: unknown): value is Appearance {
  return typeof value === "string" && (APPEARANCES as readonly string[]).includes(value);
}

export function readAppearance(settingsText: string | null | undefined): Appearance {
  if (!settingsText) return "dark";
  try {
    const parsed: unknown = JSON.parse(settingsText);
    const value = parsed && typeof parsed === "object" ? (parsed as { appearance?: unknown }).appearance : undefined;
    return isAppearance(value) ? value : "dark";
  } catch {
    return "dark";
  }
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

export function resolveAppearance(appearance: Appearance, systemDark: boolean = systemPrefersDark()): "light" | "dark" {
  if (appearance === "system") return systemDark ? "dark" : "light";
  return appearance;
}

export function applyTheme(appearance: Appearance): void {
  const resolved = resolveAppearance(appearance);
  const root = document.documentElement;
  root.setAttribute("data-theme", resolved);
  root.style.colorScheme = resolved;
  if (isDesktopHost) {
    loadWindowModule()
      .then((mod) => mod.getCurrentWindow().setTheme(appearance === "system" ? null : appearance))
      .catch(() => {});
  }
}

export function watchSystemScheme(listener: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(DARK_QUERY);
  const handler = () => listener();
  query.addEventListener("change", handler);
  return () => query.removeEventListener("change", handler);
}
