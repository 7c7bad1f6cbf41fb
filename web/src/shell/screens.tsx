// The screen behind each id, with the properties the shell hands it.
import type { ReactNode } from "react";
import { DashboardScreen } from "../screens/dashboard/DashboardScreen";
import { CleanScreen } from "../screens/clean/CleanScreen";
import { DevScreen } from "../screens/dev/DevScreen";
import { DiskScreen } from "../screens/disk/DiskScreen";
import { DoctorScreen } from "../screens/doctor/DoctorScreen";
import { DuplicatesScreen } from "../screens/duplicates/DuplicatesScreen";
import { HistoryScreen } from "../screens/history/HistoryScreen";
import { LargeFilesScreen } from "../screens/large/LargeFilesScreen";
import { OptimizeScreen } from "../screens/optimize/OptimizeScreen";
import { PrivacyScreen } from "../screens/privacy/PrivacyScreen";
import { SettingsScreen } from "../screens/settings/SettingsScreen";
import { StartupScreen } from "../screens/startup/StartupScreen";
import { StatusScreen } from "../screens/status/StatusScreen";
import { TrashScreen } from "../screens/trash/TrashScreen";
import { UninstallScreen } from "../screens/uninstall/UninstallScreen";
import type { ScreenId } from "./navigation";

export interface ShellScreenProps {
  go: (id: ScreenId) => void;
  active: boolean;
  onLocaleChange: () => void;
}

export const SCREENS: Record<ScreenId, (props: ShellScreenProps) => ReactNode> = {
  dashboard: ({ go, active }) => <DashboardScreen go={go} active={active} />,
  clean: ({ go }) => <CleanScreen go={go} />,
  doctor: ({ go, active }) => <DoctorScreen go={go} active={active} />,
  optimize: ({ go, active }) => <OptimizeScreen go={go} active={active} />,
  dev: ({ go, active }) => <DevScreen go={go} active={active} />,
  disk: () => <DiskScreen />,
  large: () => <LargeFilesScreen />,
  duplicates: () => <DuplicatesScreen />,
  startup: () => <StartupScreen />,
  uninstall: () => <UninstallScreen />,
  privacy: () => <PrivacyScreen />,
  trash: ({ active, go }) => <TrashScreen active={active} go={go} />,
  history: ({ active }) => <HistoryScreen active={active} />,
  status: ({ active }) => <StatusScreen active={active} />,
  settings: ({ go, onLocaleChange }) => <SettingsScreen go={go} onLocaleChange={onLocaleChange} />,
};
