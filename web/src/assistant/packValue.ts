// How any text the model did not write itself reaches it: on one line, its controls
// escaped, cut (and marked) past a length no real name or path comes near.
//
//   packValue("a\nb")  // "a\\nb"

// Line breaks, tabs, every other control character (C0, DEL, C1, the Unicode line and
// paragraph separators) and the bidirectional controls (which make a name read in another
// order than it is written): all of them a file name may carry.
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g;
const NAMED: Readonly<Record<string, string>> = { "\n": "\\n", "\r": "\\r", "\t": "\\t" };

/** Longest value the pack writes, in characters, far past any real name or path; a longer one is cut. */
export const MAX_PACK_VALUE_CHARS = 1024;

/** A value as the pack writes it: on one line, its controls escaped, cut (and marked) past the limit. */
export function packValue(value: string | number): string {
  let text = String(value);
  let mark = "";
  if (text.length > MAX_PACK_VALUE_CHARS) {
    let end = MAX_PACK_VALUE_CHARS;
    // Never half a character.
    const last = text.charCodeAt(end - 1);
    if (last >= 0xd800 && last <= 0xdbff) end -= 1;
    mark = `…[cut, ${text.length} characters]`;
    text = text.slice(0, end);
  }
  return text.replace(CONTROL, (c) => NAMED[c] ?? `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`) + mark;
}
