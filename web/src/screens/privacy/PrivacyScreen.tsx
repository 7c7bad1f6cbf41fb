// The privacy screen: browser traces and the system's recent-items lists grouped by browser,
// caches preselected, the rest offered with a warning, moved to the Trash after a dry run or
// a confirmation as the settings ask.
import { useCallback, useEffect, useState } from "react";
import { AlertTriangle, Clock, Cookie, Database, History, KeyRound, Layers, RefreshCw, ShieldCheck } from "lucide-react";
import { api, failedStep } from "../../api";
import type { PrivacyCleanReport, PrivacyKind, PrivacyTarget } from "../../api/types";
import {
  AppIcon,
  Badge,
  Card,
  RemovalReportCard,
  ConfirmDialog,
  ErrorNote,
  ExplanationPanel,
  ItemIcon,
  PageHeader,
  SafetyBadge,
  Spinner,
  Toggle,
  type IconSpec,
} from "../../components";
import { translate } from "../../i18n";
import { explainPrivacy } from "../../knowledge";
import { useRestored } from "../../hooks/useRestored";
import { formatBytes, formatBytesRead } from "../../lib";
import { useSettings } from "../../settings/settings";
import {
  chosenRows,
  preselection,
  privacyGroups,
  privacySafety,
  riskyRows,
  rowUnread,
  summarizeReport,
  privacyOutcome,
} from "./privacyModel";
import "./privacy.css";

const KIND_ICONS: Record<PrivacyKind, IconSpec> = {
  cache: { icon: Database, tint: "gray" },
  recent_items: { icon: Clock, tint: "blue" },
  history: { icon: History, tint: "orange" },
  cookies: { icon: Cookie, tint: "brown" },
  sessions: { icon: Layers, tint: "orange" },
  passwords: { icon: KeyRound, tint: "red" },
};
const WARNED: PrivacyKind[] = ["history", "cookies", "sessions", "passwords"];
const NOTES: Record<string, string> = {
  safari: "privacy.safariNote",
  firefox: "privacy.firefoxNote",
  system: "privacy.recentNote",
};

const kindLabel = (row: PrivacyTarget) => translate(`privacy.kind.${row.kind}`);

