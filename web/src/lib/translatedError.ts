// An error whose text is written from a dictionary key each time it is read, so a note
// already on screen follows a language switch.
import { translate } from "../i18n";

export class TranslatedError extends Error {
  constructor(key: string, params: () => Record<string, string | number> = () => ({})) {
    super();
    this.name = "TranslatedError";
    Object.defineProperty(this, "message", { get: () => translate(key, params()), configurable: true });
  }
}
