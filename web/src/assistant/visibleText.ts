// What of a model's text the user can see: whether it draws anything at all, and the
// direction controls that are dropped before it is shown, in a card or in the chat.

// What draws is a letter, digit, punctuation mark or symbol, except the few of those that
// exist to take up a place and draw nothing: the Hangul fillers, the blank braille pattern,
// the Khmer inherent vowels and the null notehead. A spacing mark takes its own place and
// draws even alone, and so do the Ogham space mark (a line, though it counts as a space)
// and the format characters that draw a sign over the digits after them (the Arabic
// number and year signs, the end-of-ayah mark, the Syriac abbreviation mark, the Kaithi
// number signs). A mark that does not space (a combining accent, a variation selector)
// draws only on a base that draws, which then counts already; other white space, control
// and format characters never draw.
const DRAWS =
  /(?![\u115f\u1160\u3164\uffa0\u2800\u17b4\u17b5\u{1d159}])[\p{L}\p{N}\p{P}\p{S}\p{Mc}\u1680\u0600-\u0605\u06dd\u070f\u0890\u0891\u08e2\u{110bd}\u{110cd}]/u;

/** Whether the text would show anything at all. */
export function showsSomething(text: string): boolean {
  return DRAWS.test(text);
}

// Embeddings, overrides and isolates (and the marks beside them): in a model's text they
// would reorder what is shown, so a summary could read reversed. Each is one UTF-16 unit,
// so text dropped of them piece by piece is the whole text dropped of them.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/** The text without direction controls. */
export function withoutBidiControls(text: string): string {
  return text.replace(BIDI_CONTROLS, "");
}
