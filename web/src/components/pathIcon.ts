// The file-kind icon of a path, by its ending: pictures, films, sound, archives, code,
// documents, applications, other files and folders.
import { AppWindow, Archive, Code, File, FileText, Film, Folder, Image, Music } from "lucide-react";
import type { IconSpec } from "./ItemIcon";

const KINDS: [string[], IconSpec][] = [
  [["jpg", "jpeg", "png", "gif", "heic", "heif", "webp", "tif", "tiff", "bmp", "raw", "cr2", "nef", "arw", "dng", "psd", "svg"], { icon: Image, tint: "teal" }],
  [["mov", "mp4", "m4v", "avi", "mkv", "webm", "wmv", "flv", "mts"], { icon: Film, tint: "red" }],
  [["mp3", "m4a", "aac", "wav", "aif", "aiff", "flac", "ogg", "caf"], { icon: Music, tint: "red" }],
  [["zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "dmg", "pkg", "iso", "xip", "ipa", "apk"], { icon: Archive, tint: "brown" }],
  [["js", "ts", "tsx", "jsx", "rs", "py", "go", "java", "kt", "swift", "c", "cpp", "h", "rb", "php", "json", "yml", "yaml", "toml", "sh"], { icon: Code, tint: "orange" }],
  [["pdf", "doc", "docx", "pages", "txt", "md", "rtf", "xls", "xlsx", "numbers", "csv", "ppt", "pptx", "key", "log"], { icon: FileText, tint: "blue" }],
];

export function pathIcon(path: string): IconSpec {
  const lower = path.toLowerCase();
  for (const [endings, spec] of KINDS) if (endings.some((e) => lower.endsWith(`.${e}`))) return spec;
  if (lower.endsWith(".app") || lower.endsWith(".app/")) return { icon: AppWindow, tint: "blue" };
  const last = path.split("/").filter((p) => p !== "").pop() ?? "";
  if (last.includes(".")) return { icon: File, tint: "gray" };
  return { icon: Folder, tint: "blue" };
}
