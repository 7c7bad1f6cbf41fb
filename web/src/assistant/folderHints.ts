// What kind of folder a path names, by its last component: the disk map's hints and the
// assistant's "What is this?" both read this table.
//
//   folderHint("~/Library/Caches/")   // { id: "caches", risk: "usually_ok" }

export type FolderRisk = "caution" | "usually_ok" | "personal" | "unknown";

export interface FolderHint {
  id: string;
  risk: FolderRisk;
}

export const diskFolderKinds: Readonly<Record<string, FolderHint>> = {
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

const GENERIC: FolderHint = { id: "generic", risk: "unknown" };

/** The last non-empty component; the slash-stripped text when there is none. */
export function lastPathComponent(path: string): string {
  const stripped = path.replace(/\/+$/, "");
  const parts = stripped.split("/").filter((part) => part !== "");
  return parts.length ? parts[parts.length - 1] : stripped;
}

export function folderHint(path: string): FolderHint {
  const name = lastPathComponent(path);
  return Object.prototype.hasOwnProperty.call(diskFolderKinds, name) ? diskFolderKinds[name] : GENERIC;
}

export function isCautionRisk(risk: string): boolean {
  return risk === "caution" || risk === "unknown";
}

/** The dictionary key of a risk's label. */
export function folderRiskLabelKey(risk: string): string {
  switch (risk) {
    case "caution":
      return "disk.riskCaution";
    case "usually_ok":
      return "disk.riskUsuallyOk";
    case "personal":
      return "disk.riskPersonal";
    default:
      return "disk.riskUnknown";
  }
}
