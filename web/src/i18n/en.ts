// English dictionary, one module per screen or shared concern.

import { clean, safety, explain } from "./en/clean";
import { engine } from "./en/engine";
import { dashboard, home, forgotten } from "./en/home";
import { privacy } from "./en/privacy";
import { projects, devclean } from "./en/projects";
import { settings, appUpdate, reminder } from "./en/settings";
import { app, nav, tray, common, time, statusBadge } from "./en/shell";
import { undo, history, trash } from "./en/trash";
import type { Dictionary } from "./types";

export const en: Dictionary = {
  clean,
  safety,
  explain,
  engine,
  dashboard,
  home,
  forgotten,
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
  undo,
  history,
  trash,
};
