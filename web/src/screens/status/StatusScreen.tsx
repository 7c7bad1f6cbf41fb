// The live view of the machine: tiles with one-minute charts, a health score, the memory
// split, the busiest processes (sort, pin, quit one's own) and the mounted volumes.
import { useEffect, useState } from "react";
import { api, type ProcessRow, type SystemStatus } from "../../api";
import { Card, ConfirmDialog, LoadFailed, PageHeader, Spinner } from "../../components";
import { useStore } from "../../hooks";
import { translate } from "../../i18n";
import { formatUptime } from "../../lib";
import { useSettings } from "../../settings/settings";
import { MemoryBreakdownCard } from "./MemoryBreakdownCard";
import { ProcessesCard, type QuitNote } from "./ProcessesCard";
import { StatusTiles } from "./StatusTiles";
import { nextSort, nothingRead, PINNED_KEY, readPinned, togglePinned, unreadReadings, type SortState, type UnreadFigure } from "./statusMath";
import { systemStatusStore } from "./statusStore";
import { useStatusPolling } from "./useStatusPolling";
import { VolumesCard } from "./VolumesCard";
import "./status.css";

function loadPinned(): string[] {
  try {
    return readPinned(localStorage.getItem(PINNED_KEY));
  } catch {
    return [];
  }
}

// The system, its host name and its uptime; a name not read is said to be unavailable, and
// an uptime not read is left to the load tile, which says so.
function subtitle(status: SystemStatus, unread: Set<UnreadFigure>): string {
  const unavailable = translate("status.unavailable");
  const os = unread.has("osName")
    ? `${translate("status.os")}: ${unavailable}`
    : `${status.os_name ?? "macOS"} ${status.os_version ?? ""}`.trim();
  const host = unread.has("hostName") ? `${translate("status.hostname")}: ${unavailable}` : (status.host_name ?? "");
  if (unread.has("uptime")) return `${os} · ${host}`;
  return translate("status.subtitleLive", { os, host, uptime: formatUptime(status.uptime_secs) });
}

export function StatusScreen({ active }: { active: boolean }) {
  const { settings } = useSettings();
  const refreshSecs = settings.statusRefreshSecs;
  const { data: kept, error, lastUpdated } = useStore(systemStatusStore);
  const { extras, extrasError, counters, countersError, history, refreshExtras, refreshCounters } = useStatusPolling(active, refreshSecs);
  // The store clears its failure each time it asks again: the last failure stays said until
  // a snapshot comes, rather than a note that comes and goes with the ticks.
  const [failed, setFailed] = useState<unknown>(null);
  useEffect(() => {
    setFailed(null);
  }, [lastUpdated]);
  useEffect(() => {
    if (error) setFailed(error);
  }, [error]);
  // The store keeps the last snapshot it read; once reading it again failed, none of its
  // figures stands for now: every reading of it shows as not made.
  const status = kept && failed ? nothingRead() : kept;
  const [sort, setSort] = useState<SortState>({ key: "cpu", desc: true });
  const [pinned, setPinned] = useState<string[]>(loadPinned);
  const [confirming, setConfirming] = useState<ProcessRow | null>(null);
  const [note, setNote] = useState<QuitNote | null>(null);

  const togglePin = (name: string) => {
    const next = togglePinned(pinned, name);
    setPinned(next);
    try {
      localStorage.setItem(PINNED_KEY, JSON.stringify(next));
    } catch {
      // A full or refused storage keeps the pins for this visit only.
    }
  };

  const quit = async (row: ProcessRow) => {
    setConfirming(null);
    const outcome = await api.killProcess(row.pid, row.name).catch(() => "failed" as const);
    setNote({ name: row.name, outcome });
    await refreshExtras();
  };

  if (!status) {
    return (
      <div className="page status-page">
        <PageHeader title={translate("status.title")} />
        {/* A failed first reading ends the waiting; the next tick tries again. */}
        {error || failed ? (
          <LoadFailed what={translate("status.loadFailed")} error={error || failed}>
            {" "}
            <button type="button" className="link-btn" onClick={() => void systemStatusStore.getState().load(true)}>
              {translate("common.retry")}
            </button>
          </LoadFailed>
        ) : (
          <Spinner />
        )}
      </div>
    );
  }

  const unread = unreadReadings(status, extras, counters);
  return (
    <div className="page status-page">
      <PageHeader
        title={translate("status.title")}
        subtitle={subtitle(status, unread)}
        right={<span className="muted small">{translate("status.refreshEvery", { secs: refreshSecs })}</span>}
      />
      {failed !== null && (
        <LoadFailed what={translate("status.loadFailed")} error={failed}>
          {" "}
          <button type="button" className="link-btn" onClick={() => void systemStatusStore.getState().load(true)}>
            {translate("common.retry")}
          </button>
        </LoadFailed>
      )}
      {countersError !== null && countersError !== undefined && (
        <LoadFailed what={translate("status.countersFailed")} error={countersError}>
          {" "}
          <button type="button" className="link-btn" onClick={() => void refreshCounters()}>
            {translate("common.retry")}
          </button>
        </LoadFailed>
      )}
      <StatusTiles status={status} extras={extras} counters={counters} history={history} unread={unread} />
      {status.memory ? (
        <MemoryBreakdownCard memory={status.memory} />
      ) : (
        // No breakdown: the card is left out, unless the back end names it as a reading it
        // could not make; then it says so.
        status.unread.includes("breakdown") && (
          <Card title={translate("memory.title")} className="memory-card">
            <p className="muted">{translate("status.unavailable")}</p>
          </Card>
        )
      )}
      <ProcessesCard
        processes={extras ? extras.processes : null}
        error={extrasError}
        sort={sort}
        pinned={pinned}
        note={note}
        onSort={(key) => setSort((s) => nextSort(s, key))}
        onTogglePin={togglePin}
        onQuit={setConfirming}
        onRetry={() => void refreshExtras()}
      />
      <VolumesCard disks={status.disks} />
      <ConfirmDialog
        open={confirming !== null}
        danger
        title={translate("status.quitTitle", { name: confirming?.name ?? "" })}
        body={translate("status.quitBody")}
        confirmLabel={translate("status.quit")}
        onConfirm={() => confirming && void quit(confirming)}
        onCancel={() => setConfirming(null)}
      />
    </div>
  );
}
