// What the tools read from the screens' stores: the clean screen's rows, the disk map
// held in memory and the large-files list. The stores register their readers here at
// load, so the assistant never imports a screen.
//
//   registerAssistantToolSources({ largeFiles: () => largeFilesStore.getState().files });
import { hostHomeFolder, type DiskMapNode, type LargeFile, type Safety, type TargetScan } from "../api";

/** One row of the clean screen, as far as the tools read it. */
export interface CleanRowLike {
  id: string;
  label: string;
  safety: Safety;
  size_bytes: number;
  path: string;
}

export interface AssistantToolSources {
  /** The items of the clean screen's last scan, or null when there is none. */
  cleanItems: () => TargetScan[] | null;
  /** The clean screen's rows for a scan (buckets replaced by their children). */
  flattenCleanItems: (items: TargetScan[]) => CleanRowLike[];
  /** The disk map the disk screen holds, or null. */
  diskMapTree: () => DiskMapNode | null;
  /** The large-files screen's current list, or null. */
  largeFiles: () => LargeFile[] | null;
  /** The user's home folder as the host names it, or null while it is not known. */
  homeFolder: () => string | null;
}

// Before the clean screen registers its flattening, each target is one row.
function targetRows(items: TargetScan[]): CleanRowLike[] {
  return items.map((target) => ({
    id: target.id,
    label: target.label,
    safety: target.safety ?? (target.risk === "medium" ? "review" : "safe"),
    size_bytes: target.size_bytes,
    path: target.path,
  }));
}

/**
 * The home folder the host expanded in a scan's targets: a target's absolute path is the
 * home folder followed by its home-relative path.
 */
export function homeFromTargets(items: readonly Pick<TargetScan, "path" | "rel_path">[] | null): string | null {
  for (const target of items ?? []) {
    const rel = target.rel_path;
    if (!rel || rel.startsWith("/") || !target.path.startsWith("/") || !target.path.endsWith("/" + rel)) continue;
    const home = target.path.slice(0, target.path.length - rel.length - 1);
    if (home !== "") return home;
  }
  return null;
}

const defaults: AssistantToolSources = {
  cleanItems: () => null,
  flattenCleanItems: targetRows,
  diskMapTree: () => null,
  largeFiles: () => null,
  // The host names the home folder with the Trash history the shell asks for at start; a
  // cache scan's targets name it too.
  homeFolder: () => hostHomeFolder() ?? homeFromTargets(sources.cleanItems()),
};

let sources: AssistantToolSources = { ...defaults };

export function registerAssistantToolSources(partial: Partial<AssistantToolSources>): void {
  sources = { ...sources, ...partial };
}

export function assistantToolSources(): AssistantToolSources {
  return sources;
}

/** Back to the defaults (tests). */
export function resetAssistantToolSources(): void {
  sources = { ...defaults };
}
