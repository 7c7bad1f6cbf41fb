// The shared volume figures: one request in flight at a time, refreshed after every
// real destructive run. A failed refresh keeps the last figures beside its failure; what
// shows them says they are no longer current.
import { createStore } from "zustand/vanilla";
import { TranslatedError } from "../lib/translatedError";
import { api } from "./api";
import type { VolumeSpace } from "./types";

export interface VolumeSpaceState {
  data: VolumeSpace | null;
  lastUpdated: number | null;
  error: unknown;
  refresh: () => Promise<VolumeSpace | null>;
}

let inFlight: Promise<VolumeSpace | null> | null = null;

export const volumeSpaceStore = createStore<VolumeSpaceState>()((set, get) => ({
  data: null,
  lastUpdated: null,
  error: null,
  refresh: () => {
    if (inFlight) return inFlight;
    const request: Promise<VolumeSpace | null> = Promise.resolve()
      .then(() => api.volumeSpace())
      .then(
        (result) => {
          // No figures is the system's answer that it could not read them: a failure like any
          // other, not the earlier figures confirmed.
          if (result === null || result === undefined) {
            set({ error: new TranslatedError("home.volumeNoFigures") });
            return get().data;
          }
          set({ data: result, lastUpdated: Date.now(), error: null });
          return result;
        },
        (error: unknown) => {
          set({ error });
          return get().data;
        },
      )
      .finally(() => {
        if (inFlight === request) inFlight = null;
      });
    inFlight = request;
    return request;
  },
}));

export const VOLUME_REFRESH_DELAYS_MS = [0, 1500, 5000];

export function scheduleVolumeRefresh(): void {
  for (const delay of VOLUME_REFRESH_DELAYS_MS) {
    setTimeout(() => void volumeSpaceStore.getState().refresh(), delay);
  }
}
