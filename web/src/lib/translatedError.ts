// An error whose text is written from a dictionary key each time it is read, so a note
// already on screen follows a language switch.
import { translate } from "../i18n";

export class TranslatedError extends Error {
  /** `cause`: the failure it words, whose own details (the system's words) a hover shows. */
  constructor(key: string, params: () => Record<string, string | number> = () => ({}), cause?: unknown) {
    super(undefined, cause === undefined ? undefined : { cause });
    this.name = "TranslatedError";
    Object.defineProperty(this, "message", { get: () => translate(key, params()), configurable: true });
  }
}
