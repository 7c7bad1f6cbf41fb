// The developer screen: old build folders of the user's projects under the default code
// folders and the ones added here, then the git worktrees and, in advanced mode, the
// developer tools' caches and their own clean-ups.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { FolderSearch, Plus, RefreshCw, X } from "lucide-react";
import { api, failedStep } from "../../api";
import type { ProjectScan, TrashProjectsReport } from "../../api/types";
import {
  Badge,
  Card,
  ConfirmDialog,
  ErrorNote,
  FailureRun,
  ItemIcon,
  LoadFailed,
  NotReadNote,
  PageHeader,
  PathText,
  Spinner,
  Toggle,
} from "../../components";
import { translate } from "../../i18n";
import { useRestored } from "../../hooks/useRestored";
import { formatBytes, formatBytesRead } from "../../lib";
import type { ScreenId } from "../../shell/navigation";
import {
  addRoot,
  artifactIcon,
  daysSince,
  displayPath,
  keepListed,
  moveOutcome,
  readAdvanced,
  readRoots,
  selectOld,
  storedRootFor,
  writeAdvanced,
  writeRoots,
} from "./devModel";
import { CacheSection } from "./CacheSection";
import { ToolSection } from "./ToolSection";
import { WorktreeSection } from "./WorktreeSection";
import "./dev.css";

export interface DevScreenProps {
  active: boolean;
  go?: (id: ScreenId) => void;
}

