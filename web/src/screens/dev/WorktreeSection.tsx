// The git-worktree section of the developer screen: linked worktrees per repository, their
// removal after a dry run and a confirmation, and git's prune of records whose folder is gone.
import { useCallback, useEffect, useRef, useState } from "react";
import { GitBranch, GitFork, RefreshCw } from "lucide-react";
import { api, failedStep } from "../../api";
import type {
  PlaceNotRead,
  PrunedRepo,
  PruneWorktreesReport,
  RecordNotExamined,
  RemoveWorktreesReport,
  WorktreeInfo,
  WorktreeRepo,
  WorktreeScan,
} from "../../api/types";
import { Badge, Card, ConfirmDialog, ErrorNote, FailureList, FailureRun, ItemIcon, PathText, Spinner } from "../../components";
import { useRestored } from "../../hooks/useRestored";
import { translate } from "../../i18n";
import { engineWordsText, failureDetails, formatBytes, reportFailures } from "../../lib";
import { isReasonKind, reasonText } from "../../lib/failureReason";
import { LocksLeft } from "./LocksLeft";
import {
  daysSince,
  displayPath,
  isCleanAndMerged,
  isLeftOut,
  isPrunedByPrune,
  isSelectableWorktree,
  keepListed,
  leftOutText,
  moveOutcome,
  repoTotal,
  statusNotReadText,
  unreadableFailure,
  unreadableText,
  withoutWorktrees,
  worktreesCount,
  worktreesTotal,
  type ReadTotal,
} from "./devModel";

/**
 * The places the search could not read, each once: worded from their kind in the language
 * shown (the system's words on hover); from an engine that gives only its own sentences,
 * those, each once.
 */
function placesNotRead(scan: WorktreeScan): { key: string; text: string; title?: string }[] {
  const places: PlaceNotRead[] = scan.not_read_places ?? [];
  if (places.length > 0) {
    const seen = new Set<string>();
    return places
      .filter((p) => !seen.has(p.path) && seen.add(p.path))
      .map((p) => ({
        key: p.path,
        text: translate("devclean.wtNotReadPlace", {
          path: p.path,
          reason: reasonText(isReasonKind(p.reason_kind) ? p.reason_kind : "other"),
        }),
        title: p.detail ? translate("outcome.reason.details", { detail: p.detail }) : undefined,
      }));
  }
  return [...new Set(scan.not_read ?? [])].map((text) => ({ key: text, text: engineWordsText(text) ?? text }));
}

/** A size over parts of which some were not read: "—" with none read, "at least" with some. */
function totalText(total: ReadTotal): string {
  if (total.bytes === null) return "—";
  const size = formatBytes(total.bytes);
  return total.partial ? translate("devclean.atLeast", { size }) : size;
}

export interface WorktreeSectionProps {
  extraRoots: string[];
  advanced: boolean;
  active: boolean;
  onRemoved?: () => void;
}

interface PendingPrune {
  gitDirs: string[];
  stale: number;
}

