// Appearance and language.
import { useState } from "react";
import { Monitor, Moon, Sun, type LucideIcon } from "lucide-react";
import { Card } from "../../components";
import { getLocale, isLocale, setLocale, translate, type Locale } from "../../i18n";
import type { Appearance } from "../../lib/appearance";
import { useSettings } from "../../settings/settings";
import { FieldRow } from "./FieldRow";

const APPEARANCE_CHOICES: readonly { value: Appearance; key: string; icon: LucideIcon }[] = [
  { value: "light", key: "settings.appearanceLight", icon: Sun },
  { value: "dark", key: "settings.appearanceDark", icon: Moon },
  { value: "system", key: "settings.appearanceSystem", icon: Monitor },
];

// Each language is named in itself, whatever the current one.
const LANGUAGES: readonly { code: Locale; name: string }[] = [
  { code: "pt-BR", name: "Português (Brasil)" },
  { code: "en", name: "English" },
];

export function GeneralCard({ onLocaleChange }: { onLocaleChange?: () => void }) {
  const { settings, update } = useSettings();
  const [locale, setShownLocale] = useState<Locale>(getLocale);
  const label = translate("settings.appearanceLabel");

  return (
    <Card title={translate("settings.appearanceTitle")}>
      <FieldRow label={label} hint={translate("settings.appearanceHint")}>
        <div className="segmented" role="radiogroup" aria-label={label}>
          {APPEARANCE_CHOICES.map(({ value, key, icon: Icon }) => {
            const active = settings.appearance === value;
            return (
              <button
                key={value}
                type="button"
                role="radio"
                aria-checked={active}
                className={active ? "active" : undefined}
                onClick={() => update({ appearance: value })}
              >
                <Icon size={13} aria-hidden="true" />
                {translate(key)}
              </button>
            );
          })}
        </div>
      </FieldRow>
      <FieldRow label={translate("settings.languageLabel")} htmlFor="settings-language">
        <select
          id="settings-language"
          value={locale}
          onChange={(event) => {
            const code = event.target.value;
            if (!isLocale(code)) return;
            setLocale(code);
            setShownLocale(code);
            onLocaleChange?.();
          }}
        >
          {LANGUAGES.map(({ code, name }) => (
            <option key={code} value={code}>
              {name}
            </option>
          ))}
        </select>
      </FieldRow>
    </Card>
  );
}
