// The uninstall page: installed applications with their removal plans, leftovers of
// applications already removed, and update checks of other applications.
import { useCallback, useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import {
  AssistantBar,
  InlineAiCard,
  buildContextPack,
  uninstallAppFor,
  uninstallCanConfirm,
  uninstallPackItems,
  useInlineAssistant,
} from "../../assistant";
import { failedStep } from "../../api";
import { ErrorNote, PageHeader, StatusBadge } from "../../components";
import { translate } from "../../i18n";
import { RESTORED_EVENT, appsStore, orphansStore } from "../../lib";
import { AppsTab, appsListFailure, initialAppsTabState, isPlanFailure, previewApp, type AppsTabState } from "./AppsTab";
import type { InstalledApp } from "../../api/types";
import { OrphansPanel } from "./OrphansPanel";
import { UpdatesPanel } from "./UpdatesPanel";
import { filterApps, headerFreshness, selectedItems, takeStoredTab, uninstallBlocked, type UninstallTab } from "./uninstallPlan";
import "./uninstall.css";

/** The list's failure with what was read: a folder it could not list is already named in its own sentence. */
function appsListNote(error: unknown): unknown {
  const worded = appsListFailure(error);
  return worded === error ? failedStep("appsList", error) : worded;
}

function sessionStore(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

const TABS: { id: UninstallTab; label: string }[] = [
  { id: "apps", label: "uninstall.tabApps" },
  { id: "orphans", label: "uninstall.tabOrphans" },
  { id: "updates", label: "uninstall.tabUpdates" },
];

export function UninstallScreen() {
  const [tab, setTab] = useState<UninstallTab>(() => takeStoredTab(sessionStore()));
  const [appsState, setAppsState] = useState<AppsTabState>(initialAppsTabState);
  const [actionError, setActionError] = useState<unknown>(null);
  const { apps: kept, isLoading, isStale, lastUpdated, error } = useStore(appsStore);
  // The store forgets its failure each time it reads again: the failure stays until a list
  // comes, so the earlier list is not offered again while the next reading is under way.
  const [listFailure, setListFailure] = useState<unknown>(null);
  useEffect(() => {
    setListFailure(null);
  }, [lastUpdated]);
  useEffect(() => {
    if (error) setListFailure(error);
  }, [error]);
  // A list kept from before a reading that failed is no list of what is installed now.
  const apps = listFailure === null ? kept : null;
  const leftovers = useStore(orphansStore);
  const header = headerFreshness({ isLoading, isStale, lastUpdated }, leftovers);

  const update = useCallback((change: Partial<AppsTabState> | ((s: AppsTabState) => Partial<AppsTabState>)) => {
    setAppsState((s) => ({ ...s, ...(typeof change === "function" ? change(s) : change) }));
  }, []);

  // A restore may bring back the chosen application or its leftovers: its plan is read
  // again, and the report of the uninstall that was undone goes.
  const chosen = useRef<InstalledApp | null>(null);
  chosen.current = appsState.app;
  useEffect(() => {
    const onRestored = () => {
      const target = chosen.current;
      update({ result: null });
      if (target) void previewApp(target, update, setActionError);
    };
    window.addEventListener(RESTORED_EVENT, onRestored);
    return () => window.removeEventListener(RESTORED_EVENT, onRestored);
  }, [update]);

  // The assistant names an application; choosing it is the screen's own choice (a dry-run
  // plan), and its Uninstall opens this screen's confirmation, never a run.
  const { app, plan, busy, unticked } = appsState;
  const assistant = useInlineAssistant({
    screen: "uninstall",
    buildPack: (focused) =>
      buildContextPack({
        screen: "uninstall",
        items: uninstallPackItems(filterApps(apps ?? [], appsState.query)),
        selectedIds: app ? [app.path] : [],
        selectedPaths: app ? [app.path] : [],
        selectionBytes: app?.size_bytes ?? 0,
        focused,
      }),
    applySelection: (selection) => {
      const target = uninstallAppFor(apps ?? [], selection);
      if (!target) return { ids: [], paths: [] };
      // The chosen application keeps its plan and what the user unticked in it.
      if (target.path !== app?.path) void previewApp(target, update, setActionError);
      return { ids: [target.path], paths: [target.path] };
    },
    openConfirm: () => {
      const planPath = plan && app ? app.path : null;
      if (!uninstallCanConfirm({ tab, chosenPath: app?.path ?? null, planPath, busy })) return false;
      // The uninstall button's own limits hold for the card too.
      if (plan && uninstallBlocked(plan, selectedItems(plan, unticked, "uninstall"), unticked)) return false;
      update({ mode: "uninstall", confirmOpen: true });
    },
  });

  return (
    <div className="page uninstall-page">
      <PageHeader
        title={translate("uninstall.title")}
        subtitle={translate("uninstall.subtitleTrash")}
        right={<StatusBadge isLoading={header.isLoading} isStale={header.isStale} lastUpdated={header.lastUpdated} error={error} />}
      />
      {/* The apps tab says in the list's place why there is none; elsewhere the note does. */}
      {tab !== "apps" && <ErrorNote error={appsListNote(listFailure)} />}
      {/* The chosen application's refusal belongs to its tab: the leftovers say their own. */}
      {/* A plan that could not be made is said in the details pane, with what to do. */}
      {tab === "apps" && !isPlanFailure(actionError) && <ErrorNote error={actionError} />}
      <div className="segmented uninstall-tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={tab === t.id ? "active" : undefined}
            onClick={() => setTab(t.id)}
          >
            {translate(t.label)}
          </button>
        ))}
      </div>
      {tab === "apps" && <AssistantBar screen="uninstall" assistant={assistant} />}
      {tab === "orphans" && (
        // The cards of the groups' links answer here: a longer explanation, or why nothing was selected.
        <InlineAiCard
          screen="uninstall"
          card={assistant.barCard}
          loading={assistant.loadingIntent !== null}
          error={assistant.barError}
          localMessage={assistant.barLocal}
          onAction={(action, card) => assistant.onCardAction(action, card)}
          onDismiss={assistant.dismiss}
          onRetry={assistant.retry}
          onReviewKey={assistant.reviewKey}
        />
      )}
      {tab === "apps" && (
        <AppsTab
          listFailure={listFailure}
          state={appsState}
          update={update}
          setActionError={setActionError}
          actionError={actionError}
          assistantLink={assistant.linkProps}
        />
      )}
      {tab === "orphans" && <OrphansPanel assistantLink={assistant.linkProps} />}
      {tab === "updates" && <UpdatesPanel />}
    </div>
  );
}
