// The Trash as last read, for a screen that shows its size beside a scan: read when the
// scan answers (a kept scan may be older than an emptying) and after every change of the
// Trash made elsewhere. A failed read leaves no size: its failure is kept beside the bin.
import { useEffect } from "react";
import { useStore } from "zustand";
import type { TrashBinListing } from "../api/types";
import { TRASH_CHANGE_EVENTS, trashReading } from "../lib/trashReading";

const readNow = () => void trashReading.getState().read().catch(() => undefined);

/** `scan` is the scan the size stands beside: each new one is followed by a reading. */
export function useTrashReading(scan: unknown): TrashBinListing | null {
  useEffect(() => {
    for (const event of TRASH_CHANGE_EVENTS) window.addEventListener(event, readNow);
    return () => {
      for (const event of TRASH_CHANGE_EVENTS) window.removeEventListener(event, readNow);
    };
  }, []);
  useEffect(() => {
    if (scan !== null && scan !== undefined) readNow();
  }, [scan]);
  return useStore(trashReading, (s) => s.bin);
}
