// The saved whitelist as scans and cleans read it. A scan may go on with an empty list
// when the read fails, keeping why, so its screen says so and ticks nothing; a clean never
// does, because an empty list would take exactly what the user protected.
import { api } from "../api/api";
import { errorText } from "../api/errors";
import type { Whitelist } from "../api/types";
import { TranslatedError } from "./translatedError";

export const emptyWhitelist = (): Whitelist => ({ excluded_target_ids: [], excluded_rel_paths: [] });

export interface WhitelistRead {
  wl: Whitelist;
  /** The failure of `get_whitelist`, or null when the list was read. */
  error: unknown;
}

export async function readWhitelist(): Promise<WhitelistRead> {
  try {
    return { wl: await api.getWhitelist(), error: null };
  } catch (error) {
    return { wl: emptyWhitelist(), error: error ?? new Error("get_whitelist") };
  }
}

export class WhitelistUnreadableError extends TranslatedError {
  constructor(readonly cause: unknown) {
    super("common.whitelistUnreadable", () => ({ error: errorText(cause) }));
    this.name = "WhitelistUnreadableError";
  }
}

/** For cleans: the saved whitelist; rejects when it cannot be read. */
export async function getWhitelistForClean(): Promise<Whitelist> {
  const { wl, error } = await readWhitelist();
  if (error !== null) throw new WhitelistUnreadableError(error);
  return wl;
}
