// The applications tab: pick an application, see its removal plan as a dry run, untick
// what should stay, then uninstall it or reset it (keeping the bundle).
import { Lock } from "lucide-react";
import { useEffect, useMemo } from "react";
import { useStore } from "zustand";
import { api, errorDetails, errorText, failedStep, failureOf, isEngineError, isFailedStep } from "../../api";
import { WhatIsThisButton, type InlineAssistant } from "../../assistant";
import type { InstalledApp, LeftoverItem, UninstallReport } from "../../api/types";
import {
  AppIcon,
  Badge,
  Card,
  ConfirmDialog,
  ExplanationPanel,
  ItemIcon,
  LoadFailed,
  PathText,
  RemovalNote,
  SafetyBadge,
  Spinner,
} from "../../components";
import { translate } from "../../i18n";
import { TranslatedError } from "../../lib/translatedError";
import { reasonText } from "../../lib/failureReason";
import { appsStore, listedApps, unreadAppFolders, formatBytesRead, removalOutcome, leftoverExplanation, leftoverIconSpec, leftoverSafety, translateLeftoverKind } from "../../lib";
import { useSettings } from "../../settings/settings";
import { UninstallExtrasNotes } from "./ExtrasNotes";
import {
  leftForTheApp,
  filterApps,
  failedResult,
  initialUnticked,
  itemSizeUnread,
  leftoverNotRead,
  planItemSize,
  riskyItems,
  runFailures,
  runRequest,
  selectedItems,
  totalBytes,
  uninstallBlocked,
  type UninstallMode,
  type UninstallRun,
} from "./uninstallPlan";

/** The tab's state belongs to the page, so it survives switching tabs. */
export interface AppsTabState {
  query: string;
  app: InstalledApp | null;
  plan: UninstallReport | null;
  result: UninstallRun | null;
  busy: boolean;
  mode: UninstallMode;
  unticked: string[];
  expanded: string | null;
  dockOption: boolean;
  loginOption: boolean;
  confirmOpen: boolean;
}

export const initialAppsTabState: AppsTabState = {
  query: "",
  app: null,
  plan: null,
  result: null,
  busy: false,
  mode: "uninstall",
  unticked: [],
  expanded: null,
  dockOption: true,
  loginOption: false,
  confirmOpen: false,
};

export type UpdateAppsTab = (change: Partial<AppsTabState> | ((s: AppsTabState) => Partial<AppsTabState>)) => void;

/** Chooses an application and loads its removal plan as a dry run (a protected one gets none). */
export async function previewApp(target: InstalledApp, update: UpdateAppsTab, setActionError: (error: unknown) => void): Promise<void> {
  update({ app: target, plan: null, result: null });
  setActionError(null);
  if (target.protected) return;
  update({ busy: true });
  try {
    const report = await api.uninstallApp(target.path, true);
    // A later click may have picked another application meanwhile: its plan wins.
    update((s) => (s.app?.path === target.path ? { plan: report, unticked: initialUnticked(report), expanded: null } : {}));
  } catch (e) {
    setActionError(failedStep("uninstallPlan", e));
  } finally {
    update({ busy: false });
  }
}

/** A failure to make the chosen application's plan (not of a run). */
export function isPlanFailure(error: unknown): boolean {
  return isFailedStep(error) && error.step === "uninstallPlan";
}

export interface AppsTabProps {
  /** Why the last reading of the list failed, kept until a list comes; the list is then not shown. */
  listFailure?: unknown;
  state: AppsTabState;
  update: UpdateAppsTab;
  setActionError: (error: unknown) => void;
  /** The last failure of a plan or a run: a plan that could not be made is said in the details pane. */
  actionError?: unknown;
  /** The page's inline assistant: each application gets its "What is this?" link. */
  assistantLink?: InlineAssistant["linkProps"];
}

/**
 * An Applications folder that is there but could not be read is no folder without apps: the
 * note says which, and what the user can do about it.
 */
export function appsListFailure(error: unknown): unknown {
  if (!isEngineError(error) || error.code !== "not_read") return error;
  const path = String(error.params?.path ?? "");
  return new TranslatedError("uninstall.appsNotListed", () => ({ path }));
}

