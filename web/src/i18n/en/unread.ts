import type { Dictionary } from "../types";

/** A list or figure that may be short: some of what it comes from could not be read. */
export const unread: Dictionary = {
  one: "1 folder or file could not be read, so what it holds may be missing here.",
  many: "{count} folders or files could not be read, so what they hold may be missing here.",
  which: "Which ones",
  atLeast: "at least {value}",
  atLeastStart: "At least {value}",
};
