// After a restore, the shared stores load again what they had loaded: the items that came
// back are caches, applications, leftovers or large files again. A store never loaded
// stays as it is; it will load when first shown. Screens that keep their lists to themselves
// (duplicates, similar photos, privacy, the developer screen) listen through useRestored.
import { appsStore } from "./appsStore";
import { cleanStore } from "./cleanStore";
import { largeFilesStore } from "./largeFilesStore";
import { orphansStore } from "./orphansStore";
import { RESTORED_EVENT } from "./trashDisplay";

export function reloadAfterRestore(): void {
  const clean = cleanStore.getState();
  clean.clearReport();
  if (clean.items !== null) void clean.reloadAfterClean();
  if (appsStore.getState().apps !== null) {
    appsStore.invalidate();
    void appsStore.loadApps(true);
  }
  if (orphansStore.getState().data !== null) void orphansStore.getState().reload();
  if (largeFilesStore.getState().files !== null) {
    largeFilesStore.clearReport();
    void largeFilesStore.scan(true);
  }
}

/** Listens for restores for as long as the interface runs; the answer stops listening. */
export function watchRestores(): () => void {
  const onRestored = () => reloadAfterRestore();
  window.addEventListener(RESTORED_EVENT, onRestored);
  return () => window.removeEventListener(RESTORED_EVENT, onRestored);
}
