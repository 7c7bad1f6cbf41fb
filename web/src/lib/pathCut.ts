// How a path gives way when its line is too narrow: the last name stays whole, and the
// folders lose their middle ("~/Library/…/Preferences/"), so both where the item lives
// and what it is stay readable.

export const CUT_MARK = "…";

/** The folders ("head", with its trailing "/") and the last name ("tail") of a path. */
export function splitPath(path: string): { head: string; tail: string } {
  const trimmed = path.replace(/\/+$/, "");
  const cut = trimmed.lastIndexOf("/");
  if (cut <= 0) return { head: "", tail: path };
  return { head: path.slice(0, cut + 1), tail: path.slice(cut + 1) };
}

/**
 * The path within `max` characters: the last name is never cut; the folders keep their
 * first piece and as many of the last ones as fit, with "…" in place of the rest. When
 * even that does not fit, the folders are "…/" alone.
 */
export function cutPath(path: string, max: number): { head: string; tail: string } {
  const { head, tail } = splitPath(path);
  if (head.length + tail.length <= max || head === "") return { head, tail };
  const room = max - tail.length;
  const lead = head.startsWith("/") ? "/" : "";
  const pieces = head.slice(lead.length).split("/").filter((p) => p !== "");
  const shortest = `${CUT_MARK}/`;
  if (pieces.length === 0 || room < shortest.length) return { head: shortest, tail };
  // The first piece says where the path starts (the home folder, a volume); the last
  // ones say where the item sits.
  const first = `${lead}${pieces[0]}/`;
  const rest = pieces.slice(1);
  let kept: string[] = [];
  for (let i = rest.length - 1; i >= 0; i--) {
    const next = [rest[i], ...kept];
    if (first.length + shortest.length + next.join("/").length + 1 > room) break;
    kept = next;
  }
  const end = kept.length ? `${kept.join("/")}/` : "";
  if (first.length + shortest.length + end.length <= room) return { head: `${first}${shortest}${end}`, tail };
  // The first piece does not fit with the mark: the last folders alone, as many as fit.
  kept = [];
  for (let i = pieces.length - 1; i >= 1; i--) {
    const next = [pieces[i], ...kept];
    if (shortest.length + next.join("/").length + 1 > room) break;
    kept = next;
  }
  return { head: `${shortest}${kept.length ? `${kept.join("/")}/` : ""}`, tail };
}
