// The update check of other applications: Sparkle feeds and Homebrew casks, asked only
// when the user presses the button. Nothing is downloaded or installed.
import { CircleCheck, RefreshCw } from "lucide-react";
import { useState } from "react";
import { api, failedStep } from "../../api";
import type { AppUpdatesReport } from "../../api/types";
import { AppIcon, Badge, Card, ErrorNote, Spinner } from "../../components";
import { translate } from "../../i18n";
import { engineWordsText } from "../../lib/engineWords";
import { reasonText } from "../../lib/failureReason";

/** Homebrew was there and answered: a failed one (even one that could not start) did not. */
function homebrewAnswered(report: AppUpdatesReport): boolean {
  return report.homebrew_available && !report.homebrew_failure;
}

/**
 * No source answered: every feed failed (`failed` counts the feeds alone) and Homebrew was
 * not there or failed too.
 */
export function nothingAnswered(report: AppUpdatesReport): boolean {
  return report.checked - report.failed <= 0 && !homebrewAnswered(report);
}

/**
 * What a check where nothing answered did: whether any update server was asked at all, and
 * whether Homebrew was there to ask (one there that could not start was asked and failed).
 */
export function nothingAnsweredKey(report: AppUpdatesReport): string {
  const brewAsked = report.homebrew_available || !!report.homebrew_failure;
  if (report.checked <= 0) return brewAsked ? "updates.nothingAsked" : "updates.nothingAskedNoBrew";
  return brewAsked ? "updates.checkFailed" : "updates.checkFailedNoBrew";
}

const isAppBundle = (path: string) => /\.app\/?$/i.test(path);

export function UpdatesPanel() {
  const [report, setReport] = useState<AppUpdatesReport | null>(null);
  const unreadApps = (report?.apps_not_read ?? []).filter(isAppBundle);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [copied, setCopied] = useState<string | null>(null);

  const check = async () => {
    setBusy(true);
    setError(null);
    try {
      setReport(await api.checkAppUpdates());
    } catch (e) {
      setError(failedStep("updatesCheck", e));
    } finally {
      setBusy(false);
    }
  };

  const copy = async (command: string) => {
    try {
      await navigator.clipboard.writeText(command);
      setCopied(command);
    } catch {
      setCopied(null);
    }
  };

  return (
    <Card
      title={translate("updates.title")}
      actions={
        <button type="button" className="btn primary" disabled={busy} onClick={() => void check()}>
          {busy ? <Spinner /> : <RefreshCw size={14} aria-hidden />}
          {translate(report ? "updates.checkAgain" : "updates.check")}
        </button>
      }
    >
      <p className="muted">{translate("updates.intro")}</p>
      <ErrorNote error={error} />
      {busy && (
        <div className="row muted">
          <Spinner /> {translate("updates.checking")}
        </div>
      )}
      {report && !busy && (
        <>
          <p>
            {translate("updates.summary", { checked: report.checked, count: report.updates.length })}
            {report.failed > 0 && ` ${translate("updates.failed", { count: report.failed })}`}
          </p>
          {/* An Applications folder not listed, or an app whose Info.plist could not be read:
              either may have a feed, so neither is counted as checked. */}
          {(report.apps_not_read ?? []).filter((path) => !isAppBundle(path)).map((folder) => (
            <p key={folder} className="note warn small" role="status" data-testid="updates-folder-unread">
              {translate("updates.folderNotChecked", { path: folder })}
            </p>
          ))}
          {unreadApps.length > 0 && (
            <div className="note warn small" role="status" data-testid="updates-apps-unread">
              <p>{translate("updates.appsNotChecked", { count: unreadApps.length })}</p>
              <ul>
                {unreadApps.map((path) => (
                  <li key={path} className="mono">
                    {path}
                  </li>
                ))}
              </ul>
            </div>
          )}
          {report.homebrew_failure && (
            <p className="muted small" title={engineWordsText(report.homebrew_error)} data-testid="homebrew-failure">
              {translate("updates.homebrewFailed", {
                reason: reasonText(report.homebrew_failure.kind, report.homebrew_failure.tool),
              })}
            </p>
          )}
          {report.updates.length === 0 && nothingAnswered(report) ? (
            <div className="note warn" role="alert">
              {translate(nothingAnsweredKey(report))}
            </div>
          ) : report.updates.length === 0 ? (
            <div className="row">
              <CircleCheck size={16} aria-hidden /> {translate(report.failed > 0 || report.homebrew_failure || (report.apps_not_read ?? []).length > 0 ? "updates.answeredCurrent" : "updates.allCurrent")}
            </div>
          ) : (
            <ul className="list updates-list" aria-label={translate("updates.title")}>
              {report.updates.map((u) => (
                <li key={`${u.source}:${u.name}`} className="list-row">
                  <div className="cell-main">
                    <AppIcon path={u.path || null} bundleHint={u.bundle_id} size={28} />
                    <div className="update-text">
                      <strong>{u.name}</strong>
                      <span className="muted small">
                        {u.installed_version} → <strong>{u.latest_version}</strong>
                      </span>
                      {u.command && <code className="small">{u.command}</code>}
                    </div>
                  </div>
                  <div className="row">
                    <Badge tone={u.source === "homebrew" ? "info" : "neutral"}>
                      {u.source === "homebrew" ? "Homebrew" : "Sparkle"}
                    </Badge>
                    {u.source === "sparkle" ? (
                      <button
                        type="button"
                        className="btn small"
                        title={translate("updates.openHint")}
                        onClick={() => void api.openApp(u.path).catch((e: unknown) => setError(failedStep("openApp", e)))}
                      >
                        {translate("updates.open")}
                      </button>
                    ) : (
                      <button type="button" className="btn small" onClick={() => u.command && void copy(u.command)}>
                        {translate(copied === u.command ? "updates.copied" : "updates.copy")}
                      </button>
                    )}
                  </div>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </Card>
  );
}
