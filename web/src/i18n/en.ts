// English dictionary, one module per screen or shared concern.

import { uninstall, orphans, updates } from "./en/apps";
import { assistant } from "./en/assistant";
import { clean, safety, explain } from "./en/clean";
import { disk } from "./en/disk";
import { duplicates, similar } from "./en/duplicates";
import { engine } from "./en/engine";
import { failedStep } from "./en/failed";
import { dashboard, home, forgotten } from "./en/home";
import { large } from "./en/large";
import { unread } from "./en/unread";
import { privacy } from "./en/privacy";
import { projects, devclean } from "./en/projects";
import { settings, appUpdate, reminder } from "./en/settings";
import { app, nav, tray, common, time, statusBadge } from "./en/shell";
import { startup } from "./en/startup";
import { status, memory, snapshots, optimize, doctor } from "./en/system";
import { targets } from "./en/targets";
import { undo, history, trash, outcome } from "./en/trash";
import type { Dictionary } from "./types";

export const en: Dictionary = {
  uninstall,
  orphans,
  updates,
  assistant,
  clean,
  safety,
  explain,
  disk,
  duplicates,
  similar,
  engine,
  dashboard,
  home,
  forgotten,
  large,
  unread,
  privacy,
  projects,
  devclean,
  settings,
  appUpdate,
  reminder,
  app,
  nav,
  tray,
  common,
  time,
  statusBadge,
  startup,
  status,
  memory,
  snapshots,
  optimize,
  doctor,
  targets,
  undo,
  history,
  trash,
  outcome,
  failedStep,
};
