// Brazilian Portuguese (the default language) dictionary, one module per screen or shared concern.

import { uninstall, orphans, updates } from "./pt-BR/apps";
import { assistant } from "./pt-BR/assistant";
import { clean, safety, explain } from "./pt-BR/clean";
import { disk } from "./pt-BR/disk";
import { duplicates, similar } from "./pt-BR/duplicates";
import { engine } from "./pt-BR/engine";
import { failedStep } from "./pt-BR/failed";
import { dashboard, home, forgotten } from "./pt-BR/home";
import { large } from "./pt-BR/large";
import { unread } from "./pt-BR/unread";
import { privacy } from "./pt-BR/privacy";
import { projects, devclean } from "./pt-BR/projects";
import { settings, appUpdate, reminder } from "./pt-BR/settings";
import { app, nav, tray, common, time, statusBadge } from "./pt-BR/shell";
import { startup } from "./pt-BR/startup";
import { status, memory, snapshots, optimize, doctor } from "./pt-BR/system";
import { targets } from "./pt-BR/targets";
import { undo, history, trash, outcome } from "./pt-BR/trash";
import type { Dictionary } from "./types";

export const ptBR: Dictionary = {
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
