// The user's home folder as the host names it. It comes with the Trash history, which the
// shell asks for as it starts, whatever the screen; until then it is unknown, and whatever
// judges paths by it must refuse rather than guess.
let known: string | null = null;

/** An absolute folder other than the root, without "." or ".." parts; trailing slashes dropped. */
function plainFolder(value: unknown): string | null {
  if (typeof value !== "string" || !value.startsWith("/")) return null;
  const folder = value.replace(/\/+$/, "");
  if (folder === "" || folder.split("/").some((part) => part === "." || part === "..")) return null;
  return folder;
}

export function noteHostHome(value: unknown): void {
  const folder = plainFolder(value);
  if (folder !== null) known = folder;
}

export function hostHomeFolder(): string | null {
  return known;
}

/** Unknown again (tests). */
export function forgetHostHome(): void {
  known = null;
}
