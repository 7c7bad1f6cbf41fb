// Brazilian Portuguese (the default language) dictionary, one module per screen or shared concern.

import { clean, safety, explain } from "./pt-BR/clean";
import { engine } from "./pt-BR/engine";
import { dashboard, home, forgotten } from "./pt-BR/home";
import { privacy } from "./pt-BR/privacy";
import { projects, devclean } from "./pt-BR/projects";
import { settings, appUpdate, reminder } from "./pt-BR/settings";
import { app, nav, tray, common, time, statusBadge } from "./pt-BR/shell";
import { undo, history, trash } from "./pt-BR/trash";
import type { Dictionary } from "./types";

export const ptBR: Dictionary = {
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
