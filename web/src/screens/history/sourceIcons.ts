// The icon of each kind of trashing action; a kind this build does not know gets the
// leftovers icon.
import { AppWindow, FileBox, FolderCode, GitFork, HardDriveDownload, PackageOpen, Shield, Sparkles, Wrench } from "lucide-react";
import type { IconSpec } from "../../components";

const SOURCE_ICONS: Record<string, IconSpec> = {
  clean: { icon: Sparkles, tint: "teal" },
  uninstall: { icon: AppWindow, tint: "blue" },
  files: { icon: FileBox, tint: "teal" },
  orphans: { icon: PackageOpen, tint: "teal" },
  forgotten: { icon: HardDriveDownload, tint: "teal" },
  privacy: { icon: Shield, tint: "gray" },
  projects: { icon: FolderCode, tint: "teal" },
  // Worktree removals recorded by earlier versions; they are project folders now.
  worktrees: { icon: GitFork, tint: "teal" },
  optimize: { icon: Wrench, tint: "teal" },
};

export function sourceIcon(source: string): IconSpec {
  return Object.prototype.hasOwnProperty.call(SOURCE_ICONS, source) ? SOURCE_ICONS[source] : SOURCE_ICONS.orphans;
}
