// The developer-tool section (advanced mode): what simctl, Homebrew, Docker and git gc could
// free, and one tool's own clean-up, always after its preview and a confirmation.
import { useCallback, useEffect, useRef, useState } from "react";
import { Beer, Container, GitMerge, RefreshCw, Smartphone, Wrench } from "lucide-react";
import { api, failedStep } from "../../api";
import type { DevtoolItem, DevtoolRunResult, DevtoolScan } from "../../api/types";
import { Badge, Card, ConfirmDialog, ErrorNote, ItemIcon, NotReadNote, PathText, Spinner, type IconSpec } from "../../components";
import { translate } from "../../i18n";
import { engineWordsText, failureDetails, formatBytes } from "../../lib";
import { reasonText } from "../../lib/failureReason";
import { LocksLeft } from "./LocksLeft";
import { displayPath, isRunnableTool, previewLines, toolFailure, toolFailureText } from "./devModel";

const TOOL_ICONS: Record<string, IconSpec> = {
  simctl_unavailable: { icon: Smartphone, tint: "blue" },
  brew_cleanup: { icon: Beer, tint: "brown" },
  docker_prune: { icon: Container, tint: "teal" },
  git_gc: { icon: GitMerge, tint: "orange" },
};

export function ToolSection({ extraRoots, active }: { extraRoots: string[]; active: boolean }) {
  const [scan, setScan] = useState<DevtoolScan | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [pending, setPending] = useState<{ item: DevtoolItem; preview: DevtoolRunResult } | null>(null);
  // Kept as what happened, not as text, so the note follows a language switch.
  const [note, setNote] = useState<{ ok: boolean; cmd: string; failed?: DevtoolRunResult; done?: DevtoolRunResult } | null>(null);
  const scanning = useRef(false);
  const roots = useRef(extraRoots);
  roots.current = extraRoots;

  const runScan = useCallback(async () => {
    scanning.current = true;
    setBusy("scan");
    setError(null);
    try {
      setScan(await api.scanDevtools(roots.current));
    } catch (e) {
      // What an earlier scan drew is no longer current: nothing is listed or offered on it.
      setScan(null);
      setError(failedStep("toolsScan", e));
    } finally {
      scanning.current = false;
      setBusy(null);
    }
  }, []);

  useEffect(() => {
    // A scan that failed is read again when asked, not at once.
    if (active && scan === null && error === null && !scanning.current) void runScan();
  }, [active, scan, error, runScan]);

  const cmd = (item: DevtoolItem) => translate(`devclean.toolCmd.${item.kind}`);

  const startPreview = async (item: DevtoolItem) => {
    setBusy(item.id);
    setNote(null);
    try {
      const preview = await api.runDevtool(item.id, true);
      // A preview the tool failed is no preview: nothing to confirm, the failure is shown.
      if (preview.ok) setPending({ item, preview });
      else setNote({ ok: false, cmd: cmd(item), failed: preview });
    } catch (e) {
      setError(failedStep("toolPreview", e));
    } finally {
      setBusy(null);
    }
  };

  const confirmRun = async () => {
    if (!pending) return;
    const { item } = pending;
    setPending(null);
    setBusy(item.id);
    try {
      const result = await api.runDevtool(item.id, false);
      setNote(result.ok ? { ok: true, cmd: cmd(item), done: result } : { ok: false, cmd: cmd(item), failed: result });
      setBusy(null);
      await runScan();
    } catch (e) {
      setError(failedStep("toolRun", e));
      setBusy(null);
    }
  };

  // A preview that failed shows why, not the runner's words.
  const previewText = pending ? previewLines(pending.preview.ok ? pending.preview.output : toolFailureText(pending.preview)) : "";

  return (
    <Card
      className="dev-tools"
      title={translate("devclean.toolsTitle")}
      actions={
        <button
          type="button"
          className="icon-btn"
          aria-label={translate("projects.rescan")}
          title={translate("projects.rescan")}
          disabled={busy !== null}
          onClick={() => void runScan()}
        >
          {busy === "scan" ? <Spinner /> : <RefreshCw size={14} aria-hidden="true" />}
        </button>
      }
    >
      <ErrorNote error={error} />
      <p className="muted small">{translate("devclean.toolsIntro")}</p>
      {note && (
        <p className={`note ${note.ok ? "ok" : "warn"} small`} title={note.failed ? failureDetails(toolFailure(note.failed)) : undefined}>
          {note.ok ? translate("devclean.toolsDone", { cmd: note.cmd }) : translate("devclean.toolsFailed", { cmd: note.cmd, error: note.failed ? toolFailureText(note.failed) : "" })}
        </p>
      )}
      {note?.done && <GcRecords result={note.done} />}
      {note?.failed && <LocksLeft paths={note.failed.locks_left} />}
      {/* A folder not searched may hold a large repository: the list is not all there are. */}
      {scan && <NotReadNote paths={scan.not_read} />}
      {!scan ? (
        // A scan that failed ends the waiting: the note above says why.
        error === null && (
          <div className="empty-state">
            <Spinner />
            <span>{translate("devclean.toolsScanning")}</span>
          </div>
        )
      ) : (
        <ul className="list" aria-label={translate("devclean.toolsTitle")}>
          {scan.items.map((item) => {
            const runnable = isRunnableTool(item);
            const size =
              item.kind === "git_gc"
                ? formatBytes(item.size_bytes)
                : item.available && (item.reclaim_bytes ?? 0) > 0
                  ? item.kind === "docker_prune"
                    ? translate("devclean.toolsUpTo", { size: formatBytes(item.reclaim_bytes) })
                    : formatBytes(item.reclaim_bytes)
                  : "—";
            return (
              <li key={item.id} className={`list-row has-badge has-size${runnable ? "" : " disabled"}`} data-id={item.id}>
                <span className="cell-main">
                  <ItemIcon spec={TOOL_ICONS[item.kind] ?? { icon: Wrench, tint: "gray" }} />
                  <span className="dev-artifact-text">
                    <span className="dev-artifact-name">{translate(`devclean.tool.${item.kind}`)}</span>
                    <span className="muted small">{translate(`devclean.toolDesc.${item.kind}`, { path: item.path ?? "" })}</span>
                    {item.kind === "git_gc" && item.path && (
                      <span className="small">
                        <PathText path={displayPath(item.path)} /> ·{" "}
                        {translate("devclean.gitSize", { size: formatBytes(item.size_bytes) })}
                      </span>
                    )}
                    {item.failure && (
                      <span className="small dev-tool-failed" title={engineWordsText(item.error)} data-testid="tool-scan-failed">
                        {translate("devclean.toolsScanFailed", { reason: reasonText(item.failure.kind, item.failure.tool) })}
                      </span>
                    )}
                    {item.detail.length > 0 && (
                      <span className="muted small">
                        {item.detail.slice(0, 3).join(" · ")}
                        {item.detail.length > 3 ? " …" : ""}
                      </span>
                    )}
                  </span>
                </span>
                <span>
                  {!item.available && item.failure ? (
                    <Badge tone="warn">{translate("devclean.toolsFailedBadge")}</Badge>
                  ) : !item.available ? (
                    <span className="muted small">{translate("devclean.toolsNotInstalled")}</span>
                  ) : runnable ? (
                    <button
                      type="button"
                      className="btn small"
                      disabled={busy !== null}
                      onClick={() => void startPreview(item)}
                    >
                      {busy === item.id ? <Spinner /> : translate("devclean.toolsRun")}
                    </button>
                  ) : (
                    <Badge tone="ok">{translate("devclean.toolsNothing")}</Badge>
                  )}
                </span>
                <span className="cell-size">{size}</span>
                <span />
              </li>
            );
          })}
        </ul>
      )}
      <ConfirmDialog
        open={pending !== null}
        danger
        title={pending ? translate("devclean.toolsConfirmTitle", { cmd: cmd(pending.item) }) : ""}
        body={
          <>
            <p>{translate("devclean.toolsConfirmBody")}</p>
            {previewText !== "" && (
              <>
                <p className="small">{translate("devclean.toolsConfirmPreview")}</p>
                <pre className="mono dev-preview">{previewText}</pre>
              </>
            )}
          </>
        }
        confirmLabel={translate("devclean.toolsConfirmOk")}
        onConfirm={() => void confirmRun()}
        onCancel={() => setPending(null)}
      />
    </Card>
  );
}

/** The worktree records git gc pruned and those it was kept from, named as the prune names them. */
function GcRecords({ result }: { result: DevtoolRunResult }) {
  const stale = result.stale ?? [];
  const kept = result.not_examined ?? [];
  if (stale.length === 0 && kept.length === 0) return null;
  return (
    <div className="note info small" role="status" data-testid="gc-records">
      {stale.length > 0 && <span>{translate("devclean.wtPruneDone", { count: stale.length })} {stale.join(", ")}</span>}
      {kept.length > 0 && (
        <>
          <span>{translate("devclean.wtPruneKept", { count: kept.length })}</span>
          <ul className="dev-errors">
            {kept.map((k) => (
              <li key={k.name} title={engineWordsText(k.reason)}>
                {k.name} — {reasonText(k.reason_kind)}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}
