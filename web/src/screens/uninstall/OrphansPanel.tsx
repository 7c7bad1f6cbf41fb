// Leftovers of applications already removed, grouped by bundle identifier. Always
// confirmed before anything moves; there is no dry-run step here.
import { Package, RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { api, failedStep, isEngineError } from "../../api";
import { WhatIsThisButton, orphanGroupItem, type InlineAssistant } from "../../assistant";
import type { InstalledApp, TrashOrphansReport } from "../../api/types";
import { Badge, Card, ConfirmDialog, ErrorNote, ItemIcon, NotReadNote, RemovalNote, SafetyBadge, Spinner } from "../../components";
import { formatDefaultDate, translate } from "../../i18n";
import { RESTORED_EVENT, appsStore, formatBytes, formatBytesRead, removalOutcome, leftoverExplanation, leftoverSafety, orphanGroupSafety, orphansStore, reportFailures, translateLeftoverKind } from "../../lib";
import { distinctKinds, oldOrphanGroupIds, selectedOrphanPaths, totalBytes } from "./uninstallPlan";

export interface OrphansPanelProps {
  /** The page's inline assistant: each group gets its "What is this?" link. */
  assistantLink?: InlineAssistant["linkProps"];
}

export function OrphansPanel({ assistantLink }: OrphansPanelProps = {}) {
  const { data: groups, error: storeError, isLoading } = useStore(orphansStore);
  const apps = useStore(appsStore, (s) => s.apps);
  const appsError = useStore(appsStore, (s) => s.error);
  const unread = unreadApps(storeError, apps);
  // The same failure as the list of applications' is said once, by the page, as that list's.
  const ownFailure = sameFailure(storeError, appsError) ? null : failedStep("leftoversScan", storeError);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [expanded, setExpanded] = useState<string | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<TrashOrphansReport | null>(null);
  const [error, setError] = useState<unknown>(null);

  const load = async (force: boolean) => {
    setSelected(new Set());
    setError(null);
    await orphansStore.getState().load(force);
  };
  useEffect(() => {
    void load(false);
    // What a restore brought back is a leftover again: the report of its removal goes.
    const onRestored = () => setResult(null);
    window.addEventListener(RESTORED_EVENT, onRestored);
    return () => window.removeEventListener(RESTORED_EVENT, onRestored);
  }, []);

  const toggle = (id: string) =>
    setSelected((s) => {
      const next = new Set(s);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const list = groups ?? [];
  const chosen = list.filter((g) => selected.has(g.bundle_id));
  const paths = selectedOrphanPaths(list, selected);
  const chosenItems = chosen.flatMap((g) => g.items);
  // A leftover measured only in part makes every sum it is in a lower bound.
  const partial = (items: readonly { size_unread?: boolean }[]) => items.some((item) => item.size_unread === true);
  const chosenSize = formatBytesRead(totalBytes(chosen.map((g) => ({ size_bytes: g.total_bytes }))), partial(chosenItems));

  const run = async () => {
    setConfirmOpen(false);
    setBusy(true);
    try {
      setResult(await api.trashOrphans(paths, false));
      await load(true);
    } catch (e) {
      setError(failedStep("trashLeftovers", e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card
      title={translate("orphans.title")}
      className="orphans-card"
      actions={
        <button type="button" className="btn" disabled={isLoading} onClick={() => void load(true)}>
          {isLoading ? <Spinner /> : <RefreshCw size={14} aria-hidden />}
          {translate("orphans.rescan")}
        </button>
      }
    >
      <p className="muted">{translate("orphans.intro")}</p>
      {unread && !error ? (
        // Every application that kept the scan from deciding, once, and what to do about it;
        // an applications folder that could not be listed is called a folder, not an app.
        <div className="note error" role="alert" data-testid="orphans-apps-not-read">
          {unread.length === 1 && !unread[0].endsWith(".app")
            ? translate("orphans.folderNotRead")
            : translate("orphans.appsNotRead", { count: unread.length })}
          <ul className="orphans-unread-list">
            {unread.map((path) => (
              <li key={path} className="mono" title={path}>
                {path}
              </li>
            ))}
          </ul>
          {translate("orphans.appsNotReadHint")}
        </div>
      ) : (
        <ErrorNote error={error ?? ownFailure} />
      )}
      {result && (
        <RemovalNote
          outcome={removalOutcome(result.trashed.length, reportFailures(result))}
          failuresLabel={result.errors.length > 0 ? translate("orphans.errors", { count: result.errors.length }) : undefined}
          testId="orphans-result"
          done={<div>{translate("orphans.done", { size: formatBytes(result.total_bytes) })}</div>}
        />
      )}

      {/* A reading that failed ends the waiting and leaves no list, not even the one read
          before it: the note above says why. */}
      {!(storeError && !isLoading) && <NotReadNote paths={groups?.notRead} />}
      {storeError && !isLoading ? null : groups === null ? (
        <div className="row muted">
          <Spinner /> {translate("orphans.scanning")}
        </div>
      ) : list.length === 0 ? (
        <p className="muted">{translate("orphans.empty")}</p>
      ) : (
        <>
          <div className="row">
            <button type="button" className="btn small" onClick={() => setSelected(new Set(oldOrphanGroupIds(list)))}>
              {translate("orphans.selectAllOld")}
            </button>
            <button type="button" className="btn small" disabled={selected.size === 0} onClick={() => setSelected(new Set())}>
              {translate("orphans.clear")}
            </button>
          </div>
          <ul className="list orphans-list" aria-label={translate("orphans.title")}>
            {list.map((g) => {
              const kinds = distinctKinds(g);
              const open = expanded === g.bundle_id;
              const hints = [g.recently_used && translate("orphans.recentHint"), g.may_contain_user_data && translate("orphans.userDataHint")]
                .filter(Boolean)
                .join(" ");
              return (
                <li key={g.bundle_id} className="list-row orphan-row" onClick={() => toggle(g.bundle_id)}>
                  <div className="cell-main">
                    <input
                      type="checkbox"
                      checked={selected.has(g.bundle_id)}
                      onChange={() => toggle(g.bundle_id)}
                      onClick={(e) => e.stopPropagation()}
                      aria-label={g.bundle_id}
                    />
                    <ItemIcon spec={{ icon: Package, tint: "brown" }} />
                    <div className="orphan-text">
                      <span className="mono">{g.bundle_id}</span>
                      <span className="muted small">
                        {kinds.map(translateLeftoverKind).join(" · ")} — {translate("orphans.lastUsed", { date: formatDefaultDate(g.last_modified_secs) })}
                      </span>
                      {hints && <span className="warn-text small">{hints}</span>}
                      <button
                        type="button"
                        className="link-btn"
                        onClick={(e) => {
                          e.stopPropagation();
                          setExpanded(open ? null : g.bundle_id);
                        }}
                      >
                        {translate(open ? "explain.hide" : "explain.show")}
                      </button>
                      {open && (
                        <div className="explain" onClick={(e) => e.stopPropagation()}>
                          <dl>
                            {kinds.map((kind) => {
                              const ex = leftoverExplanation(kind, g.bundle_id);
                              return (
                                <div key={kind} className="explain-kind">
                                  <dt>
                                    {translateLeftoverKind(kind)} <SafetyBadge safety={leftoverSafety(kind)} />
                                  </dt>
                                  <dd>
                                    {ex.what} {translate("explain.loses")}:{" "}
                                    {ex.loses.length ? ex.loses.join(" · ") : translate("explain.nothing")}
                                  </dd>
                                </div>
                              );
                            })}
                          </dl>
                        </div>
                      )}
                      {assistantLink && <WhatIsThisButton {...assistantLink} item={orphanGroupItem(g)} />}
                    </div>
                  </div>
                  <div className="row">
                    <SafetyBadge safety={orphanGroupSafety(g)} />
                    <Badge>{translate("orphans.items", { count: g.items.length })}</Badge>
                    <span className="size" data-testid="orphan-size">
                      {formatBytesRead(g.total_bytes, partial(g.items))}
                    </span>
                  </div>
                </li>
              );
            })}
          </ul>
          <div className="action-bar">
            <span>
              {translate("orphans.selected")}: <strong>{chosenSize}</strong>
            </span>
            <span className="spacer" />
            <button type="button" className="btn danger" disabled={busy || selected.size === 0} onClick={() => setConfirmOpen(true)}>
              {busy && <Spinner />}
              {translate("orphans.moveToTrash")}
            </button>
          </div>
        </>
      )}

      <ConfirmDialog
        open={confirmOpen}
        danger
        title={translate("orphans.confirmTitle")}
        body={
          <>
            <p>
              {translate("orphans.confirmBody", {
                count: chosenItems.length,
                size: chosenSize,
              })}
            </p>
            <ul className="confirm-paths">
              {chosenItems.map((i) => (
                <li key={i.path}>
                  <span className="mono small">{i.path}</span> <span className="muted small">{formatBytesRead(i.size_bytes, i.size_unread)}</span>
                </li>
              ))}
            </ul>
          </>
        }
        confirmLabel={translate("orphans.confirmLabel")}
        onConfirm={() => void run()}
        onCancel={() => setConfirmOpen(false)}
      />
    </Card>
  );
}

/** Two failures that are one: the same record, as when the leftovers scan met the same unreadable folder. */
function sameFailure(a: unknown, b: unknown): boolean {
  if (a === null || a === undefined || b === null || b === undefined) return false;
  if (a === b) return true;
  return isEngineError(a) && isEngineError(b) && a.code === b.code && a.message === b.message;
}

/**
 * The applications whose information could not be read, when that is why the scan refused:
 * the one the refusal names and every other one the list of applications marks, in order.
 */
function unreadApps(failure: unknown, apps: readonly InstalledApp[] | null): string[] | null {
  if (!isEngineError(failure) || failure.code !== "not_read") return null;
  const named = failure.params?.path;
  const paths = (apps ?? []).filter((app) => app.bundle_unread && app.path !== named).map((app) => app.path);
  if (named) paths.unshift(named);
  return paths.length > 0 ? paths : null;
}
