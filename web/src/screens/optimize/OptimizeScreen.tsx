// Maintenance: seven fixed tasks, blocked while the machine's state forbids them, run for
// real after a confirmation; what the file tasks remove goes to the Trash.
import { useCallback, useEffect, useState } from "react";
import { api, failedStep, type OptimizeRun, type OptimizeStatus } from "../../api";
import {
  Badge,
  Card,
  ConfirmDialog,
  ErrorNote,
  ExplanationPanel,
  LoadFailed,
  PageHeader,
  PathText,
  RemovalReportCard,
  SafetyBadge,
  Spinner,
} from "../../components";
import { translate, translateOr } from "../../i18n";
import { isReasonKind } from "../../lib/failureReason";
import { removalOutcome, type RemovalFailure } from "../../lib/removalOutcome";
import { explainTask } from "../../knowledge";
import type { ScreenId } from "../../shell/navigation";
import { isFileTask, isSelectable, keepSelectable, runRequest } from "./optimizeState";
import "./optimize.css";

function EnvBadges({ status }: { status: OptimizeStatus }) {
  const env = status.env;
  return (
    <div className="chip-row optimize-env" data-testid="optimize-env">
      {env.unread.includes("power") ? null : env.on_battery ? (
        <Badge tone={(env.battery_percent ?? 100) < 30 ? "warn" : "neutral"}>
          {translate("optimize.envBattery", { pct: env.battery_percent ?? "?" })}
        </Badge>
      ) : (
        <Badge>{translate("optimize.envAc")}</Badge>
      )}
      {env.vpn_connected && <Badge tone="warn">{translate("optimize.envVpn")}</Badge>}
      {env.memory_pressure_critical && <Badge tone="warn">{translate("optimize.envPressure")}</Badge>}
      {/* A state that could not be read is said so, not shown as the state it was left at. */}
      {env.unread.map((reading) => (
        <Badge key={reading}>{translate(`optimize.envUnread.${reading}`)}</Badge>
      ))}
    </div>
  );
}

function RunNote({ run, go }: { run: OptimizeRun; go: (id: ScreenId) => void }) {
  const ok = run.results.filter((r) => r.outcome === "ok").length;
  const title = (id: string) => translate(`optimize.tasks.${id}.title`);
  // A task that did not finish stays on the list of what was not done, with its reason.
  const failures = run.results
    .filter((r) => r.outcome !== "ok")
    .map((r): RemovalFailure => ({ ...taskReason(r), lead: `${title(r.id)}: ${translate(`optimize.outcome.${r.outcome}`)}${unreadList(r)}` }));
  // A task that did not finish may have moved some of its items all the same: never "nothing was removed".
  const partly = run.results.filter((r) => r.outcome !== "ok" && r.trashed.length > 0);
  const outcome = removalOutcome(ok + partly.length, failures, run.dry_run);
  return (
    <RemovalReportCard
      className="optimize-done"
      outcome={outcome}
      failuresLabel={translate("optimize.notDone", { count: failures.length })}
      done={
        <>
          {ok > 0 && <strong role="status">{translate("optimize.done", { ok })}</strong>}
          {partly.map((r, i) => (
            <div key={`${r.id}-${i}`}>{translate("optimize.movedSome", { task: title(r.id), count: r.trashed.length })}</div>
          ))}
        </>
      }
    >
      <ul className="optimize-results">
        {run.results
          .filter((r) => r.outcome === "ok")
          .map((r, i) => (
            <li key={`${r.id}-${i}`}>
              {title(r.id)}: {translate(`optimize.outcome.${r.outcome}`)}
            </li>
          ))}
      </ul>
      {run.results.some((r) => r.trashed.length > 0) && (
        <button type="button" className="btn small" onClick={() => go("trash")}>
          {translate("home.openTrash")}
        </button>
      )}
    </RemovalReportCard>
  );
}

/** The items the task's fresh check could not read again, all of them: the reason names only the first. */
function unreadList(result: OptimizeRun["results"][number]): string {
  return result.unread && result.unread.length > 0 ? ` (${result.unread.join(", ")})` : "";
}

/** Why a task did not finish: the blocking state, or the engine's own words; a failure always says something. */
function taskReason(result: OptimizeRun["results"][number]): RemovalFailure {
  const detail = result.detail?.trim() ?? "";
  if (result.outcome === "skipped" && detail) return { path: null, reason: translateOr(`optimize.blocked.${detail}`, detail) };
  // The kind is written in the current language, naming the program that could not run;
  // the engine's own words are the details, on hover.
  if (result.outcome === "error" && isReasonKind(result.reason_kind))
    return { path: null, reason: detail, kind: result.reason_kind, tool: result.tool ?? undefined };
  if (result.outcome === "error") return { path: null, reason: detail || translate("optimize.noReason") };
  return { path: null, reason: detail };
}

