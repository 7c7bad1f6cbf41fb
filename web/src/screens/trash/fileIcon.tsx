// The icon for a file by its name's ending.
import { AppWindow, File, FileArchive, FileImage, FileText, FileVideo, HardDriveDownload } from "lucide-react";
import type { ReactNode } from "react";

const BY_EXTENSION: [RegExp, typeof File][] = [
  [/\.app$/i, AppWindow],
  [/\.(dmg|pkg|iso)$/i, HardDriveDownload],
  [/\.(zip|tar|gz|tgz|xz|7z|rar)$/i, FileArchive],
  [/\.(png|jpe?g|gif|heic|webp|tiff?|bmp)$/i, FileImage],
  [/\.(mov|mp4|m4v|avi|mkv)$/i, FileVideo],
  [/\.(txt|md|pdf|docx?|rtf|pages)$/i, FileText],
];

export function fileIcon(name: string): ReactNode {
  const Icon = BY_EXTENSION.find(([pattern]) => pattern.test(name))?.[1] ?? File;
  return <Icon size={16} />;
}