export function WorktreeSection({ extraRoots, advanced, active, onRemoved }: WorktreeSectionProps) {
  const [scan, setScan] = useState<WorktreeScan | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [preview, setPreview] = useState<RemoveWorktreesReport | null>(null);
  const [ack, setAck] = useState(false);
  const [done, setDone] = useState<RemoveWorktreesReport | null>(null);
  const [prune, setPrune] = useState<PendingPrune | null>(null);
  // Kept as its key and count, so the message follows a language switch.
  const [pruneMessage, setPruneMessage] = useState<{ key: string; count?: number } | null>(null);
  // The repositories git's prune did not run in (or was refused for), as the engine gave them.
  const [pruneLocks, setPruneLocks] = useState<string[]>([]);
  const [pruneFailed, setPruneFailed] = useState<Pick<PruneWorktreesReport, "errors" | "error_reasons" | "rejected"> | null>(null);
  // The records git was kept from pruning, each with its repository and why.
  const [pruneKept, setPruneKept] = useState<KeptRecord[]>([]);
  const scanning = useRef(false);
  const roots = useRef(extraRoots);
  roots.current = extraRoots;

  const all = (scan?.repos ?? []).flatMap((repo) => repo.worktrees);
  const dirtyPaths = new Set(all.filter((w) => w.dirty).map((w) => w.path));

  const runScan = useCallback(async () => {
    scanning.current = true;
    setBusy(true);
    setError(null);
    try {
      const result = await api.scanWorktrees(roots.current);
      setScan(result);
      setSelected((current) => keepListed(current, result.repos.flatMap((r) => r.worktrees.map((w) => w.path))));
    } catch (e) {
      // What an earlier scan drew is no longer current: nothing is listed or offered on it.
      setScan(null);
      setSelected(new Set());
      setError(failedStep("worktreesScan", e));
    } finally {
      scanning.current = false;
      setBusy(false);
    }
  }, []);

  useEffect(() => {
    // A scan that failed is read again when asked, not at once.
    if (active && scan === null && error === null && !scanning.current) void runScan();
  }, [active, scan, error, runScan]);

  // A worktree put back by a restore is listed again.
  useRestored(() => {
    setDone(null);
    if (scan !== null && !scanning.current) void runScan();
  });

  // Outside advanced mode a dirty worktree is never part of the selection.
  useEffect(() => {
    if (advanced) return;
    setSelected((current) => {
      const kept = new Set([...current].filter((path) => !dirtyPaths.has(path)));
      return kept.size === current.size ? current : kept;
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [advanced, scan]);

  const chosen = all.filter((w) => selected.has(w.path));
  const selectedBytes = chosen.reduce((sum, w) => sum + w.size_bytes, 0);
  const someDirty = chosen.some((w) => w.dirty);
  // A gone worktree whose record the prune passes by (locked) is no record it would clean.
  const prunableOf = (r: WorktreeRepo) => r.worktrees.filter(isPrunedByPrune).length;
  const prunable = (scan?.repos ?? []).filter((r) => prunableOf(r) > 0);
  const prunableTotal = prunable.reduce((sum, r) => sum + prunableOf(r), 0);
  const previewDirty = preview ? preview.trashed.filter((path) => dirtyPaths.has(path)).length : 0;

  const toggle = (w: WorktreeInfo) => {
    if (!isSelectableWorktree(w, advanced)) return;
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(w.path)) next.delete(w.path);
      else next.add(w.path);
      return next;
    });
  };

  const startRemove = async () => {
    setBusy(true);
    setError(null);
    setAck(false);
    try {
      setPreview(await api.removeWorktrees(chosen.map((w) => w.path), advanced && someDirty, true));
    } catch (e) {
      setError(failedStep("worktreesPreview", e));
    } finally {
      setBusy(false);
    }
  };

  const confirmRemove = async () => {
    if (!preview) return;
    const paths = preview.trashed;
    setPreview(null);
    setBusy(true);
    try {
      const report = await api.removeWorktrees(paths, advanced && ack && someDirty, false);
      setDone(report);
      setPruneKept(recordsKept(report.pruned_records ?? []));
      setSelected(new Set());
      // What went is no longer there to pick, whatever the rescan waits on.
      setScan((current) => (current ? withoutWorktrees(current, report.trashed) : current));
      onRemoved?.();
      await runScan();
    } catch (e) {
      setError(failedStep("worktreesRemove", e));
      setBusy(false);
    }
  };

  const notePruneFailures = (report: PruneWorktreesReport) => {
    setPruneFailed(
      report.errors.length > 0 ? { errors: report.errors, error_reasons: report.error_reasons, rejected: report.rejected } : null,
    );
    setPruneKept(recordsKept(report.repos));
    setPruneLocks(report.locks_left ?? []);
  };

  const startPrune = async () => {
    setBusy(true);
    setPruneMessage(null);
    setPruneFailed(null);
    setPruneLocks([]);
    try {
      const report = await api.pruneWorktrees(prunable.map((r) => r.git_dir), true);
      notePruneFailures(report);
      const stale = report.repos.reduce((sum, r) => sum + r.stale.length, 0);
      if (stale === 0) setPruneMessage(report.errors.length > 0 ? null : { key: "devclean.wtPruneNone" });
      else setPrune({ gitDirs: report.repos.filter((r) => r.stale.length > 0).map((r) => r.git_dir), stale });
    } catch (e) {
      setError(failedStep("worktreesPrunePreview", e));
    } finally {
      setBusy(false);
    }
  };

  const confirmPrune = async () => {
    if (!prune) return;
    const { gitDirs } = prune;
    setPrune(null);
    setBusy(true);
    try {
      const report = await api.pruneWorktrees(gitDirs, false);
      notePruneFailures(report);
      setPruneMessage({ key: "devclean.wtPruneDone", count: report.repos.reduce((s, r) => s + r.stale.length, 0) });
      await runScan();
    } catch (e) {
      setError(failedStep("worktreesPrune", e));
      setBusy(false);
    }
  };

  const outcome = done ? moveOutcome(done) : null;
  const hasWorktrees = all.length > 0;
  const now = Date.now();

  const notRead = scan ? placesNotRead(scan) : [];
  return (
    <Card
      className="dev-worktrees"
      title={
        scan
          ? translate("devclean.wtTitle", { count: worktreesCount(scan), size: totalText(worktreesTotal(scan)) })
          : translate("devclean.wtScanning")
      }
      actions={
        <>
          {hasWorktrees && (
            <>
              <button
                type="button"
                className="btn small"
                disabled={!all.some(isCleanAndMerged)}
                onClick={() => setSelected(new Set(all.filter(isCleanAndMerged).map((w) => w.path)))}
              >
                {translate("devclean.wtSelectSafe")}
              </button>
              <button type="button" className="btn small" disabled={selected.size === 0} onClick={() => setSelected(new Set())}>
                {translate("devclean.wtSelectNone")}
              </button>
            </>
          )}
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
        </>
      }
    >
      <ErrorNote error={error} />
      <p className="muted small">{translate("devclean.wtIntro")}</p>
      {done && outcome && (
        <div className={`note ${outcome.tone} small`} role="status">
          <span>
            {outcome.moved > 0
              ? translate("devclean.wtDone", {
                  count: outcome.moved,
                  size: formatBytes(outcome.bytes),
                  repos: done.pruned_repos.length,
                })
              : translate("outcome.nothingMoved")}
          </span>
          {outcome.failures.length > 0 && <FailureRun failures={outcome.failures} className="dev-errors" />}
        </div>
      )}
      {pruneMessage && <p className="note info small">{translate(pruneMessage.key, { count: pruneMessage.count })}</p>}
      {pruneKept.length > 0 && (
        <div className="note warn small" role="status" data-testid="wt-prune-kept">
          <span>{translate("devclean.wtPruneKept", { count: pruneKept.length })}</span>
          <ul className="dev-errors">
            {pruneKept.map((k) => (
              <li key={`${k.repo}/${k.name}`} title={engineWordsText(k.reason)}>
                {k.repo}: {k.name} — {reasonText(k.reason_kind)}
              </li>
            ))}
          </ul>
        </div>
      )}
      <LocksLeft paths={[...(done?.locks_left ?? []), ...pruneLocks]} />
      {pruneFailed && (
        <div className="note warn small" role="status">
          <span>{translate("devclean.wtPruneFailed", { count: pruneFailed.errors.length })}</span>
          <FailureRun failures={reportFailures(pruneFailed)} className="dev-errors" />
        </div>
      )}
      {scan && scan.git_available && notRead.length > 0 && (
        // Places the search could not read: a repository there may be missing below.
        <div className="note warn small" role="status" data-testid="wt-not-read">
          <span>{translate("devclean.wtNotRead", { count: notRead.length })}</span>
          <ul className="dev-errors">
            {notRead.map((place) => (
              <li key={place.key} title={place.title}>
                {place.text}
              </li>
            ))}
          </ul>
        </div>
      )}
      {!scan ? (
        // A scan that failed ends the waiting: the note above says why.
        error === null && (
          <div className="empty-state">
            <Spinner />
            <span>{translate("devclean.wtScanningHint")}</span>
          </div>
        )
      ) : !scan.git_available && scan.git_failure ? (
        <p className="note warn" title={engineWordsText(scan.git_error)} data-testid="wt-git-unknown">
          {translate("devclean.wtGitUnknown", { reason: reasonText(scan.git_failure.kind, scan.git_failure.tool) })}
        </p>
      ) : !scan.git_available ? (
        <p className="note warn">{translate("devclean.wtNoGit")}</p>
      ) : scan.repos.length === 0 ? (
        // With places not read, the note above says why none is listed: none found is not known.
        notRead.length === 0 && (
        <div className="empty-state">
          <GitFork aria-hidden="true" />
          <strong>{translate("devclean.wtEmpty")}</strong>
          <span>{translate("devclean.wtEmptyBody")}</span>
        </div>
        )
      ) : (
        <>
          {scan.git_stopped != null && (
            <p className="note warn small" role="status" title={engineWordsText(scan.git_stopped)} data-testid="wt-git-stopped">
              {translate("devclean.wtGitStopped", {
                reason: reasonText(scan.git_stopped_reason?.kind ?? "timed_out", scan.git_stopped_reason?.tool ?? "git"),
                count: scan.not_examined_count ?? scan.repos.filter((r) => r.not_examined).length,
              })}
            </p>
          )}
          {scan.repos.map((repo) => (
            <RepoBlock
              key={repo.git_dir}
              repo={repo}
              selected={selected}
              advanced={advanced}
              now={now}
              onToggle={toggle}
            />
          ))}
          <div className="dev-actions">
            <Badge>{translate("devclean.wtSelected", { size: formatBytes(selectedBytes) })}</Badge>
            {prunableTotal > 0 && (
              <button type="button" className="btn" disabled={busy} onClick={() => void startPrune()}>
                {translate("devclean.wtPrune", { count: prunableTotal })}
              </button>
            )}
            <button
              type="button"
              className="btn danger"
              disabled={busy || chosen.length === 0}
              onClick={() => void startRemove()}
            >
              {translate("devclean.wtRemove")}
            </button>
          </div>
        </>
      )}

      <ConfirmDialog
        open={preview !== null}
        danger
        title={translate("devclean.wtConfirmTitle")}
        body={
          preview && (
            <>
              <p>
                {translate("devclean.wtConfirmBody", {
                  count: preview.trashed.length,
                  size: formatBytes(preview.total_bytes),
                })}
              </p>
              {preview.errors.length > 0 && (
                <div className="note warn small">
                  <strong>{translate("devclean.wtConfirmRejected")}</strong>
                  <FailureList failures={reportFailures(preview)} className="dev-rejected" />
                </div>
              )}
              {previewDirty > 0 && (
                <>
                  <p className="note warn small">{translate("devclean.wtConfirmDirty", { count: previewDirty })}</p>
                  <label className="dev-ack">
                    <input type="checkbox" checked={ack} onChange={(event) => setAck(event.target.checked)} />
                    {translate("devclean.wtConfirmDirtyAck")}
                  </label>
                </>
              )}
            </>
          )
        }
        confirmLabel={translate("devclean.wtRemove")}
        confirmDisabled={!preview || preview.trashed.length === 0 || (previewDirty > 0 && !ack)}
        onConfirm={() => void confirmRemove()}
        onCancel={() => setPreview(null)}
      />
      <ConfirmDialog
        open={prune !== null}
        title={translate("devclean.wtPruneTitle")}
        body={translate("devclean.wtPruneBody")}
        confirmLabel={translate("devclean.wtPrune", { count: prune?.stale ?? 0 })}
        onConfirm={() => void confirmPrune()}
        onCancel={() => setPrune(null)}
      />
    </Card>
  );
}

