// The uninstall page: installed applications with their removal plans, leftovers of
// applications already removed, and update checks of other applications.
import { useCallback, useState } from "react";
import { useStore } from "zustand";
import { ErrorNote, PageHeader, StatusBadge } from "../../components";
import { translate } from "../../i18n";
import { appsStore } from "../../lib";
import { AppsTab, initialAppsTabState, type AppsTabState } from "./AppsTab";
import { OrphansPanel } from "./OrphansPanel";
import { UpdatesPanel } from "./UpdatesPanel";
import { takeStoredTab, type UninstallTab } from "./uninstallPlan";
import "./uninstall.css";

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
  const { isLoading, isStale, lastUpdated, error } = useStore(appsStore);

  const update = useCallback((change: Partial<AppsTabState> | ((s: AppsTabState) => Partial<AppsTabState>)) => {
    setAppsState((s) => ({ ...s, ...(typeof change === "function" ? change(s) : change) }));
  }, []);

  return (
    <div className="page uninstall-page">
      <PageHeader
        title={translate("uninstall.title")}
        subtitle={translate("uninstall.subtitleTrash")}
        right={<StatusBadge isLoading={isLoading} isStale={isStale} lastUpdated={lastUpdated} error={error} />}
      />
      <ErrorNote error={error} />
      <ErrorNote error={actionError} />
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
      {tab === "apps" && <AppsTab state={appsState} update={update} setActionError={setActionError} />}
      {tab === "orphans" && <OrphansPanel />}
      {tab === "updates" && <UpdatesPanel />}
    </div>
  );
}
