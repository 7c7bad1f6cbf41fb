// Live volume figures while a screen is shown: at once, on a timer, and whenever the
// window comes back into view.
import { useEffect } from "react";
import { useStore } from "zustand";
import { volumeSpaceStore } from "../api/volume";
import type { VolumeSpace } from "../api/types";

export function useVolumeSpace(active: boolean, period = 4000): VolumeSpace | null {
  const data = useStore(volumeSpaceStore, (s) => s.data);
  useEffect(() => {
    if (!active) return;
    const refresh = () => {
      if (!document.hidden) void volumeSpaceStore.getState().refresh();
    };
    refresh();
    const timer = setInterval(refresh, period);
    window.addEventListener("focus", refresh);
    document.addEventListener("visibilitychange", refresh);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", refresh);
      document.removeEventListener("visibilitychange", refresh);
    };
  }, [active, period]);
  return data;
}
