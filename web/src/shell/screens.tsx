// The screen behind each id, with the properties the shell hands it. A screen that
// is not built yet shows its placeholder.
import type { ReactNode } from "react";
import { CleanScreen } from "../screens/clean/CleanScreen";
import { HistoryScreen } from "../screens/history/HistoryScreen";
import { SettingsScreen } from "../screens/settings/SettingsScreen";
import { TrashScreen } from "../screens/trash/TrashScreen";
import type { ScreenId } from "./navigation";
import { ScreenPlaceholder } from "./ScreenPlaceholder";

export interface ShellScreenProps {
  go: (id: ScreenId) => void;
  active: boolean;
  onLocaleChange: () => void;
}

const placeholder = (id: ScreenId) => () => <ScreenPlaceholder id={id} />;

export const SCREENS: Record<ScreenId, (props: ShellScreenProps) => ReactNode> = {
  dashboard: placeholder("dashboard"),
  clean: ({ go }) => <CleanScreen go={go} />,
  doctor: placeholder("doctor"),
  optimize: placeholder("optimize"),
  dev: placeholder("dev"),
  disk: placeholder("disk"),
  large: placeholder("large"),
  duplicates: placeholder("duplicates"),
  startup: placeholder("startup"),
  uninstall: placeholder("uninstall"),
  privacy: placeholder("privacy"),
  trash: ({ active, go }) => <TrashScreen active={active} go={go} />,
  history: () => <HistoryScreen />,
  status: placeholder("status"),
  settings: ({ go, onLocaleChange }) => <SettingsScreen go={go} onLocaleChange={onLocaleChange} />,
};
