// The developer-cache section (advanced mode): the tool caches of the cache scan, drawn as
// clean rows; a clean always runs a dry run first, then goes to the Trash after the
// confirmation. Scans and cleans honour the whitelist, and a clean whose whitelist cannot
// be read is refused rather than run without it.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { RefreshCw } from "lucide-react";
import { api, failedStep } from "../../api";
import type { CleanReport } from "../../api/types";
import { Badge, Card, CleanRowItem, ConfirmDialog, ErrorNote, FailureLine, SafetyBadge, Spinner, WhitelistNotRead } from "../../components";
import { useRestored } from "../../hooks/useRestored";
import { translate } from "../../i18n";
import { formatBytes, formatBytesRead, getWhitelistForClean, readWhitelist } from "../../lib";
import { idsToClean, selectedBytes, type CleanRow } from "../../lib/cleanRows";
import { cleanSummary, rowLabelWithBucket } from "../../lib/cleanRowView";
import { cacheCleanOutcome, devCacheRows } from "./devCaches";
import { keepListed } from "./devModel";
import { engineWordsText } from "../../lib/engineWords";

export function CacheSection({ active }: { active: boolean }) {
  const [rows, setRows] = useState<CleanRow[] | null>(null);
  const [open, setOpen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  // Why the whitelist could not be read for the last scan: its rows may hold what it protects.
  const [whitelistError, setWhitelistError] = useState<unknown>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [preview, setPreview] = useState<{ ids: string[]; report: CleanReport } | null>(null);
  // The answer and the rows it was asked for, never their texts: the note is written when shown.
  const [cleaned, setCleaned] = useState<{ report: CleanReport; rows: readonly CleanRow[] } | null>(null);
  const scanning = useRef(false);

  const runScan = useCallback(async () => {
    scanning.current = true;
    setBusy(true);
    setError(null);
    try {
      const read = await readWhitelist();
      const next = devCacheRows(await api.scanCachesWithWhitelist(read.wl));
      setWhitelistError(read.error);
      setRows(next);
      setSelected((current) => keepListed(current, next.map((row) => row.id)));
    } catch (e) {
      // What an earlier scan drew is no longer current: nothing is listed or offered on it.
      setRows(null);
      setSelected(new Set());
      setError(failedStep("toolCachesScan", e));
    } finally {
      scanning.current = false;
      setBusy(false);
    }
  }, []);

  useEffect(() => {
    // A scan that failed is read again when asked, not at once.
    if (active && rows === null && error === null && !scanning.current) void runScan();
  }, [active, rows, error, runScan]);

  // Caches put back by a restore are listed again.
  useRestored(() => {
    setCleaned(null);
    if (rows !== null && !scanning.current) void runScan();
  });

  const list = useMemo(() => rows ?? [], [rows]);
  const chosen = list.filter((row) => selected.has(row.id));
  const total = list.reduce((sum, row) => sum + row.size_bytes, 0);
  const chosenBytes = selectedBytes(list, selected);
  const toggle = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const labelIn = (rows: readonly CleanRow[]) => (id: string) => {
    const row = rows.find((r) => r.id === id);
    return row ? rowLabelWithBucket(row) : id;
  };
  const done = cleaned ? cacheCleanOutcome(cleaned.report, labelIn(cleaned.rows)) : null;

  // The whitelist is read again right before each call: what the user protected since the
  // scan stays protected, and an unreadable list stops the clean.
  const startClean = async () => {
    const ids = idsToClean(list, selected);
    setBusy(true);
    setError(null);
    setCleaned(null);
    try {
      const wl = await getWhitelistForClean();
      setPreview({ ids, report: await api.cleanSelectedWithWhitelist(ids, true, wl) });
    } catch (e) {
      setError(failedStep("toolCachesPreview", e));
    } finally {
      setBusy(false);
    }
  };

  const confirmClean = async () => {
    if (!preview) return;
    const { ids } = preview;
    setPreview(null);
    setBusy(true);
    setError(null);
    try {
      const wl = await getWhitelistForClean();
      const report = await api.cleanSelectedWithWhitelist(ids, false, wl);
      setCleaned({ report, rows: list });
      setSelected(new Set());
      setBusy(false);
      await runScan();
    } catch (e) {
      setError(failedStep("toolCachesClean", e));
      setBusy(false);
    }
  };

  const summary = cleanSummary(preview ? list.filter((row) => preview.ids.includes(row.id)) : []);
  const previewBytes = preview?.report.total_bytes ?? 0;

  return (
    <Card
      // Nothing read yet, or the scan failed: no figure, not 0 B.
      title={translate("devclean.cachesTitle", {
        size: rows === null ? "—" : formatBytesRead(total, list.some((row) => row.unread)),
      })}
      className="dev-caches"
      actions={
        <button
          type="button"
          className="icon-btn"
          aria-label={translate("projects.rescan")}
          title={translate("projects.rescan")}
          disabled={busy}
          onClick={() => void runScan()}
        >
          {busy ? <Spinner /> : <RefreshCw size={14} aria-hidden="true" />}
        </button>
      }
    >
      <ErrorNote error={error} />
      <WhitelistNotRead error={whitelistError} hint={translate("devclean.whitelistNotReadHint")} busy={busy} onRetry={() => void runScan()} />
      {list
        .filter((row) => row.target?.failure)
        .map((row) => (
          <div key={row.id} className="note warn small" role="status" title={engineWordsText(row.target?.error)} data-testid="dev-cache-unread">
            {translate("clean.folderUnread", { path: row.path })}
          </div>
        ))}
      <p className="muted small">{translate("devclean.cachesIntro")}</p>
      {done && (
        <div className={`note ${done.tone} dev-done`} role="status" data-testid="dev-caches-done">
          <span>{translate("devclean.cachesDone", { size: formatBytes(done.freed) })}</span>
          {done.problems.length > 0 && (
            <ul className="dev-problems">
              {done.problems.map((p, i) => (
                <li key={`${p.id}-${i}`}>
                  {p.label}: <FailureLine failure={p.failure} />
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {rows === null ? (
        // A scan that failed ends the waiting: the note above says why.
        error === null && (
          <div className="empty-state">
            <Spinner />
          </div>
        )
      ) : list.length === 0 ? (
        <p className="muted">{translate("devclean.cachesEmpty")}</p>
      ) : (
        <>
          <ul className="list selectable" aria-label={translate("devclean.cachesListLabel")}>
            {list.map((row) => (
              <CleanRowItem
                key={row.id}
                row={row}
                label={rowLabelWithBucket(row)}
                selected={selected.has(row.id)}
                parent={null}
                open={open === row.id}
                onToggle={() => toggle(row.id)}
                onExplain={() => setOpen((current) => (current === row.id ? null : row.id))}
              />
            ))}
          </ul>
          <div className="dev-actions">
            <Badge>{translate("devclean.wtSelected", { size: formatBytesRead(chosenBytes, chosen.some((row) => row.unread)) })}</Badge>
            <button
              type="button"
              className="btn danger"
              disabled={busy || chosen.length === 0}
              onClick={() => void startClean()}
            >
              {translate("devclean.cachesClean")}
            </button>
          </div>
        </>
      )}

      <ConfirmDialog
        open={preview !== null}
        danger
        title={translate("devclean.cachesConfirmTitle")}
        body={
          <>
            <p>
              {translate("devclean.cachesConfirmBody", {
                count: preview?.ids.length ?? 0,
                size: formatBytes(previewBytes),
              })}
            </p>
            <p>
              {translate(summary.allSafe ? "clean.summarySafe" : "clean.summaryMixed", { size: formatBytes(previewBytes) })}{" "}
              {translate("clean.summaryUndo")}
            </p>
            {summary.risky.length > 0 && (
              <div className="note warn small dev-risky">
                <strong>{translate("clean.summaryRiskyTitle", { count: summary.risky.length + summary.moreRisky })}</strong>
                <ul>
                  {summary.risky.map(({ row, loses }) => (
                    <li key={row.id}>
                      <span className="dev-risky-head">
                        <span>{rowLabelWithBucket(row)}</span> <SafetyBadge safety={row.safety} />{" "}
                        <span className="muted small">{formatBytes(row.size_bytes)}</span>
                      </span>
                      <span className="muted small">{loses}</span>
                    </li>
                  ))}
                </ul>
              </div>
            )}
          </>
        }
        confirmLabel={translate("devclean.cachesClean")}
        onConfirm={() => void confirmClean()}
        onCancel={() => setPreview(null)}
      />
    </Card>
  );
}
