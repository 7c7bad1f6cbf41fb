// What kind of folder a path names, by its last component, as the assistant's tools read
// it: the disk map's table, its last-component rule and the risk labels.
//
//   folderHint("~/Library/Caches/")   // { id: "caches", risk: "usually_ok" }

import { folderHint as diskFolderHint, type FolderKind, type FolderRisk } from "../lib/diskFolderKinds";

export type { FolderRisk };
export type FolderHint = FolderKind;

/** The last non-empty component; the slash-stripped text when there is none. */
export function lastPathComponent(path: string): string {
  const stripped = path.replace(/\/+$/, "");
  const parts = stripped.split("/").filter((part) => part !== "");
  return parts.length ? parts[parts.length - 1] : stripped;
}

/** The disk map's own table, so both read the same kinds. */
export function folderHint(path: string): FolderHint {
  return diskFolderHint(path);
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
