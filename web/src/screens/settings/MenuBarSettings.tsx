// Keep in the menu bar (a setting the shell sends to the host) and open at login
// (asked of the host directly).
import { useEffect, useState } from "react";
import { api, errorDetails, errorText } from "../../api";
import { Card, Toggle } from "../../components";
import { translate } from "../../i18n";
import { useSettings } from "../../settings/settings";

type LoginState = "unknown" | "on" | "off";

export function MenuBarSettings() {
  const { settings, update } = useSettings();
  const [login, setLogin] = useState<LoginState>("unknown");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);

  useEffect(() => {
    let live = true;
    api.launchAtLoginStatus().then(
      (enabled) => live && setLogin(enabled ? "on" : "off"),
      () => live && setLogin("off"),
    );
    return () => {
      live = false;
    };
  }, []);

  const changeLogin = async (enabled: boolean) => {
    setBusy(true);
    setError(null);
    try {
      setLogin((await api.setLaunchAtLogin(enabled)) ? "on" : "off");
    } catch (failure) {
      setError(failure ?? new Error());
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title={translate("settings.menuBarTitle")}>
      <Toggle
        checked={settings.keepInMenuBar === true}
        onChange={(keepInMenuBar) => update({ keepInMenuBar })}
        label={translate("settings.keepInMenuBar")}
        hint={translate("settings.keepInMenuBarHint")}
      />
      <Toggle
        checked={login === "on"}
        disabled={login === "unknown" || busy}
        onChange={(enabled) => void changeLogin(enabled)}
        label={translate("settings.launchAtLogin")}
        hint={translate("settings.launchAtLoginHint")}
      />
      {error !== null && (
        <div className="note error small" role="alert" title={errorDetails(error)}>
          {translate("settings.launchAtLoginError", { error: errorText(error) })}
        </div>
      )}
    </Card>
  );
}
