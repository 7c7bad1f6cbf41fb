// The main window as the page may drive it: its theme and window drags.
import { invokeCommand } from "../bridge";

export type WindowTheme = "light" | "dark" | null;

export interface HostWindow {
  readonly label: string;
  setTheme(theme: WindowTheme): Promise<void>;
  startDragging(): Promise<void>;
}

const main: HostWindow = {
  label: "main",
  async setTheme(theme) {
    await invokeCommand("plugin:window|set_theme", { theme });
  },
  async startDragging() {
    await invokeCommand("plugin:window|start_dragging", {});
  },
};

export function getCurrentWindow(): HostWindow {
  return main;
}
