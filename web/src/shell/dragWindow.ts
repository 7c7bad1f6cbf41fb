// Pressing on a drag strip moves the window, as a native title bar does.
import type { MouseEvent } from "react";
import { isDesktopHost, loadWindowModule } from "../api";

export function startWindowDrag(event: MouseEvent): void {
  if (!isDesktopHost || event.button !== 0) return;
  loadWindowModule()
    .then((mod) => mod.getCurrentWindow().startDragging())
    .catch(() => {});
}
