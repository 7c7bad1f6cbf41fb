// Which screens exist, how the sidebar lists them and how the address hash names them.
import type { LucideIcon } from "lucide-react";
import {
  Activity,
  AppWindow,
  Copy,
  FileBox,
  FolderCode,
  History,
  House,
  PieChart,
  Power,
  Settings,
  Shield,
  Sparkles,
  Trash2,
  Wrench,
} from "lucide-react";

/** Every screen, in the order the content area renders them. */
export const SCREEN_IDS = [
  "dashboard",
  "clean",
  "doctor",
  "optimize",
  "dev",
  "disk",
  "large",
  "duplicates",
  "startup",
  "uninstall",
  "privacy",
  "trash",
  "history",
  "status",
  "settings",
] as const;

export type ScreenId = (typeof SCREEN_IDS)[number];

export interface NavItem {
  id: ScreenId;
  labelKey: string;
  icon: LucideIcon;
}

export interface NavSection {
  titleKey: string | null;
  items: NavItem[];
}

const item = (id: ScreenId, icon: LucideIcon): NavItem => ({ id, labelKey: `nav.${id}`, icon });

export const NAV_SECTIONS: readonly NavSection[] = [
  { titleKey: null, items: [item("dashboard", House)] },
  {
    titleKey: "nav.sectionCleanup",
    items: [
      item("clean", Sparkles),
      item("dev", FolderCode),
      item("disk", PieChart),
      item("large", FileBox),
      item("duplicates", Copy),
      item("privacy", Shield),
      item("trash", Trash2),
    ],
  },
  { titleKey: "nav.sectionApps", items: [item("uninstall", AppWindow), item("startup", Power)] },
  {
    titleKey: "nav.sectionSystem",
    items: [item("history", History), item("optimize", Wrench), item("status", Activity), item("settings", Settings)],
  },
];

export const DEFAULT_SCREEN: ScreenId = "dashboard";

export function isScreenId(value: string): value is ScreenId {
  return (SCREEN_IDS as readonly string[]).includes(value);
}

/** The screen a hash names: "assistant" is the settings screen, anything unknown the home screen. */
export function screenForHash(hash: string): ScreenId {
  const name = hash.startsWith("#") ? hash.slice(1) : hash;
  if (name === "assistant") return "settings";
  return isScreenId(name) ? name : DEFAULT_SCREEN;
}

/** The screen named by the page's current address. */
export function screenFromHash(): ScreenId {
  return screenForHash(window.location.hash);
}
