// The Trash as last read. The cache scan measures ~/.Trash once; the Trash is emptied,
// filled and put back from other screens afterwards, and each of those is followed by a
// fresh reading of the bin, which then stands for the scanned size wherever it is shown.
import { createStore, type StoreApi } from "zustand/vanilla";
import { api } from "../api/api";
import type { TargetScan, TrashBinListing } from "../api/types";
import { TRASH_TARGET } from "./cleanRows";
import { RESTORED_EVENT, TRASHED_EVENT, TRASH_EMPTIED_EVENT } from "./trashDisplay";

/** What changes the Trash from elsewhere: a move into it, an emptying, a restore out of it. */
export const TRASH_CHANGE_EVENTS = [TRASHED_EVENT, TRASH_EMPTIED_EVENT, RESTORED_EVENT] as const;

/** The bin's size as read; null while unread, or when macOS or a Trash folder would not let it be read. */
export function trashBytesRead(bin: TrashBinListing | null): number | null {
  return bin && !bin.blocked && !bin.unread?.length ? bin.total_bytes : null;
}

/** Whether an item of the bin could not be read whole: its size, and the bin's, count only what was. */
export function trashSizesUnread(bin: TrashBinListing | null): boolean {
  return bin?.items.some((item) => item.size_unread === true) ?? false;
}

/** The scan with its Trash target sized as read; the scan as it is without a reading. */
export function withTrashTarget(items: readonly TargetScan[], bytes: number | null): readonly TargetScan[] {
  if (bytes === null) return items;
  return items.map((target) => (target.id === TRASH_TARGET ? { ...target, exists: bytes > 0, size_bytes: bytes } : target));
}

export interface TrashReadingState {
  bin: TrashBinListing | null;
  /** Why the last reading failed, or null; the bin is then null too, not the one read before. */
  error: unknown;
  /** Reads the bin; the latest reading started is the one kept. Rejects when the read fails. */
  read: () => Promise<TrashBinListing>;
}

export function createTrashReading(scan: () => Promise<TrashBinListing>): StoreApi<TrashReadingState> {
  return createStore<TrashReadingState>()((set) => {
    let latest = 0;
    return {
      bin: null,
      error: null,
      read: async () => {
        const mine = ++latest;
        try {
          const bin = await scan();
          if (mine === latest) set({ bin, error: null });
          return bin;
        } catch (error) {
          if (mine === latest) set({ bin: null, error: error ?? new Error("scan_trash_bin") });
          throw error;
        }
      },
    };
  });
}

/** One reading for the whole interface: whoever reads the bin keeps it for the others. */
export const trashReading = createTrashReading(() => api.scanTrashBin());
