// Diagnostics: six quick checks run each time the screen is shown, a copyable report and
// the way to Full Disk Access when it is missing.
import { AlertTriangle, CheckCircle2, Info } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { api, failedStep, type CheckLevel, type DoctorReport } from "../../api";
import { Badge, Card, ErrorNote, LoadFailed, PageHeader, Spinner, type BadgeTone } from "../../components";
import { translate, translateOr } from "../../i18n";
import type { ScreenId } from "../../shell/navigation";
import { APP_VERSION } from "../../update/version";
import { doctorReportText, shownCheck, showsFullDiskAccessButton } from "./reportText";
import "./doctor.css";

const TONE: Record<CheckLevel, BadgeTone> = { ok: "ok", warn: "warn", error: "warn", info: "neutral" };

function LevelIcon({ level }: { level: CheckLevel }) {
  if (level === "ok") return <CheckCircle2 size={18} className="doctor-ico ok" />;
  if (level === "info") return <Info size={18} className="doctor-ico info" />;
  return <AlertTriangle size={18} className="doctor-ico warn" />;
}

export function DoctorScreen({ active, go }: { active: boolean; go: (id: ScreenId) => void }) {
  const [report, setReport] = useState<DoctorReport | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [copied, setCopied] = useState(false);

  const run = useCallback(async () => {
    setBusy(true);
    setError(null);
    setCopied(false);
    try {
      setReport(await api.runDoctor());
    } catch (e) {
      // The earlier checks say nothing of now: the failure takes the list's place, and
      // nothing is offered on a result that did not come.
      setReport(null);
      setError(e);
    } finally {
      setBusy(false);
    }
  }, []);

  useEffect(() => {
    if (active) void run();
  }, [active, run]);

  const copy = async () => {
    if (!report) return;
    try {
      await navigator.clipboard.writeText(doctorReportText(report, translate("doctor.reportHeader"), APP_VERSION));
      setCopied(true);
    } catch (e) {
      setError(failedStep("copyReport", e ?? new Error()));
    }
  };

  return (
    <div className="page doctor-page">
      <PageHeader title={translate("doctor.title")} subtitle={translate("doctor.subtitle")} />
      {/* A failed run takes the list's place below; this note says what failed beside a report. */}
      {report && <ErrorNote error={error} />}
      <Card
        title={translate("doctor.title")}
        actions={
          <>
            <button type="button" className="btn small" disabled={busy} onClick={() => void run()}>
              {busy ? <Spinner /> : null}
              {translate("doctor.rerun")}
            </button>
            <button type="button" className="btn small" disabled={!report} onClick={() => void copy()}>
              {translate("doctor.copy")}
            </button>
          </>
        }
      >
        {copied && <p className="ok-note" role="status">{translate("doctor.copied")}</p>}
        {!report ? (
          error !== null && !busy ? (
            <LoadFailed what={translate("doctor.loadFailed")} error={error} />
          ) : (
            <Spinner />
          )
        ) : (
          <ul className="doctor-list">
            {report.checks.map((check) => {
              const shown = shownCheck(check, report);
              return (
                <li key={check.id} data-check={check.id} data-shown={shown.kind}>
                  <LevelIcon level={shown.level} />
                  <div className="doctor-text">
                    <strong>{translateOr(`doctor.checks.${check.id}.title`, check.id)}</strong>
                    <span className="muted">{shown.text}</span>
                  </div>
                  <Badge tone={TONE[shown.level]}>{translate(shown.kind === "notRead" ? "doctor.level.notRead" : `doctor.level.${shown.level}`)}</Badge>
                </li>
              );
            })}
          </ul>
        )}
        <div className="card-buttons">
          {showsFullDiskAccessButton(report) && (
            <button type="button" className="btn primary" onClick={() => void api.openFullDiskAccessSettings().catch((e: unknown) => setError(failedStep("openSettings", e)))}>
              {translate("doctor.openFda")}
            </button>
          )}
          <button type="button" className="btn" onClick={() => go("settings")}>
            {translate("doctor.back")}
          </button>
        </div>
      </Card>
    </div>
  );
}
