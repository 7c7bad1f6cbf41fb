// JSON.parse with a nesting limit. A payload nested hundreds of thousands deep costs
// seconds in one JSON.parse call, and the page is frozen for all of it; no provider sends
// more than a handful of levels, so anything deeper is refused before it is parsed.
//
//   parseShallowJson('{"a":[1]}')        // { a: [1] }
//   parseShallowJson("[".repeat(100))    // throws SyntaxError

/** Deepest nesting of objects and arrays a provider payload, a tool call or a card may have. */
export const MAX_JSON_DEPTH = 64;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACE = 0x7d;
const CLOSE_BRACKET = 0x5d;

/** Whether the text opens more than `limit` objects or arrays inside one another, strings aside. */
export function nestsDeeperThan(text: string, limit: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === BACKSLASH) i += 1;
      else if (c === QUOTE) inString = false;
    } else if (c === QUOTE) {
      inString = true;
    } else if (c === OPEN_BRACE || c === OPEN_BRACKET) {
      depth += 1;
      if (depth > limit) return true;
    } else if ((c === CLOSE_BRACE || c === CLOSE_BRACKET) && depth > 0) {
      // A stray closer cannot earn room for deeper nesting later.
      depth -= 1;
    }
  }
  return false;
}

/** JSON.parse, refusing (as malformed, with a SyntaxError) text nested past `limit`. */
export function parseShallowJson(text: string, limit = MAX_JSON_DEPTH): unknown {
  if (nestsDeeperThan(text, limit)) throw new SyntaxError(`JSON nested deeper than ${limit} levels`);
  return JSON.parse(text);
}