export function DevScreen({ active, go }: DevScreenProps) {
  const [roots, setRoots] = useState<string[]>(() => readRoots());
  const [field, setField] = useState("");
  const [scan, setScan] = useState<ProjectScan | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [report, setReport] = useState<TrashProjectsReport | null>(null);
  const [advanced, setAdvanced] = useState(() => readAdvanced());
  const [warnAdvanced, setWarnAdvanced] = useState(false);
  const scanning = useRef(false);

  const runScan = useCallback(async (extraRoots: string[]) => {
    scanning.current = true;
    setBusy(true);
    setError(null);
    try {
      const result = await api.scanProjects(extraRoots);
      setScan(result);
      setSelected((current) => keepListed(current, result.artifacts.map((a) => a.path)));
    } catch (e) {
      // What an earlier scan drew is no longer current: nothing is listed or offered on it.
      setScan(null);
      setSelected(new Set());
      setError(e);
    } finally {
      scanning.current = false;
      setBusy(false);
    }
  }, []);

  useEffect(() => {
    // A scan that failed is read again when asked, not at once.
    if (active && scan === null && error === null && !scanning.current) void runScan(roots);
  }, [active, scan, error, roots, runScan]);

  // Build folders put back by a restore are listed again; the report of the move goes.
  useRestored(() => {
    setReport(null);
    if (scan !== null && !scanning.current) void runScan(roots);
  });

  const changeRoots = (next: string[]) => {
    setRoots(next);
    writeRoots(next);
    void runScan(next);
  };
  const onAdd = (event: FormEvent) => {
    event.preventDefault();
    const next = addRoot(roots, field);
    if (!next) return;
    setField("");
    changeRoots(next);
  };
  const onRemove = (path: string) => {
    const stored = storedRootFor(roots, path) ?? path;
    changeRoots(roots.filter((root) => root !== stored));
  };

  const artifacts = scan?.artifacts ?? [];
  const chosen = artifacts.filter((a) => selected.has(a.path));
  const selectedBytes = chosen.reduce((sum, a) => sum + a.size_bytes, 0);
  // A size or a place not read makes the sums floors: "at least", never a smaller figure as if whole.
  const selectedPartial = chosen.some((a) => a.size_unread === true);
  const scanPartial = (scan?.not_read?.length ?? 0) > 0 || artifacts.some((a) => a.size_unread === true);
  const recentCount = artifacts.filter((a) => a.recent).length;
  const hasOld = artifacts.some((a) => !a.recent);
  const toggle = (path: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  const moveToTrash = async () => {
    setConfirming(false);
    setBusy(true);
    setError(null);
    try {
      const result = await api.trashProjects(
        chosen.map((a) => a.path),
        roots,
        false,
      );
      setReport(result);
      setSelected(new Set());
      await runScan(roots);
    } catch (e) {
      setError(failedStep("trashBuildFolders", e));
      setBusy(false);
    }
  };

  const onAdvanced = (on: boolean) => {
    if (on) {
      setWarnAdvanced(true);
      return;
    }
    setAdvanced(false);
    writeAdvanced(false);
  };

  const outcome = report ? moveOutcome(report) : null;
  const existing = scan?.roots.filter((r) => r.exists) ?? [];
  const missing = scan?.roots.filter((r) => !r.exists) ?? [];
  const now = Date.now();

  return (
    <div className="page dev-screen">
      <PageHeader title={translate("projects.title")} subtitle={translate("projects.subtitle")} />
      {/* Before any scan a failure takes the list's place below. */}
      {scan !== null && <ErrorNote error={failedStep("buildScan", error)} />}
      <div className="card dev-advanced">
        <Toggle
          checked={advanced}
          onChange={onAdvanced}
          label={translate("devclean.advanced")}
          hint={translate("devclean.advancedHint")}
        />
      </div>

      <Card
        className="dev-roots"
        title={translate("projects.rootsTitle")}
        actions={
          <button
            type="button"
            className="icon-btn"
            aria-label={translate("projects.rescan")}
            title={translate("projects.rescan")}
            disabled={busy}
            onClick={() => void runScan(roots)}
          >
            {busy ? <Spinner /> : <RefreshCw size={14} aria-hidden="true" />}
          </button>
        }
      >
        <ul className="dev-chips" aria-label={translate("projects.rootsTitle")}>
          {existing.map((root) => (
            <RootChip
              key={`e:${root.path}`}
              path={displayPath(root.path)}
              removable={storedRootFor(roots, root.path) !== null}
              onRemove={() => onRemove(root.path)}
            />
          ))}
          {missing.map((root) => (
            <RootChip key={`m:${root.path}`} path={root.path} missing removable onRemove={() => onRemove(root.path)} />
          ))}
        </ul>
        <form className="dev-add" onSubmit={onAdd}>
          <input
            type="text"
            className="wl-input"
            value={field}
            placeholder={translate("projects.addPlaceholder")}
            aria-label={translate("projects.addLabel")}
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            onChange={(event) => setField(event.target.value)}
          />
          <button type="submit" className="btn" disabled={field.trim() === ""}>
            <Plus size={14} aria-hidden="true" />
            {translate("projects.add")}
          </button>
        </form>
        <p className="muted small">{translate("projects.rootsHint")}</p>
      </Card>

      <WorktreeSection extraRoots={roots} advanced={advanced} active={active} />

      {report && outcome && (
        <div className={`note ${outcome.tone} dev-done`} role="status">
          <span>
            {outcome.moved > 0
              ? translate("projects.done", { count: outcome.moved, size: formatBytes(outcome.bytes) })
              : translate("outcome.nothingMoved")}
          </span>
          {outcome.failures.length > 0 && <FailureRun failures={outcome.failures} className="dev-errors" />}
          {/* The Trash is offered only when something went there. */}
          {go && outcome.moved > 0 && (
            <button type="button" className="link-btn" onClick={() => go("trash")}>
              {translate("home.openTrash")}
            </button>
          )}
        </div>
      )}

      <Card
        className="dev-build"
        title={
          scan
            ? translate("projects.foundTitle", { count: artifacts.length, size: formatBytesRead(scan.total_bytes, scanPartial) })
            : error !== null && !busy
              ? // The failure itself is said once, in the card's body.
                translate("projects.buildFoldersTitle")
              : translate("projects.scanning")
        }
        actions={
          artifacts.length > 0 && (
            <>
              <button type="button" className="btn small" disabled={!hasOld} onClick={() => setSelected(selectOld(artifacts))}>
                {translate("projects.selectOld")}
              </button>
              <button
                type="button"
                className="btn small"
                disabled={selected.size === 0}
                onClick={() => setSelected(new Set())}
              >
                {translate("projects.selectNone")}
              </button>
            </>
          )
        }
      >
        {scan && <NotReadNote paths={scan.not_read} />}
        {!scan ? (
          // A scan that failed ends the waiting and says why in its place.
          error !== null && !busy ? (
            <LoadFailed what={translate("projects.scanFailed")} error={error} />
          ) : (
            <div className="empty-state">
              <Spinner />
              <span>{translate("projects.scanningHint")}</span>
            </div>
          )
        ) : artifacts.length === 0 ? (
          <div className="empty-state">
            <FolderSearch aria-hidden="true" />
            <strong>{translate("projects.emptyTitle")}</strong>
            <span>{translate("projects.emptyBody")}</span>
          </div>
        ) : (
          <>
            {recentCount > 0 && <p className="note info small">{translate("projects.recentNote", { count: recentCount })}</p>}
            <ul className="list selectable" aria-label={translate("projects.listLabel")}>
              {artifacts.map((a) => (
                <li
                  key={a.path}
                  className={`list-row has-badge has-size${selected.has(a.path) ? " selected" : ""}`}
                  data-path={a.path}
                  onClick={() => toggle(a.path)}
                >
                  <span className="cell-main">
                    <input
                      type="checkbox"
                      checked={selected.has(a.path)}
                      aria-label={`${a.project_name} / ${a.kind}`}
                      onChange={() => toggle(a.path)}
                      onClick={(event) => event.stopPropagation()}
                    />
                    <ItemIcon spec={artifactIcon(a.kind)} />
                    <span className="dev-artifact-text">
                      <span className="dev-artifact-name">
                        {a.project_name} / {a.kind}
                      </span>
                      <PathText path={displayPath(a.path)} className="small" />
                    </span>
                  </span>
                  <span>
                    {a.recent ? (
                      <Badge tone="warn" title={translate("projects.recentTip")}>
                        {translate("projects.recent")}
                      </Badge>
                    ) : (
                      <span className="muted small">
                        {daysSince(a.modified_secs, now) === 0
                          ? translate("projects.today")
                          : translate("projects.daysAgo", { days: daysSince(a.modified_secs, now) })}
                      </span>
                    )}
                  </span>
                  <span className="cell-size">{formatBytesRead(a.size_bytes, a.size_unread)}</span>
                  <span />
                </li>
              ))}
            </ul>
            <div className="dev-actions">
              <Badge>{translate("projects.selectedTotal", { size: formatBytesRead(selectedBytes, selectedPartial) })}</Badge>
              <button
                type="button"
                className="btn danger"
                disabled={busy || chosen.length === 0}
                onClick={() => setConfirming(true)}
              >
                {translate("projects.moveToTrash")}
              </button>
            </div>
          </>
        )}
      </Card>

      {advanced && <CacheSection active={active} />}
      {advanced && <ToolSection extraRoots={roots} active={active} />}

      {go && (
        <p className="muted small dev-hint">
          {translate("projects.cachesHint")}{" "}
          <button type="button" className="link-btn" onClick={() => go("clean")}>
            {translate("projects.openClean")}
          </button>
        </p>
      )}

      <ConfirmDialog
        open={confirming}
        danger
        title={translate("projects.confirmTitle")}
        body={
          <>
            <p>{translate("projects.confirmBody", { count: chosen.length, size: formatBytesRead(selectedBytes, selectedPartial) })}</p>
            {chosen.some((a) => a.recent) && <p className="note warn small">{translate("projects.confirmRecent")}</p>}
          </>
        }
        confirmLabel={translate("projects.moveToTrash")}
        onConfirm={() => void moveToTrash()}
        onCancel={() => setConfirming(false)}
      />
      <ConfirmDialog
        open={warnAdvanced}
        title={translate("devclean.advancedWarnTitle")}
        body={translate("devclean.advancedWarnBody")}
        confirmLabel={translate("devclean.advancedWarnOk")}
        onConfirm={() => {
          setWarnAdvanced(false);
          setAdvanced(true);
          writeAdvanced(true);
        }}
        onCancel={() => setWarnAdvanced(false)}
      />
    </div>
  );
}

function RootChip({
  path,
  missing,
  removable,
  onRemove,
}: {
  path: string;
  missing?: boolean;
  removable: boolean;
  onRemove: () => void;
}) {
  return (
    <li className={`chip-row dev-chip${missing ? " missing" : ""}`} title={missing ? translate("projects.rootMissing") : undefined}>
      <code className="mono">{path}</code>
      {removable && (
        <button
          type="button"
          className="icon-btn"
          aria-label={translate("projects.removeRoot", { path })}
          title={translate("projects.removeRoot", { path })}
          onClick={onRemove}
        >
          <X size={14} aria-hidden="true" />
        </button>
      )}
    </li>
  );
}