export function OptimizeScreen({ active, go }: { active: boolean; go: (id: ScreenId) => void }) {
  const [status, setStatus] = useState<OptimizeStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [lastRun, setLastRun] = useState<OptimizeRun | null>(null);
  const [explained, setExplained] = useState<string | null>(null);

  const load = useCallback(async () => {
    setBusy(true);
    setError(null);
    try {
      const next = await api.optimizeStatus();
      setStatus(next);
      setTicked((t) => keepSelectable(t, next));
    } catch (e) {
      // The tasks and items of an earlier status may have changed since: none stays listed,
      // ticked or offered to run until a reading works again.
      setStatus(null);
      setTicked(new Set());
      setConfirming(false);
      setError(e);
    } finally {
      setBusy(false);
    }
  }, []);

  useEffect(() => {
    if (active && !status && !busy) void load();
    // Only becoming active starts a load, and only while no status is held.
  }, [active]);

  const run = async () => {
    if (!status) return;
    setConfirming(false);
    setBusy(true);
    setError(null);
    try {
      const { tasks, items } = runRequest(status, ticked);
      const result = await api.runOptimize(tasks, items, false);
      setLastRun(result);
      setTicked(new Set());
      setBusy(false);
      await load();
    } catch (e) {
      setError(failedStep("optimizeRun", e));
    } finally {
      setBusy(false);
    }
  };

  const toggle = (id: string) =>
    setTicked((t) => {
      const next = new Set(t);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const count = ticked.size;
  return (
    <div className="page optimize-page">
      <PageHeader title={translate("optimize.title")} subtitle={translate("optimize.subtitle")} />
      {/* A failed reading takes the list's place below; this note says a failed run. */}
      {status && <ErrorNote error={failedStep("optimizeStatus", error)} />}
      {status && <EnvBadges status={status} />}
      {lastRun && <RunNote run={lastRun} go={go} />}
      <Card
        title={translate("optimize.title")}
        actions={
          <>
            <button
              type="button"
              className="btn small"
              disabled={busy}
              onClick={() => status && setTicked(new Set(status.tasks.filter(isSelectable).map((t) => t.id)))}
            >
              {translate("optimize.selectAll")}
            </button>
            <button type="button" className="btn small" disabled={count === 0} onClick={() => setTicked(new Set())}>
              {translate("optimize.selectNone")}
            </button>
            <button type="button" className="btn small" disabled={busy} onClick={() => void load()}>
              {translate("status.refreshButton")}
            </button>
          </>
        }
      >
        {!status ? (
          error !== null && !busy ? (
            <LoadFailed what={translate("optimize.loadFailed")} error={error} />
          ) : (
            <Spinner />
          )
        ) : (
          <ul className="optimize-tasks">
            {status.tasks.map((task) => {
              const selectable = isSelectable(task);
              const selected = ticked.has(task.id);
              const explanation = explainTask(task.id);
              const open = explained === task.id;
              return (
                <li
                  key={task.id}
                  data-task={task.id}
                  className={`optimize-task${selected ? " selected" : ""}${selectable ? "" : " disabled"}`}
                  aria-disabled={!selectable}
                  onClick={() => selectable && toggle(task.id)}
                >
                  <input type="checkbox" readOnly checked={selected} disabled={!selectable} tabIndex={-1} />
                  <div className="optimize-text">
                    <div className="row">
                      <strong>{translate(`optimize.tasks.${task.id}.title`)}</strong>
                      <SafetyBadge safety={isFileTask(task.id) ? "review" : "safe"} />
                      {task.admin && <Badge tone="info">{translate("optimize.adminBadge")}</Badge>}
                    </div>
                    <span className="muted">{translate(`optimize.tasks.${task.id}.body`)}</span>
                    {task.blocked && <span className="blocked-note">{translate(`optimize.blocked.${task.blocked}`)}</span>}
                    {task.items.length > 0 && (
                      <details onClick={(e) => e.stopPropagation()}>
                        <summary>{translate("optimize.itemsCount", { count: task.items.length })}</summary>
                        <ul className="optimize-items">
                          {task.items.map((p) => (
                            <li key={p}>
                              <PathText path={p} />
                            </li>
                          ))}
                        </ul>
                      </details>
                    )}
                    {/* Items that could not be checked may need doing: not "nothing to do". */}
                    {isFileTask(task.id) && task.items.length === 0 && !task.blocked && !(task.unread && task.unread.length > 0) && (
                      <span className="muted small">{translate("optimize.none")}</span>
                    )}
                    {task.unread && task.unread.length > 0 && (
                      <details className="optimize-unread" data-testid={`unread-${task.id}`} onClick={(e) => e.stopPropagation()}>
                        <summary>{translate("optimize.unreadItems", { count: task.unread.length })}</summary>
                        <ul className="optimize-items">
                          {task.unread.map((p) => (
                            <li key={p}>
                              <PathText path={p} />
                            </li>
                          ))}
                        </ul>
                      </details>
                    )}
                    {explanation && (
                      <button
                        type="button"
                        className="link-btn small"
                        aria-expanded={open}
                        onClick={(e) => {
                          e.stopPropagation();
                          setExplained(open ? null : task.id);
                        }}
                      >
                        {translate(open ? "explain.hide" : "explain.show")}
                      </button>
                    )}
                    {explanation && open && <ExplanationPanel explanation={explanation} />}
                  </div>
                </li>
              );
            })}
          </ul>
        )}
        <p className="muted small">{translate("optimize.adminHint")}</p>
        <button type="button" className="btn primary" disabled={busy || count === 0} onClick={() => setConfirming(true)}>
          {busy ? translate("optimize.running") : translate("optimize.run", { count })}
        </button>
      </Card>
      <Card title={translate("optimize.skippedTitle")}>
        <p className="muted">{translate("optimize.skippedBody")}</p>
      </Card>
      <ConfirmDialog
        open={confirming}
        title={translate("optimize.confirmTitle")}
        body={translate("optimize.confirmBody")}
        confirmLabel={translate("optimize.run", { count })}
        onConfirm={() => void run()}
        onCancel={() => setConfirming(false)}
      />
    </div>
  );
}
