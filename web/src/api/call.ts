// Calling one back-end command: the host bridge in the desktop host, the sample data
// after a short delay in a plain browser.
import { invokeCommand, isDesktopHost } from "./bridge";
import { answerLater } from "./sampleCalls";
import { sampleFailure } from "../mock/state";
import { recordMockTrashSession } from "../mock/trash";
import { scheduleVolumeRefresh } from "./volume";

export { isDesktopHost };

export const SAMPLE_DELAY_MS = 350;

export type TrashSource =
  | "clean"
  | "uninstall"
  | "files"
  | "orphans"
  | "forgotten"
  | "projects"
  | "optimize"
  | "privacy";

declare global {
  interface Window {
    __nimbraCalls?: Record<string, number>;
  }
}

function countCall(command: string): void {
  const calls = (window.__nimbraCalls ??= {});
  calls[command] = (calls[command] ?? 0) + 1;
}

export function callBackend<T>(
  command: string,
  args: Record<string, unknown> | undefined,
  sample: () => T | Promise<T>,
): Promise<T> {
  if (isDesktopHost) return invokeCommand(command, args ?? {}) as Promise<T>;
  countCall(command);
  return new Promise<T>((resolve, reject) => {
    answerLater(() => {
      try {
        const failure = sampleFailure(command);
        if (failure) throw failure;
        resolve(sample());
      } catch (error) {
        reject(error);
      }
    }, SAMPLE_DELAY_MS);
  });
}

export async function runDestructive<T>(dryRun: boolean, call: () => Promise<T>, source?: TrashSource): Promise<T> {
  const result = await call();
  if (!dryRun) {
    scheduleVolumeRefresh();
    if (source) {
      if (!isDesktopHost) recordMockTrashSession(source, result);
      window.dispatchEvent(new CustomEvent("nimbra:trashed", { detail: { source } }));
    }
  }
  return result;
}
