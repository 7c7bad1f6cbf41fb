// The settings screen: the interface's preferences, the language, the never-clean
// list, the assistant, menu bar and login, help and the application's own updates.
import { PageHeader } from "../../components";
import { translate } from "../../i18n";
import type { ScreenId } from "../../shell/navigation";
import { AboutCard, HelpCard } from "./AboutCards";
import { AssistantCard } from "./AssistantCard";
import { GeneralCard } from "./GeneralCard";
import { MenuBarSettings } from "./MenuBarSettings";
import { ReminderCard, SafetyCard, StatusCard } from "./PreferenceCards";
import { WhitelistCard } from "./WhitelistCard";
import "./settings.css";

export interface SettingsScreenProps {
  go?: (id: ScreenId) => void;
  onLocaleChange?: () => void;
}

export function SettingsScreen({ go, onLocaleChange }: SettingsScreenProps) {
  return (
    <div className="page settings-page">
      <PageHeader title={translate("settings.title")} subtitle={translate("settings.subtitle")} />
      <GeneralCard onLocaleChange={onLocaleChange} />
      <SafetyCard />
      <StatusCard />
      <ReminderCard />
      <MenuBarSettings />
      <WhitelistCard />
      <AssistantCard />
      <HelpCard go={go} />
      <AboutCard />
    </div>
  );
}
