// The extra folders the user asked the project scans to search: kept by the developer
// screen, read by the home screen's smart scan too.
export const ROOTS_KEY = "nimbra.projects.roots.v1";

export function readRoots(storage: Pick<Storage, "getItem"> = localStorage): string[] {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(ROOTS_KEY) ?? "null");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((entry): entry is string => typeof entry === "string" && entry.trim() !== "");
  } catch {
    return [];
  }
}

export function writeRoots(roots: string[], storage: Pick<Storage, "setItem"> = localStorage): void {
  try {
    storage.setItem(ROOTS_KEY, JSON.stringify(roots));
  } catch {
    // A full or blocked storage keeps the roots for this run only.
  }
}