function RepoBlock({
  repo,
  selected,
  advanced,
  now,
  onToggle,
}: {
  repo: WorktreeRepo;
  selected: Set<string>;
  advanced: boolean;
  now: number;
  onToggle: (w: WorktreeInfo) => void;
}) {
  const defaultBranch = repo.default_branch ?? "main";
  return (
    <div className="dev-repo">
      <div className="dev-repo-head">
        <strong>{repo.name}</strong>
        {repo.main_path && (
          <span className="muted small">{translate("devclean.wtMain", { path: displayPath(repo.main_path) })}</span>
        )}
        {/* A repository git did not read has no measured size: "—", not 0 B; one read in part, a floor. */}
        <span className="cell-size">{totalText(repoTotal(repo))}</span>
      </div>
      {repo.not_examined ? (
        // The note above says why, once for them all.
        <p className="muted small" title={engineWordsText(repo.unreadable)}>
          {translate("devclean.wtNotExamined")}
        </p>
      ) : repo.unreadable != null && (
        <p className="note warn small" role="status" title={failureDetails(unreadableFailure(repo))}>
          {translate("devclean.wtUnreadable", { reason: unreadableText(repo) })}
        </p>
      )}
      {(repo.records_not_examined ?? []).length > 0 && (
        // Records a prune would keep: what they name is not known to be gone.
        <div className="note warn small" role="status" data-testid="wt-records-kept">
          <span>{translate("devclean.wtRecordsKept", { count: repo.records_not_examined!.length })}</span>
          <ul className="dev-errors">
            {repo.records_not_examined!.map((k) => (
              <li key={k.name} title={engineWordsText(k.reason)}>
                {k.name} — {reasonText(k.reason_kind)}
              </li>
            ))}
          </ul>
        </div>
      )}
      <ul className="list selectable" aria-label={translate("devclean.wtListLabel", { repo: repo.name })}>
        {repo.worktrees.map((w) => {
          const selectable = isSelectableWorktree(w, advanced);
          const leftOut = isLeftOut(w);
          const needsAdvanced = !advanced && w.dirty && w.exists && !w.locked && !w.prunable && !leftOut;
          return (
            <li
              key={w.path}
              className={`list-row has-size${selected.has(w.path) ? " selected" : ""}${selectable ? "" : " disabled"}`}
              title={leftOut ? leftOutText(w) : needsAdvanced ? translate("devclean.wtNeedsAdvanced") : undefined}
              data-path={w.path}
              onClick={() => onToggle(w)}
            >
              <span className="cell-main">
                <input
                  type="checkbox"
                  checked={selected.has(w.path)}
                  disabled={!selectable}
                  aria-label={w.branch ?? w.path}
                  onChange={() => onToggle(w)}
                  onClick={(event) => event.stopPropagation()}
                />
                <ItemIcon spec={{ icon: GitBranch, tint: w.dirty ? "orange" : w.prunable ? "gray" : "blue" }} />
                <span className="dev-artifact-text">
                  <span className="dev-artifact-name">{w.branch ?? translate("devclean.wtDetached")}</span>
                  <PathText path={displayPath(w.path)} className="small" />
                  {/* Why it was left out, under its path: in the badge it took the path's room. */}
                  {leftOut && (
                    <span className="muted small" data-testid="wt-left-out">
                      {leftOutText(w)}
                    </span>
                  )}
                  {/* Gone, yet the prune leaves its record: said, so the gone badge promises nothing. */}
                  {!leftOut && w.prunable && w.prune_passes_by != null && (
                    <span className="muted small" title={engineWordsText(w.prune_passes_by)} data-testid="wt-prune-passes-by">
                      {translate(w.locked ? "devclean.wtPrunePassesLocked" : "devclean.wtPrunePassesBy")}
                    </span>
                  )}
                  {w.last_commit_secs != null && (
                    <span className="muted small">
                      {daysSince(w.last_commit_secs, now) === 0
                        ? translate("devclean.wtLastCommitToday")
                        : translate("devclean.wtLastCommit", { days: daysSince(w.last_commit_secs, now) })}
                    </span>
                  )}
                </span>
                <span className="dev-badges">
                  <WorktreeBadges w={w} defaultBranch={defaultBranch} />
                </span>
              </span>
              {/* A size over a folder read in part is a floor, never the whole. */}
              <span
                className="cell-size"
                title={w.size_not_read != null ? translate("devclean.wtSizeNotReadTip", { detail: engineWordsText(w.size_not_read) }) : undefined}
              >
                {!w.exists || leftOut ? "—" : totalText({ bytes: w.size_bytes, partial: w.size_not_read != null })}
              </span>
              <span />
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function WorktreeBadges({ w, defaultBranch }: { w: WorktreeInfo; defaultBranch: string }) {
  if (isLeftOut(w)) return <Badge tone="warn">{translate("devclean.wtLeftOutBadge")}</Badge>;
  return (
    <>
      {w.prunable ? (
        <Badge title={translate("devclean.wtGoneTip")}>{translate("devclean.wtGone")}</Badge>
      ) : w.no_commits ? (
        <Badge tone="warn">{translate("devclean.wtNoCommits")}</Badge>
      ) : w.merged === true ? (
        <Badge tone="ok" title={translate("devclean.wtMergedTip", { branch: defaultBranch })}>
          {translate("devclean.wtMerged")}
        </Badge>
      ) : w.merged === false ? (
        <Badge tone="info" title={translate("devclean.wtNotMergedTip")}>
          {translate("devclean.wtNotMerged")}
        </Badge>
      ) : (
        <span className="muted">—</span>
      )}
      {w.head_not_read != null && (
        <Badge tone="warn" title={translate("devclean.wtHeadNotReadTip", { detail: engineWordsText(w.head_not_read) })}>
          {translate("devclean.wtHeadNotRead")}
        </Badge>
      )}
      {w.locked && <Badge title={translate("devclean.wtLockedTip")}>{translate("devclean.wtLocked")}</Badge>}
      {w.exists && w.dirty && w.status_not_read != null ? (
        <Badge tone="warn" title={statusNotReadText(w)}>
          {translate("devclean.wtStatusNotRead")}
        </Badge>
      ) : w.exists && w.dirty && (
        <Badge tone="warn" title={translate("devclean.wtDirtyTip")}>
          {w.changed_files > 0
            ? translate("devclean.wtDirty", { count: w.changed_files })
            : translate("devclean.wtDirtyUnknown")}
        </Badge>
      )}
      {w.has_env_files && (
        <Badge tone="warn" title={translate("devclean.wtEnvTip")}>
          {translate("devclean.wtEnv")}
        </Badge>
      )}
    </>
  );
}

interface KeptRecord extends RecordNotExamined {
  repo: string;
}

function recordsKept(repos: readonly PrunedRepo[]): KeptRecord[] {
  return repos.flatMap((r) => (r.not_examined ?? []).map((k) => ({ ...k, repo: r.name })));
}
