// The application's own update: the last release found, the dialog's state and the
// outcome of the last check started by hand. `checking` and `installing` keep the
// operations one at a time.
import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { api, errorText } from "../api";
import type { UpdateInfo } from "../api";

export type ManualOutcome = "available" | "upToDate" | "error";

export interface AppUpdateState {
  info: UpdateInfo | null;
  open: boolean;
  checking: boolean;
  installing: boolean;
  error: string | null;
  lastManual: ManualOutcome | null;
  /** Why the last check started by hand failed: the back end's own text. */
  checkError: string | null;
  check: (manual?: boolean) => Promise<void>;
  dismiss: () => void;
  install: () => Promise<void>;
}

export function createAppUpdateStore() {
  return createStore<AppUpdateState>()((set, get) => ({
    info: null,
    open: false,
    checking: false,
    installing: false,
    error: null,
    lastManual: null,
    checkError: null,

    async check(manual = false) {
      if (get().checking || get().installing) return;
      set(manual ? { checking: true, lastManual: null, checkError: null } : { checking: true });
      try {
        const info = (await api.appUpdateCheck()) ?? null;
        set({ info, open: info !== null, error: null });
        if (manual) set({ lastManual: info ? "available" : "upToDate" });
      } catch (failure) {
        // An automatic check fails silently; a manual one says why, in the back end's words.
        if (manual) set({ lastManual: "error", checkError: errorText(failure) });
      } finally {
        set({ checking: false });
      }
    },

    dismiss() {
      if (get().installing) return;
      set({ open: false, error: null });
    },

    async install() {
      if (get().installing) return;
      set({ installing: true, error: null });
      try {
        // On success the application restarts and this page ends with it.
        await api.appUpdateInstall();
      } catch (failure) {
        set({ error: errorText(failure) });
        // The back end dropped the release it tried: find it again before a retry is offered.
        try {
          const info = (await api.appUpdateCheck()) ?? null;
          if (info) set({ info });
        } catch {
          // A retry then says what is wrong.
        }
      } finally {
        set({ installing: false });
      }
    },
  }));
}

export const appUpdateStore = createAppUpdateStore();

export function useAppUpdate<T>(select: (state: AppUpdateState) => T): T {
  return useStore(appUpdateStore, select);
}
