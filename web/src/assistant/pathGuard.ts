// Which paths the assistant may hand to a tool, and which it may ever select on the
// screens that list the user's own files (only caches that rebuild themselves).
//
//   isUnsafeToolPath("/usr/local/bin")                 // true
//   filterUserFileSelection("large", { paths: [doc] }) // { ids: [], paths: [], dropped: 1 }
import { assistantToolSources } from "./toolSources";

export const userFileScreens: readonly string[] = ["large", "duplicates", "disk"];

export function isUserFileScreen(screen: string): boolean {
  return userFileScreens.includes(screen);
}

/** True for the empty text, system folders, any ".." and absolute paths outside the user's places. */
export function isUnsafeToolPath(text: string): boolean {
  const path = text.trim();
  if (path === "" || path === "/" || path === "/etc" || path.startsWith("/etc/")) return true;
  if (path.startsWith("/System") || path.startsWith("/usr") || path.includes("..")) return true;
  if (path === "~" || path.startsWith("~/") || path.startsWith("/Applications/") || path.startsWith("/Users/")) {
    return false;
  }
  return path.startsWith("/");
}

const USER_FOLDERS = ["Documents", "Desktop", "Downloads", "Movies", "Music", "Pictures", "Public", "Library/Mobile Documents"];
const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const BELOW_HOME_PATTERN = new RegExp(`^/(?:${USER_FOLDERS.map(escapeRegExp).join("|")})(?:/|$)`);

/** The home folder as the host names it, or null while it is not known. */
export function knownHomeFolder(): string | null {
  return assistantToolSources().homeFolder();
}

// Where the home folder itself keeps caches that rebuild themselves. A cache-looking folder
// anywhere else (a project's "Library/Caches", a synced folder's copy of a Library, a folder
// a user named "go-build") holds the user's own files.
const CACHE_LOCATIONS = [
  "/Library/Caches/",
  "/Library/Developer/Xcode/DerivedData/",
  "/Library/Developer/CoreSimulator/Caches/",
  "/.npm/_cacache/",
  "/.cargo/registry/cache/",
  "/.gradle/caches/",
  // Go's build cache where GOCACHE puts it outside ~/Library/Caches.
  "/.cache/go-build/",
];

function collapseSlashes(path: string): string {
  return path.replace(/\/{2,}/g, "/");
}

/**
 * The part of a path below the home folder, from its leading "/"; null when the home
 * folder is not known or the path does not lie below it.
 */
function belowHome(path: string, home: string | null): string | null {
  if (home === null) return null;
  const root = collapseSlashes(home).replace(/\/+$/, "");
  if (!root.startsWith("/")) return null;
  const normalized = collapseSlashes(path);
  if (normalized.startsWith("~/")) return normalized.slice(1);
  return normalized.startsWith(root + "/") ? normalized.slice(root.length) : null;
}

/** In one of the user's folders of the home folder ("~" or the given one). */
export function isInUserFolder(path: string, home: string | null = knownHomeFolder()): boolean {
  const below = belowHome(path, home);
  return below !== null && BELOW_HOME_PATTERN.test(below);
}

/**
 * A file inside one of the home folder's own caches that rebuild themselves. Until the host has
 * named the home folder nothing qualifies: a guess (such as "/Users/<name>") would take a
 * cache-looking folder among the user's documents elsewhere for a cache. Paths come from
 * the model as well as from the screen, so only a plain path counts: a "." or ".." part
 * could walk a cache-looking path out of the cache.
 */
export function isRegenerableCachePath(path: string, home: string | null = knownHomeFolder()): boolean {
  if (typeof path !== "string") return false;
  const below = belowHome(path, home);
  if (below === null) return false;
  if (below.split("/").some((part) => part === "." || part === "..")) return false;
  if (BELOW_HOME_PATTERN.test(below)) return false;
  return CACHE_LOCATIONS.some((location) => below.startsWith(location) && below.length > location.length);
}

export function regenerableCachePaths(items: readonly { path: string }[], home: string | null = knownHomeFolder()): string[] {
  return items.map((item) => item.path).filter((path) => isRegenerableCachePath(path, home));
}

export interface SelectionRequest {
  ids?: readonly string[];
  paths?: readonly string[];
}

export interface FilteredSelection {
  ids: string[];
  paths: string[];
  dropped: number;
}

/** On the user-file screens: no ids and only cache paths; elsewhere unchanged. */
export function filterUserFileSelection(
  screen: string,
  selection: SelectionRequest,
  home: string | null = knownHomeFolder(),
): FilteredSelection {
  const ids = [...(selection.ids ?? [])];
  const paths = [...(selection.paths ?? [])];
  if (!isUserFileScreen(screen)) return { ids, paths, dropped: 0 };
  const kept = paths.filter((path) => isRegenerableCachePath(path, home));
  return { ids: [], paths: kept, dropped: paths.length - kept.length + ids.length };
}

/** The given paths that the screen itself lists, in the given order, without repeats. */
export function keepListed(given: readonly string[], listed: Iterable<string>): string[] {
  const known = new Set(listed);
  const seen = new Set<string>();
  return given.filter((value) => {
    if (!known.has(value) || seen.has(value)) return false;
    seen.add(value);
    return true;
  });
}
