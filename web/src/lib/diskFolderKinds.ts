// What a folder of the disk map usually holds, by its last path component: a kind id
// (its texts are "disk.folders.<id>.blurb" and ".trash") and how careful to be with it.
export type FolderRisk = "caution" | "usually_ok" | "personal" | "unknown";

export interface FolderKind {
  id: string;
  risk: FolderRisk;
}

const KINDS: Record<string, FolderKind> = {
  Containers: { id: "containers", risk: "caution" },
  "Group Containers": { id: "groupContainers", risk: "caution" },
  Caches: { id: "caches", risk: "usually_ok" },
  Logs: { id: "logs", risk: "usually_ok" },
  "Application Support": { id: "applicationSupport", risk: "caution" },
  Preferences: { id: "preferences", risk: "caution" },
  Library: { id: "library", risk: "caution" },
  Downloads: { id: "downloads", risk: "personal" },
  Documents: { id: "documents", risk: "personal" },
  Desktop: { id: "desktop", risk: "personal" },
  Movies: { id: "movies", risk: "personal" },
  Pictures: { id: "pictures", risk: "personal" },
  Music: { id: "music", risk: "personal" },
  Applications: { id: "applications", risk: "caution" },
  ".Trash": { id: "trash", risk: "usually_ok" },
  Trash: { id: "trash", risk: "usually_ok" },
  DerivedData: { id: "derivedData", risk: "usually_ok" },
  "iOS DeviceSupport": { id: "deviceSupport", risk: "usually_ok" },
  CoreSimulator: { id: "simulator", risk: "usually_ok" },
  node_modules: { id: "nodeModules", risk: "usually_ok" },
  ".npm": { id: "npmCache", risk: "usually_ok" },
  ".cargo": { id: "cargo", risk: "usually_ok" },
  ".gradle": { id: "gradle", risk: "usually_ok" },
};

const GENERIC: FolderKind = { id: "generic", risk: "unknown" };
const HOME: FolderKind = { id: "home", risk: "personal" };

/** The kind of a folder; the home folder, named after its user, is known by its path. */
export function folderHint(path: string, homeFolder: string | null = null): FolderKind {
  const trimmed = path.replace(/\/+$/, "");
  if (homeFolder !== null && trimmed !== "" && trimmed === homeFolder.replace(/\/+$/, "")) return HOME;
  const parts = trimmed.split("/").filter((p) => p !== "");
  const last = parts.length ? parts[parts.length - 1] : path;
  return Object.hasOwn(KINDS, last) ? KINDS[last] : GENERIC;
}

export function needsCaution(kind: FolderKind): boolean {
  return kind.risk === "caution" || kind.risk === "unknown";
}

export const RISK_LABEL_KEYS: Record<FolderRisk, string> = {
  caution: "disk.riskCaution",
  usually_ok: "disk.riskUsuallyOk",
  personal: "disk.riskPersonal",
  unknown: "disk.riskUnknown",
};