export function PrivacyScreen() {
  const { settings } = useSettings();
  const [rows, setRows] = useState<PrivacyTarget[] | null>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [error, setError] = useState<unknown>(null);
  const [scanning, setScanning] = useState(false);
  const [dryRun, setDryRun] = useState(settings.dryRunDefault);
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState(false);
  // The report with the rows as they were when it ran: a moved trace leaves the next scan,
  // and its line keeps the name and kind it had.
  const [report, setReport] = useState<{ answer: PrivacyCleanReport; rows: PrivacyTarget[] } | null>(null);
  const [explained, setExplained] = useState<string | null>(null);

  const scan = useCallback(async () => {
    setScanning(true);
    setError(null);
    try {
      const list = await api.scanPrivacy();
      setRows(list);
      setSelected(preselection(list));
    } catch (e) {
      // What an earlier scan listed is no longer known to be there: nothing of it stays
      // listed, chosen or offered until a scan works again.
      setRows(null);
      setSelected(new Set());
      setConfirming(false);
      setError(failedStep("privacyScan", e));
    } finally {
      setScanning(false);
    }
  }, []);

  useEffect(() => {
    void scan();
  }, [scan]);

  // Traces put back by a restore are listed again; the report of the clean undone goes.
  useRestored(() => {
    setReport(null);
    if (!scanning) void scan();
  });

  const list = rows ?? [];
  const chosen = chosenRows(list, selected);
  const risky = riskyRows(chosen);
  const total = chosen.reduce((sum, r) => sum + r.bytes, 0);
  // A row read in part makes the chosen total "at least"; with no scan there is no total.
  const totalSize = rows === null ? "—" : formatBytesRead(total, chosen.some(rowUnread));

  const toggle = (row: PrivacyTarget) => {
    if (row.running) return;
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(row.id)) next.delete(row.id);
      else next.add(row.id);
      return next;
    });
  };

  const clean = async () => {
    setConfirming(false);
    setBusy(true);
    setError(null);
    const real = !dryRun;
    try {
      const before = list;
      setReport({ answer: await api.cleanPrivacy(chosen.map((r) => r.id), dryRun), rows: before });
      if (real) await scan();
    } catch (e) {
      setError(failedStep("privacyClean", e));
    } finally {
      setBusy(false);
    }
  };
  const onAction = () => {
    if (dryRun || !settings.confirmBeforeDelete) void clean();
    else setConfirming(true);
  };

  const summary = report ? summarizeReport(report.answer, [...report.rows, ...list]) : null;

  return (
    <div className="page privacy-screen">
      <PageHeader
        title={translate("privacy.title")}
        subtitle={translate("privacy.subtitle")}
        right={
          <button type="button" className="btn" disabled={scanning} onClick={() => void scan()}>
            {scanning ? <Spinner /> : <RefreshCw size={14} aria-hidden="true" />}
            {translate("privacy.rescan")}
          </button>
        }
      />
      <ErrorNote error={error} />
      {/* The same banner as the other screens that simulate first. */}
      <div className={dryRun ? "dry-banner" : "dry-banner off"}>
        <Toggle
          checked={dryRun}
          onChange={setDryRun}
          label={translate(dryRun ? "clean.dryOnLabel" : "clean.dryOffLabel")}
          hint={translate(dryRun ? "clean.dryOnHint" : "clean.dryOffHint")}
        />
      </div>

      {rows === null ? (
        // A reading that failed ends the waiting: the note above says why.
        error === null && (
          <Card>
            <div className="empty-state">
              <Spinner />
              <span>{translate("common.loading")}</span>
            </div>
          </Card>
        )
      ) : rows.length === 0 ? (
        <Card>
          <div className="empty-state">
            <ShieldCheck aria-hidden="true" />
            <strong>{translate("privacy.emptyTitle")}</strong>
            <span>{translate("privacy.emptyBody")}</span>
          </div>
        </Card>
      ) : (
        privacyGroups(rows).map((group) => (
          <Card
            key={group.owner}
            className="privacy-group"
            title={
              <span className="privacy-group-title">
                {group.owner === "system" ? (
                  <ItemIcon spec={{ icon: Clock, tint: "blue" }} />
                ) : (
                  <AppIcon bundleHint={group.bundleId} size={20} />
                )}
                {group.owner === "system" ? translate("privacy.systemGroup") : group.appName}
              </span>
            }
            actions={
              group.running && <Badge tone="warn">{translate("privacy.closeToClean", { app: group.appName })}</Badge>
            }
          >
            <ul className="list selectable" aria-label={group.appName}>
              {group.rows.map((row) => {
                const safety = privacySafety(row.kind);
                const open = explained === row.id;
                const explanation = open ? explainPrivacy(row.kind, row.app_name) : null;
                return (
                  <li
                    key={row.id}
                    data-id={row.id}
                    className={`list-row has-badge has-size${selected.has(row.id) && !row.running ? " selected" : ""}${
                      row.running ? " disabled" : ""
                    }`}
                    onClick={() => toggle(row)}
                  >
                    <span className="cell-main privacy-row">
                      <input
                        type="checkbox"
                        checked={selected.has(row.id) && !row.running}
                        disabled={row.running}
                        aria-label={`${row.app_name} · ${kindLabel(row)}`}
                        onChange={() => toggle(row)}
                        onClick={(event) => event.stopPropagation()}
                      />
                      <ItemIcon spec={KIND_ICONS[row.kind]} />
                      <span className="privacy-text">
                        <span className="privacy-kind">{kindLabel(row)}</span>
                        <span className="muted small">{translate(`privacy.kindHint.${row.kind}`)}</span>
                        {WARNED.includes(row.kind) && (
                          <span className="privacy-warn small">
                            <AlertTriangle size={12} aria-hidden="true" />
                            {translate(`privacy.kindWarn.${row.kind}`)}
                          </span>
                        )}
                        {rowUnread(row) && (
                          <span
                            className="privacy-warn small"
                            data-testid="privacy-not-read"
                            title={row.not_read?.join("\n")}
                          >
                            {translate("privacy.notRead", { count: row.not_read?.length ?? 0 })}
                          </span>
                        )}
                        <button
                          type="button"
                          className="link-btn small"
                          aria-expanded={open}
                          onClick={(event) => {
                            event.stopPropagation();
                            setExplained(open ? null : row.id);
                          }}
                        >
                          {translate(open ? "explain.hide" : "explain.show")}
                        </button>
                        {explanation && <ExplanationPanel explanation={explanation} />}
                      </span>
                    </span>
                    <span>
                      <SafetyBadge safety={safety} />
                    </span>
                    <span className="cell-size" data-testid="privacy-size">
                      {formatBytesRead(row.bytes, rowUnread(row))}
                    </span>
                    <span />
                  </li>
                );
              })}
            </ul>
            {NOTES[group.owner] && <p className="muted small">{translate(NOTES[group.owner])}</p>}
          </Card>
        ))
      )}

      <div className="action-bar">
        <span>
          {translate("clean.selected")}: <strong>{totalSize}</strong>
        </span>
        <button
          type="button"
          className={dryRun ? "btn primary" : "btn danger"}
          disabled={busy || chosen.length === 0}
          onClick={onAction}
        >
          {busy ? translate("clean.working") : dryRun ? translate("privacy.simulate") : translate("clean.moveToTrashNow")}
        </button>
      </div>

      {report && summary && (
        <RemovalReportCard
          className="privacy-report"
          outcome={privacyOutcome(report.answer, summary, {
            running: (app) => translate("privacy.skippedRunning", { app }),
            stayed: translate("privacy.stayedReason"),
          })}
          titles={{ simulated: translate("clean.reportDryTitle"), done: translate("clean.reportDoneTitle") }}
        >
          <p>
            {report.answer.dry_run
              ? translate("privacy.wouldMove", { size: formatBytes(summary.claimed) })
              : summary.movedSomething
                ? translate("privacy.moved", { size: formatBytes(summary.claimed) })
                : translate("privacy.nothingMoved")}
          </p>
          <ul className="list compact">
            {summary.lines.map((line) => (
              <li key={line.id} className={`list-row has-size${line.failed ? " privacy-failed" : ""}`} data-id={line.id}>
                <span className="privacy-text">
                  <span>{line.row ? `${line.row.app_name} · ${kindLabel(line.row)}` : line.id}</span>
                  <span className="muted small">{translate("privacy.files", { count: line.files })}</span>
                  {line.skippedRunning && (
                    <span className="note warn small">
                      {translate("privacy.skippedRunning", { app: line.row?.app_name ?? line.id })}
                    </span>
                  )}
                  {line.errors > 0 && (
                    <span className="note warn small">{translate("privacy.itemErrors", { count: line.errors })}</span>
                  )}
                </span>
                <span className="cell-size">{formatBytes(line.bytes)}</span>
                <span />
              </li>
            ))}
          </ul>
        </RemovalReportCard>
      )}

      <ConfirmDialog
        open={confirming}
        danger
        title={translate("privacy.confirmTitle")}
        body={
          risky.length === 0 ? (
            <p>
              {translate("clean.summarySafe", { size: totalSize })} {translate("clean.summaryUndo")}
            </p>
          ) : (
            <>
              <p>{translate("privacy.confirmBody", { size: totalSize })}</p>
              <div className="note warn small">
                <strong>{translate("privacy.confirmRiskyTitle")}</strong>
                <ul className="privacy-risky">
                  {risky.map((row) => (
                    <li key={row.id}>
                      {row.app_name} · {kindLabel(row)}: {(explainPrivacy(row.kind, row.app_name)?.loses ?? []).join(" · ")}
                    </li>
                  ))}
                </ul>
              </div>
            </>
          )
        }
        confirmLabel={translate("clean.confirmTrashLabel")}
        onConfirm={() => void clean()}
        onCancel={() => setConfirming(false)}
      />
    </div>
  );
}
