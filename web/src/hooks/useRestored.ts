// Runs the given callback after every restore (from the undo notice, the history or the
// Trash screen): what came back may belong in a list the screen keeps for itself.
import { useEffect, useRef } from "react";
import { RESTORED_EVENT } from "../lib/trashDisplay";

export function useRestored(onRestored: () => void): void {
  const latest = useRef(onRestored);
  latest.current = onRestored;
  useEffect(() => {
    const listener = () => latest.current();
    window.addEventListener(RESTORED_EVENT, listener);
    return () => window.removeEventListener(RESTORED_EVENT, listener);
  }, []);
}
