// Help (the way to diagnostics) and About (version, update check, restore defaults).
import { CircleAlert, CircleCheck, Download, RotateCcw, Stethoscope } from "lucide-react";
import { Card, Toggle } from "../../components";
import { translate } from "../../i18n";
import { engineWordsText } from "../../lib/engineWords";
import type { ScreenId } from "../../shell/navigation";
import { useSettings } from "../../settings/settings";
import { appUpdateStore, useAppUpdate, type ManualOutcome } from "../../update/appUpdateStore";
import { APP_VERSION } from "../../update/version";

export function HelpCard({ go }: { go?: (id: ScreenId) => void }) {
  return (
    <Card title={translate("settings.helpTitle")}>
      <p className="muted card-text">{translate("settings.helpBody")}</p>
      {go && (
        <div className="card-buttons">
          <button type="button" className="btn" onClick={() => go("doctor")}>
            <Stethoscope size={14} aria-hidden="true" />
            {translate("settings.openDoctor")}
          </button>
        </div>
      )}
    </Card>
  );
}

const OUTCOME: Record<ManualOutcome, { key: string; tone: string; icon: typeof CircleCheck }> = {
  available: { key: "appUpdate.available", tone: "info", icon: Download },
  upToDate: { key: "appUpdate.upToDate", tone: "ok", icon: CircleCheck },
  error: { key: "appUpdate.failed", tone: "error", icon: CircleAlert },
};

function UpdateCheckRow() {
  const checking = useAppUpdate((s) => s.checking);
  const installing = useAppUpdate((s) => s.installing);
  const lastManual = useAppUpdate((s) => s.lastManual);
  const checkError = useAppUpdate((s) => s.checkError);
  const outcome = lastManual ? OUTCOME[lastManual] : null;
  return (
    <div className="update-check-row">
      <button
        type="button"
        className="btn small"
        disabled={checking || installing}
        onClick={() => void appUpdateStore.getState().check(true)}
      >
        {checking && <span className="spinner" aria-hidden="true" />}
        {translate(checking ? "appUpdate.checking" : "appUpdate.checkNow")}
      </button>
      {outcome && (
        // The failure's own words stay on hover: the line says what to do.
        <span
          className={`update-outcome ${outcome.tone}`}
          role="status"
          title={lastManual === "error" && checkError ? engineWordsText(checkError) : undefined}
        >
          <outcome.icon size={13} aria-hidden="true" />
          {translate(outcome.key)}
        </span>
      )}
    </div>
  );
}

export function AboutCard() {
  const { settings, update, reset } = useSettings();
  return (
    <Card title={translate("settings.aboutTitle")}>
      <p className="muted card-text">{translate("settings.aboutBody", { version: APP_VERSION })}</p>
      <Toggle
        checked={settings.checkUpdates === true}
        onChange={(checkUpdates) => update({ checkUpdates })}
        label={translate("settings.checkUpdates")}
        hint={translate("settings.checkUpdatesHint")}
      />
      <UpdateCheckRow />
      <div className="card-buttons about-foot">
        <button type="button" className="btn" onClick={reset}>
          <RotateCcw size={14} aria-hidden="true" />
          {translate("settings.restoreDefaults")}
        </button>
      </div>
    </Card>
  );
}
