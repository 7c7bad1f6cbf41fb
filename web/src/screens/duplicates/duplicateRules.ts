// The marking rules of the duplicates screen: at least one copy of every group always
// stays, only groups proven equal by a full hash are marked in bulk, and trashed files
// leave the groups at once.
import type { DuplicateGroup, SimilarPhotosResult } from "../../api/types";

export const SIZE_ONLY_PREFIX = "size-only:";

export const isSizeOnly = (group: DuplicateGroup) => group.hash.startsWith(SIZE_ONLY_PREFIX);

/** The group's paths without repeats, in their order: copies are counted by path. */
export const distinctPaths = (group: DuplicateGroup): string[] => [...new Set(group.paths)];

/** Whether a click may mark this (unmarked) path: another copy must stay unmarked. */
export function canMark(group: DuplicateGroup, marked: ReadonlySet<string>, path: string): boolean {
  if (marked.has(path)) return true;
  return distinctPaths(group).some((p) => p !== path && !marked.has(p));
}

export function toggleMark(groups: DuplicateGroup[], marked: ReadonlySet<string>, path: string): Set<string> {
  const next = new Set(marked);
  if (next.has(path)) {
    next.delete(path);
    return next;
  }
  const group = groups.find((g) => g.paths.includes(path));
  if (group && canMark(group, marked, path)) next.add(path);
  return next;
}

/** Every path but the first of each group whose content was compared in full. */
export function markExtras(groups: DuplicateGroup[]): Set<string> {
  const out = new Set<string>();
  for (const g of groups) if (!isSizeOnly(g)) for (const p of distinctPaths(g).slice(1)) out.add(p);
  return out;
}

/** Of the given paths, what may go: never every copy of a group. */
export function keepOneCopy(groups: DuplicateGroup[], paths: Iterable<string>): string[] {
  const wanted = new Set(paths);
  const out: string[] = [];
  const seen = new Set<string>();
  for (const g of groups) {
    const all = distinctPaths(g);
    const picked = all.filter((p) => wanted.has(p));
    const kept = picked.length === all.length ? picked.slice(1) : picked;
    for (const p of kept) {
      if (!seen.has(p)) {
        seen.add(p);
        out.push(p);
      }
    }
  }
  return out;
}

/** What the marked copies free: a file counts once, and only when every path of it is marked
 * (a hard link of a copy that stays frees nothing). */
export function markedBytes(groups: DuplicateGroup[], marked: ReadonlySet<string>): number {
  let sum = 0;
  for (const g of groups) {
    const fileOf = new Map<string, string>();
    (g.hard_links ?? []).forEach((links, i) => links.forEach((p) => fileOf.set(p, `#${i}`)));
    const files = new Map<string, string[]>();
    for (const p of distinctPaths(g)) {
      const file = fileOf.get(p) ?? p;
      files.set(file, [...(files.get(file) ?? []), p]);
    }
    for (const paths of files.values()) if (paths.every((p) => marked.has(p))) sum += g.size_bytes;
  }
  return sum;
}

/** The one unmarked copy of a group, when exactly one is left: it shows the keep badge. */
export function keptPath(group: DuplicateGroup, marked: ReadonlySet<string>): string | null {
  const unmarked = distinctPaths(group).filter((p) => !marked.has(p));
  return unmarked.length === 1 ? unmarked[0] : null;
}

/** The groups without the trashed paths; a group left with one copy is no group. */
export function withoutTrashed(groups: DuplicateGroup[], trashed: Iterable<string>): DuplicateGroup[] {
  const gone = new Set(trashed);
  return groups
    .map((g) => ({ ...g, paths: g.paths.filter((p) => !gone.has(p)) }))
    .filter((g) => new Set(g.paths).size >= 2);
}

/** The similar-photo groups without the trashed photos, suggestion and sizes redone. */
export function withoutTrashedPhotos(result: SimilarPhotosResult, trashed: Iterable<string>): SimilarPhotosResult {
  const gone = new Set(trashed);
  const groups = result.groups
    .map((g) => {
      const photos = g.photos.filter((p) => !gone.has(p.path));
      const keep = photos.some((p) => p.path === g.suggested_keep) ? g.suggested_keep : (photos[0]?.path ?? "");
      const reclaimable_bytes = photos.filter((p) => p.path !== keep).reduce((s, p) => s + p.size_bytes, 0);
      return { ...g, photos, suggested_keep: keep, reclaimable_bytes };
    })
    .filter((g) => g.photos.length >= 2);
  return { ...result, groups };
}
