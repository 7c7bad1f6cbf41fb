// The never-clean list as the settings screen edits it. Two guards keep the saved
// list safe: nothing is written until the stored list was read (a failed read would
// otherwise replace it with an empty one), and saves go out one at a time, newest
// record last, so an older list can never land after a newer one.
import { createStore } from "zustand/vanilla";
import type { Whitelist } from "../../api";

export type WhitelistField = "excluded_target_ids" | "excluded_rel_paths";

export interface WhitelistBackend {
  getWhitelist: () => Promise<Whitelist>;
  setWhitelist: (wl: Whitelist) => Promise<void>;
}

export interface WhitelistEditorState {
  /** The list on screen; null until the stored one was read. */
  wl: Whitelist | null;
  loading: boolean;
  loadError: unknown;
  saving: boolean;
  saveError: unknown;
  load: () => Promise<void>;
  /** Adds a trimmed entry; false (input kept) when it is empty, a duplicate or the list isn't loaded. */
  add: (field: WhitelistField, text: string) => boolean;
  remove: (field: WhitelistField, entry: string) => void;
  retrySave: () => void;
}

const normalise = (wl: Partial<Whitelist> | null | undefined): Whitelist => ({
  excluded_target_ids: Array.isArray(wl?.excluded_target_ids) ? [...wl.excluded_target_ids] : [],
  excluded_rel_paths: Array.isArray(wl?.excluded_rel_paths) ? [...wl.excluded_rel_paths] : [],
});

export function createWhitelistEditor(backend: WhitelistBackend) {
  let wanted = 0; // version of the newest record to store
  let stored = 0; // version of the last record sent (successfully or not)
  let sending: Promise<void> | null = null;

  return createStore<WhitelistEditorState>()((set, get) => {
    const drain = async () => {
      while (stored < wanted) {
        const version = wanted;
        const record = get().wl!;
        try {
          await backend.setWhitelist(record);
          if (version === wanted) set({ saveError: null });
        } catch (failure) {
          set({ saveError: failure ?? new Error("set_whitelist") });
        }
        stored = version;
      }
    };

    const save = (wl: Whitelist) => {
      wanted += 1;
      set({ wl, saving: true });
      if (!sending) {
        sending = drain().finally(() => {
          sending = null;
          set({ saving: false });
        });
      }
    };

    return {
      wl: null,
      loading: false,
      loadError: null,
      saving: false,
      saveError: null,

      async load() {
        if (get().loading) return;
        set({ loading: true, loadError: null });
        try {
          const wl = normalise(await backend.getWhitelist());
          // Edits made meanwhile can't exist: editing stays off until this point.
          set({ wl, loading: false });
        } catch (failure) {
          console.error("get_whitelist failed", failure);
          set({ loading: false, loadError: failure ?? new Error("get_whitelist") });
        }
      },

      add(field, text) {
        const wl = get().wl;
        const entry = text.trim();
        if (!wl || !entry || wl[field].includes(entry)) return false;
        save({ ...wl, [field]: [...wl[field], entry] });
        return true;
      },

      remove(field, entry) {
        const wl = get().wl;
        if (!wl) return;
        save({ ...wl, [field]: wl[field].filter((e) => e !== entry) });
      },

      retrySave() {
        const wl = get().wl;
        if (wl) save(wl);
      },
    };
  });
}
