// The menu-bar item's smart scan: a request that waits, module-wide, until the home
// screen takes it (it may not be mounted yet when the host event arrives).
import { isDesktopHost, loadEventModule } from "../api";

export const SMART_SCAN_EVENT = "nimbra:smart-scan";

let pending = false;

export function requestSmartScan(): void {
  pending = true;
  window.dispatchEvent(new Event(SMART_SCAN_EVENT));
}

/** Whether a smart scan was asked for since the last call; clears the request. */
export function takeSmartScanRequest(): boolean {
  const asked = pending;
  pending = false;
  return asked;
}

/** Listens to the host's "tray-smart-scan"; nothing to listen to in a plain browser. */
export async function onTraySmartScan(callback: () => void): Promise<() => void> {
  if (!isDesktopHost) return () => {};
  const events = await loadEventModule();
  return events.listen("tray-smart-scan", () => callback());
}
