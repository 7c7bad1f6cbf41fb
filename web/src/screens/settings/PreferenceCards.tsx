// Safety switches, the status refresh period and the clean-up reminder.
import { Card, Toggle } from "../../components";
import { translate } from "../../i18n";
import { useSettings, type Settings } from "../../settings/settings";
import { FieldRow } from "./FieldRow";

const REFRESH_SECONDS = [1, 2, 3, 5, 10] as const;
const REMINDER_DAYS = [0, 7, 14, 30] as const;

type SafetyField = "dryRunDefault" | "confirmBeforeDelete" | "showMediumRisk";
const SAFETY_FIELDS: readonly SafetyField[] = ["dryRunDefault", "confirmBeforeDelete", "showMediumRisk"];

export function SafetyCard() {
  const { settings, update } = useSettings();
  return (
    <Card title={translate("settings.safetyTitle")}>
      {SAFETY_FIELDS.map((field) => (
        <Toggle
          key={field}
          checked={settings[field] === true}
          onChange={(on) => update({ [field]: on } as Partial<Settings>)}
          label={translate(`settings.${field}`)}
          hint={translate(`settings.${field}Hint`)}
        />
      ))}
    </Card>
  );
}

export function StatusCard() {
  const { settings, update } = useSettings();
  return (
    <Card title={translate("settings.statusTitle")}>
      <FieldRow
        label={translate("settings.refreshInterval")}
        hint={translate("settings.refreshIntervalHint")}
        htmlFor="settings-refresh"
      >
        <select
          id="settings-refresh"
          value={String(settings.statusRefreshSecs)}
          onChange={(event) => update({ statusRefreshSecs: Number(event.target.value) })}
        >
          {REFRESH_SECONDS.map((secs) => (
            <option key={secs} value={String(secs)}>
              {secs}s
            </option>
          ))}
        </select>
      </FieldRow>
    </Card>
  );
}

export function ReminderCard() {
  const { settings, update } = useSettings();
  const off = !(settings.reminderDays > 0);
  return (
    <Card>
      <FieldRow label={translate("settings.reminderLabel")} htmlFor="settings-reminder">
        <select
          id="settings-reminder"
          value={String(settings.reminderDays)}
          onChange={(event) => update({ reminderDays: Number(event.target.value) })}
        >
          {REMINDER_DAYS.map((days) => (
            <option key={days} value={String(days)}>
              {days === 0 ? translate("settings.reminderOff") : translate("settings.reminderEvery", { days })}
            </option>
          ))}
        </select>
      </FieldRow>
      {/* With the reminder off the switch shows off; the stored choice is kept for later. */}
      <Toggle
        checked={settings.reminderNotify === true && !off}
        disabled={off}
        onChange={(reminderNotify) => update({ reminderNotify })}
        label={translate("settings.reminderNotify")}
        hint={translate("settings.reminderNotifyHint")}
      />
    </Card>
  );
}
