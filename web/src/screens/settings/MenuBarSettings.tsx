// Keep in the menu bar (a setting the shell sends to the host) and open at login
// (asked of the host directly).
import { useCallback, useEffect, useState } from "react";
import { api, plainFailureWords } from "../../api";
import { Card, Toggle } from "../../components";
import { translate } from "../../i18n";
import { useSettings } from "../../settings/settings";

// "unread": the host could not tell (its failure is kept); the switch waits for a reading.
type LoginState = "unknown" | "unread" | "on" | "off";

export function MenuBarSettings() {
  const { settings, update } = useSettings();
  const [login, setLogin] = useState<LoginState>("unknown");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [readError, setReadError] = useState<unknown>(null);

  // A state that could not be read is not shown as off: the card says so and can ask again.
  const read = useCallback((live: () => boolean) => {
    setLogin("unknown");
    setReadError(null);
    api.launchAtLoginStatus().then(
      (enabled) => live() && setLogin(enabled ? "on" : "off"),
      (failure) => {
        if (!live()) return;
        setReadError(failure ?? new Error());
        setLogin("unread");
      },
    );
  }, []);

  useEffect(() => {
    let live = true;
    read(() => live);
    return () => {
      live = false;
    };
  }, [read]);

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
        disabled={login === "unknown" || login === "unread" || busy}
        onChange={(enabled) => void changeLogin(enabled)}
        label={translate("settings.launchAtLogin")}
        hint={translate("settings.launchAtLoginHint")}
      />
      {login === "unread" && (
        <div className="note error small" role="alert" title={plainFailureWords(readError).details} data-testid="login-unread">
          {translate("settings.launchAtLoginUnread", { error: plainFailureWords(readError).text })}{" "}
          <button type="button" className="link-btn" onClick={() => read(() => true)}>
            {translate("common.retry")}
          </button>
        </div>
      )}
      {error !== null && (
        <div className="note error small" role="alert" title={plainFailureWords(error).details}>
          {translate("settings.launchAtLoginError", { error: plainFailureWords(error).text })}
        </div>
      )}
    </Card>
  );
}
