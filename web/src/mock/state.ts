// State shared by the browser-mode samples: it lives as long as the page.
export function flag(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/**
 * "nimbra.mock.failingCommands" (comma-separated command names): those commands fail as a
 * failing disk makes them fail, with the engine's record of a read error of no known kind.
 */
export function sampleFailure(command: string): unknown {
  const names = (flag("nimbra.mock.failingCommands") ?? "").split(",").map((name) => name.trim());
  if (!names.includes(command)) return null;
  const detail = "Input/output error (os error 5)";
  return { code: "io", message: `erro de E/S: ${detail}`, params: { detail, reason_kind: "other" } };
}

/**
 * A list answered as the back end answers it when asked what could not be read:
 * "nimbra.mock.notRead" (comma-separated paths) are the ones the samples could not read.
 */
export function withUnread<T>(items: T[]): { items: T[]; not_read: string[] } {
  const paths = (flag("nimbra.mock.notRead") ?? "").split(",").map((path) => path.trim()).filter((path) => path !== "");
  return { items, not_read: paths };
}

/** The sample home folder; a scenario may put it elsewhere (a folder outside /Users). */
export const HOME = flag("nimbra.mock.home") ?? "/Users/voce";
export const KiB = 1024;
export const MiB = 1024 * KiB;
export const GiB = 1024 * MiB;

function freshState() {
  return {
    freedBytes: 0,
    removedArtifacts: new Set<string>(),
    removedWorktrees: new Set<string>(),
    prunedRepos: new Set<string>(),
    ranDevtools: new Set<string>(),
    maintainedItems: new Set<string>(),
    killedPids: new Set<number>(),
    trashedPaths: new Set<string>(),
    diskWalkDone: false,
    diskWalkCancelled: false,
    extrasTick: 0,
    countersTick: 0,
    assistantKeys: new Map<string, string>(),
  };
}

export const mock = freshState();

/** Back to the state of a fresh page (tests). */
export function resetMockState(): void {
  Object.assign(mock, freshState());
}

export const nowSecs = (): number => Math.floor(Date.now() / 1000);
export const daysAgo = (days: number): number => nowSecs() - Math.round(days * 86400);

export function lastComponent(path: string): string {
  const parts = path.split("/").filter((p) => p !== "");
  return parts.length ? parts[parts.length - 1] : "";
}

export function nothing(): undefined {
  return undefined;
}
