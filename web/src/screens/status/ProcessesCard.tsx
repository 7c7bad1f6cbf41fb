// The busiest processes with sorting, pinning and quitting one's own.
import { Pin, PinOff } from "lucide-react";
import type { KillOutcome, ProcessRow } from "../../api";
import { Card, LoadFailed, Spinner } from "../../components";
import { translate } from "../../i18n";
import { formatBytes, localizeDecimal } from "../../lib";
import { sortProcesses, type SortKey, type SortState } from "./statusMath";

const COLUMNS: [SortKey, string][] = [
  ["name", "status.procName"],
  ["cpu", "status.procCpu"],
  ["mem", "status.procMem"],
  ["disk", "status.procDisk"],
];

export interface QuitNote {
  name: string;
  outcome: KillOutcome;
}

export interface ProcessesCardProps {
  processes: ProcessRow[] | null;
  /** Why the list is missing, when its call failed: then it is not waited for. */
  error?: unknown;
  sort: SortState;
  pinned: string[];
  note: QuitNote | null;
  onSort: (key: SortKey) => void;
  onTogglePin: (name: string) => void;
  onQuit: (row: ProcessRow) => void;
  /** Reads the processes again now, not at the next tick. */
  onRetry?: () => void;
}

export function ProcessesCard({ processes, error = null, sort, pinned, note, onSort, onTogglePin, onQuit, onRetry }: ProcessesCardProps) {
  return (
    <Card title={translate("status.processes")} className="processes-card">
      <p className="muted small">{translate("status.processesHint")}</p>
      {note && (
        <p className={`quit-note ${note.outcome === "sent" ? "ok" : "warn"}`} role="status">
          {translate(`status.kill.${note.outcome}`, { name: note.name })}
        </p>
      )}
      {processes === null ? (
        error !== null ? (
          <LoadFailed what={translate("status.processesFailed")} error={error}>
            {onRetry && (
              <>
                {" "}
                <button type="button" className="link-btn" onClick={onRetry}>
                  {translate("common.retry")}
                </button>
              </>
            )}
          </LoadFailed>
        ) : (
          <Spinner />
        )
      ) : processes.length === 0 ? (
        // A machine always runs some process: none listed is a list that could not be read.
        <p className="muted" data-testid="processes-unavailable">
          {translate("status.processesUnavailable")}
        </p>
      ) : (
        <table className="proc-table">
          <thead>
            <tr>
              <th />
              {COLUMNS.map(([key, label]) => (
                <th key={key}>
                  <button
                    type="button"
                    className={`sort-col${sort.key === key ? " active" : ""}`}
                    aria-pressed={sort.key === key}
                    onClick={() => onSort(key)}
                  >
                    {translate(label)}
                    {sort.key === key ? (sort.desc ? " ↓" : " ↑") : ""}
                  </button>
                </th>
              ))}
              <th />
            </tr>
          </thead>
          <tbody>
            {sortProcesses(processes, sort, pinned).map((row) => {
              const isPinned = pinned.includes(row.name);
              return (
                <tr key={row.pid} className={isPinned ? "pinned" : undefined} data-pid={row.pid}>
                  <td>
                    <button
                      type="button"
                      className="btn ghost small icon-only pin-btn"
                      aria-label={translate(isPinned ? "status.unpin" : "status.pin", { name: row.name })}
                      title={translate(isPinned ? "status.unpin" : "status.pin", { name: row.name })}
                      onClick={() => onTogglePin(row.name)}
                    >
                      {isPinned ? <PinOff size={13} /> : <Pin size={13} />}
                    </button>
                  </td>
                  <td className="proc-name" title={translate("status.pidTip", { pid: row.pid })}>
                    {row.name}
                  </td>
                  <td className="num">
                    {row.cpu_percent === null ? "—" : `${localizeDecimal(row.cpu_percent.toFixed(1))}%`}
                  </td>
                  <td className="num">{formatBytes(row.mem_bytes)}</td>
                  <td className="num">{row.disk_bytes === 0 ? "—" : formatBytes(row.disk_bytes)}</td>
                  <td className="num">
                    {row.mine ? (
                      <button type="button" className="btn small" onClick={() => onQuit(row)}>
                        {translate("status.quit")}
                      </button>
                    ) : (
                      <span className="muted small" title={translate("status.systemProcTip")}>
                        {translate("status.systemProc")}
                      </span>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </Card>
  );
}