export function AppsTab({ listFailure = null, state, update, setActionError, actionError = null, assistantLink }: AppsTabProps) {
  const { apps: kept, isLoading, error: storeError } = useStore(appsStore);
  // Until a list comes after a failed reading, the one kept from before is not offered.
  const error = listFailure ?? storeError;
  const answer = error ? null : kept;
  // The folders the list names as not read are no apps: the note above the list says them.
  const apps = useMemo(() => (answer ? listedApps(answer) : null), [answer]);
  const unreadFolders = useMemo(() => unreadAppFolders(answer), [answer]);
  const { settings } = useSettings();
  const { app, plan, result, busy, mode, unticked, confirmOpen } = state;
  const setConfirmOpen = (open: boolean) => update({ confirmOpen: open });

  const shown = useMemo(() => filterApps(apps ?? [], state.query), [apps, state.query]);
  const selected = selectedItems(plan, unticked, mode);
  const risky = riskyItems(selected);
  // The app's bundle read in part makes every sum over it "at least".
  const selectedSize = formatBytesRead(totalBytes(selected), selected.some((item) => itemSizeUnread(plan, item)));

  const preview = (target: InstalledApp) => previewApp(target, update, setActionError);

  const toggle = (path: string) =>
    update((s) => ({ unticked: s.unticked.includes(path) ? s.unticked.filter((p) => p !== path) : [...s.unticked, path] }));

  // The mode comes with the call: a press sets it and may run at once, before a re-render.
  const run = async (runMode: UninstallMode) => {
    if (!app || !plan) return;
    setConfirmOpen(false);
    update({ busy: true });
    const request = runRequest(app, plan, unticked, runMode, state.dockOption, state.loginOption);
    try {
      const report = await api.uninstallAppWithOptions(
        request.path,
        false,
        request.skipPaths,
        request.keepApp,
        request.removeFromDock,
        request.removeLoginItem,
      );
      update({ result: report, plan: null });
      appsStore.invalidate();
      void appsStore.loadApps(true);
    } catch (e) {
      setActionError(failedStep("uninstall", e));
      update({ result: failedResult(plan, e) });
    } finally {
      update({ busy: false });
    }
  };

  const press = (next: UninstallMode) => {
    update({ mode: next });
    if (settings.confirmBeforeDelete) setConfirmOpen(true);
    else void run(next);
  };

  // The list kept from an earlier visit is drawn at once and read again: what is shown
  // follows the latest reading, a failed one included.
  useEffect(() => {
    void appsStore.loadApps(true);
  }, []);

  return (
    <div className="split uninstall-split">
      <Card
        className="apps-col"
        title={apps ? translate("uninstall.appsN", { count: shown.length }) : translate("uninstall.apps")}
      >
        <input
          type="search"
          className="search"
          placeholder={translate("uninstall.searchPlaceholder")}
          value={state.query}
          onChange={(e) => update({ query: e.target.value })}
        />
        {unreadFolders.map((folder) => (
          <div key={folder} className="note warn small" role="status" data-testid="apps-folder-unread">
            {translate("uninstall.folderNotListed", { path: folder })}{" "}
            {/* The screen stays open and keeps its list: only this reads the folder again. */}
            <button type="button" className="link-btn" disabled={isLoading} onClick={() => void appsStore.loadApps(true)}>
              {translate("common.retry")}
            </button>
          </div>
        ))}
        {apps && apps.length === 0 && <p className="muted">{translate(unreadFolders.length ? "uninstall.noAppsRead" : "uninstall.noApps")}</p>}
        {apps && apps.length > 0 && shown.length === 0 && (
          <p className="muted">{translate("uninstall.noMatch", { query: state.query.trim() })}</p>
        )}
        {apps ? (
          <ul className="list apps-list">
            {shown.map((a) => (
              <li
                key={a.path}
                className={`list-row app-row${app?.path === a.path ? " selected" : ""}`}
                onClick={() => void preview(a)}
              >
                <div className="cell-main">
                  <AppIcon icon={a.icon_base64} path={a.path} size={28} />
                  <div className="app-text">
                    <strong className="app-name" title={a.name}>
                      {a.name} {a.protected && <Lock size={11} aria-label="protected" />}
                    </strong>
                    {a.bundle_unread ? (
                      // Not the same as an app without an identifier: what it says is not known.
                      <span className="small app-id unread" data-testid="bundle-unread" title={translate("uninstall.bundleUnread")}>
                        {translate("uninstall.bundleUnread")}
                      </span>
                    ) : (
                      <span className="muted small app-id" title={a.bundle_id ?? undefined}>
                        {a.bundle_id ?? translate("uninstall.noBundleId")}
                        {a.version ? ` · ${a.version}` : ""}
                      </span>
                    )}
                    {assistantLink && (
                      <WhatIsThisButton {...assistantLink} item={{ id: a.path, path: a.path, size_bytes: a.size_bytes }} />
                    )}
                  </div>
                </div>
                <span className="size" data-testid="app-size" title={a.size_unread ? translate("uninstall.sizeUnread") : undefined}>
                  {formatBytesRead(a.size_bytes, a.size_unread)}
                </span>
              </li>
            ))}
          </ul>
        ) : error && !isLoading ? (
          // A reading that failed ends the waiting and says what could not be read.
          <LoadFailed what={translate("uninstall.listFailed")} error={appsListFailure(error)}>
            {" "}
            <button type="button" className="link-btn" disabled={isLoading} onClick={() => void appsStore.loadApps(true)}>
              {translate("common.retry")}
            </button>
          </LoadFailed>
        ) : (
          <div className="row muted">
            <Spinner /> {translate(isLoading ? "uninstall.readingApps" : "uninstall.loading")}
          </div>
        )}
      </Card>

      <Card
        className="plan-col"
        title={
          app ? (
            <span className="row">
              <AppIcon icon={app.icon_base64} path={app.path} size={20} /> {app.name}
            </span>
          ) : (
            translate("uninstall.details")
          )
        }
      >
        {!app && <p className="muted">{translate("uninstall.pickApp")}</p>}
        {app && !busy && !plan && !result && isPlanFailure(actionError) && (
          // The pane says why it holds no plan and what to do, instead of staying blank.
          <div className="note error" role="alert" data-testid="plan-failed" title={errorDetails(actionError)}>
            <p>{errorText(actionError)}</p>
            {isEngineError(failureOf(actionError)) && (failureOf(actionError) as { code: string }).code === "processes_not_read" && (
              <p className="small">{translate("uninstall.processesNotReadHint")}</p>
            )}
            <button type="button" className="btn small" onClick={() => void preview(app)}>
              {translate("common.retry")}
            </button>
          </div>
        )}
        {app?.protected && <div className="note warn">{translate("uninstall.protectedNote")}</div>}
        {busy && (
          <div className="row muted">
            <Spinner /> {translate("uninstall.computing")}
          </div>
        )}
        {plan && (
          <>
            {plan.app_running && <div className="note warn">{translate("uninstall.running")}</div>}
            <div className="row">
              <Badge tone="info">{translate("uninstall.simulationBadge")}</Badge>
              <span>{translate("uninstall.selectedTotal", { size: selectedSize })}</span>
            </div>
            <p className="muted small">{translate("uninstall.uncheckHint")}</p>
            <ul className="list plan-list" aria-label={translate("uninstall.planLabel")}>
              {plan.items.map((item) => {
                const open = state.expanded === item.path;
                const safety = leftoverSafety(item.kind);
                return (
                  <li key={item.path} className="list-row plan-row" onClick={() => toggle(item.path)}>
                    <div className="cell-main">
                      <input
                        type="checkbox"
                        checked={!unticked.includes(item.path)}
                        onChange={() => toggle(item.path)}
                        onClick={(e) => e.stopPropagation()}
                        aria-label={item.path}
                      />
                      <ItemIcon spec={leftoverIconSpec(item.kind)} />
                      <div className="plan-text">
                        <span>{translateLeftoverKind(item.kind)}</span>
                        <PathText path={item.path} />
                        <button
                          type="button"
                          className="link-btn"
                          onClick={(e) => {
                            e.stopPropagation();
                            update({ expanded: open ? null : item.path });
                          }}
                        >
                          {translate(open ? "explain.hide" : "explain.show")}
                        </button>
                      </div>
                    </div>
                    <div className="row">
                      <SafetyBadge safety={safety} />
                      <span
                        className="size"
                        data-testid="plan-size"
                        title={leftoverNotRead(plan, item) ? translate("uninstall.leftoverNotReadHint") : undefined}
                      >
                        {planItemSize(plan, item)}
                      </span>
                    </div>
                    {/* Under the whole row: beside the badge the column is too narrow to read. */}
                    {open && (
                      <div className="plan-explain">
                        <ExplanationPanel explanation={leftoverExplanation(item.kind, plan.app.name)} />
                      </div>
                    )}
                  </li>
                );
              })}
            </ul>
            <LeftOutNotRead plan={plan} />
            <UninstallExtrasNotes extras={plan.extras} />
            <div className="plan-options">
              {plan.extras.in_dock && (
                <label className="row">
                  <input type="checkbox" checked={state.dockOption} onChange={(e) => update({ dockOption: e.target.checked })} />
                  {translate("uninstall.dockOption")}
                </label>
              )}
              <label className="row">
                <input type="checkbox" checked={state.loginOption} onChange={(e) => update({ loginOption: e.target.checked })} />
                {translate("uninstall.loginOption")}
              </label>
            </div>
            <div className="row plan-actions">
              <button
                type="button"
                className="btn danger"
                disabled={busy || uninstallBlocked(plan, selected, unticked)}
                onClick={() => press("uninstall")}
              >
                {translate("uninstall.moveN", { count: selected.length })}
              </button>
              <button
                type="button"
                className="btn"
                title={translate("uninstall.resetHint")}
                disabled={busy || plan.app_running}
                onClick={() => press("reset")}
              >
                {translate("uninstall.reset")}
              </button>
            </div>
            <p className="muted small">{translate("uninstall.resetHint")}</p>
          </>
        )}
        {result && (
          <RemovalNote
            outcome={removalOutcome(result.trashed.length, runFailures(result))}
            className="uninstall-result"
            testId="uninstall-result"
            done={
              <div>
                {translate("uninstall.resultN", {
                  count: result.trashed.length,
                  size: formatBytesRead(
                    result.total_bytes,
                    result.items.some((item) => result.trashed.includes(item.path) && itemSizeUnread(result, item)),
                  ),
                })}
              </div>
            }
          >
            {result.dock_removed && <div>{translate("uninstall.dockRemoved")}</div>}
            {result.dock_removed && result.dock_restart_failed && (
              <div className="note warn small" data-testid="dock-not-restarted">
                {translate("uninstall.dockNotRestarted", {
                  reason: reasonText(result.dock_restart_failed.kind, result.dock_restart_failed.tool),
                })}
              </div>
            )}
            {result.login_item_removed && <div>{translate("uninstall.loginRemoved")}</div>}
            <LeftForApp items={leftForTheApp(result)} />
            {/* What the run left out stays where it is: said after the run as in the plan. */}
            <LeftOutNotRead plan={result} />
          </RemovalNote>
        )}
      </Card>

      <ConfirmDialog
        open={confirmOpen}
        danger
        title={translate(mode === "reset" ? "uninstall.confirmResetTitle" : "uninstall.confirmUninstallTitle", { app: app?.name ?? "" })}
        body={
          <>
            <p>{translate("uninstall.confirmBodyN", { count: selected.length, size: selectedSize })}</p>
            {risky.length === 0 ? (
              <p>{translate("clean.summarySafe", { size: selectedSize })}</p>
            ) : (
              <>
                <p>{translate("clean.summaryRiskyTitle", { count: risky.length })}</p>
                <ul className="confirm-risky">
                  {risky.map((item) => (
                    <li key={item.path} className="row">
                      <span>{translateLeftoverKind(item.kind)}</span>
                      <SafetyBadge safety={leftoverSafety(item.kind)} />
                      <span className="muted small">{leftoverExplanation(item.kind, app?.name ?? "").loses.join(" · ")}</span>
                      <span className="size">{planItemSize(plan, item)}</span>
                    </li>
                  ))}
                </ul>
              </>
            )}
            <p className="muted">{translate("clean.summaryUndo")}</p>
          </>
        }
        confirmLabel={translate("uninstall.moveToTrash")}
        onConfirm={() => void run(mode)}
        onCancel={() => setConfirmOpen(false)}
      />
    </div>
  );
}

function LeftForApp({ items }: { items: LeftoverItem[] }) {
  if (items.length === 0) return null;
  return (
    <div className="uninstall-left" data-testid="uninstall-left">
      <div>{translate("uninstall.leftForApp", { count: items.length })}</div>
      <ul className="list compact">
        {items.map((item) => (
          <li key={item.path} className="uninstall-left-row">
            <span className="muted small">{translateLeftoverKind(item.kind)}</span>
            <PathText path={item.path} />
          </li>
        ))}
      </ul>
    </div>
  );
}

/** Items a plan or a run left out because other installed apps could not be read: they may be theirs. */
function LeftOutNotRead({ plan }: { plan: UninstallReport }) {
  const paths = plan.left_out ?? [];
  if (paths.length === 0) return null;
  const apps = plan.apps_not_read ?? [];
  return (
    <div className="note warn" data-testid="left-out-not-read">
      <div>{translate("uninstall.leftOutNotRead", { count: paths.length, apps: apps.length, first: apps[0] ?? "" })}</div>
      <ul className="list compact">
        {paths.map((path) => (
          <li key={path}>
            <PathText path={path} />
          </li>
        ))}
      </ul>
    </div>
  );
}
