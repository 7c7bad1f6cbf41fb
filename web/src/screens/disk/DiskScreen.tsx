// The disk map screen: pick a folder of the home folder, map it, walk through the map
// and move a folder or file to the Trash from it.
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { api, hostHomeFolder } from "../../api";
import type { DiskMapNode } from "../../api/types";
import {
  Card,
  ConfirmDialog,
  ErrorNote,
  FailureList,
  PageHeader,
  SnapshotsCard,
  Spinner,
  StatusBadge,
  Treemap,
  WhitelistNotRead,
  atLeast,
} from "../../components";
import type { TreemapNode } from "../../components";
import { OUTROS } from "../../components/treemapLayout";
import { formatCount, translate } from "../../i18n";
import { breadcrumb, findNode, holdsDenied, parentOf, sizeIsFloor } from "../../lib/diskTree";
import { RISK_LABEL_KEYS, folderHint, needsCaution } from "../../lib/diskFolderKinds";
import { diskMapStore, rootOf } from "../../lib/diskMapStore";
import { formatBytes } from "../../lib/format";
import { reportFailures, type RemovalFailure } from "../../lib/removalOutcome";
import {
  AssistantBar,
  WhatIsThisButton,
  buildContextPack,
  diskPackItems,
  diskPendingFor,
  registerAssistantToolSources,
  useInlineAssistant,
} from "../../assistant";
import "./disk.css";

registerAssistantToolSources({ diskMapTree: () => diskMapStore.getState().tree });

const TOP_FOLDERS = 15;

/** "/Users/<name>/x" shown as "~/x". */
export const shortHome = (path: string) => path.replace(/^\/Users\/[^/]+(?=\/|$)/, "~");

export function DiskScreen() {
  const s = useStore(diskMapStore);
  const [trashing, setTrashing] = useState(false);
  // The error itself, or what stayed, never their text: the note follows a language switch.
  const [actionError, setActionError] = useState<unknown>(null);
  const actionNote = useRef<HTMLDivElement>(null);
  const [pending, setPending] = useState<string | null>(null);

  useEffect(() => {
    void diskMapStore.loadWhitelist();
    diskMapStore.hydrateFromCache();
  }, []);

  const busy = s.isLoading || trashing;
  const tree = s.tree;
  const current = s.currentNode ?? tree;
  const isRoot = !!tree && !!current && current.path === tree.path;
  // A folder that could not be listed has no size, no share and nothing offered on it; a
  // size over one holds more than it says, and a share over such a total is not known.
  const unread = current?.denied === true;
  const floor = !!tree && !!current && !unread && sizeIsFloor(current, tree);
  const shareKnown = !!tree && !unread && !floor && !sizeIsFloor(tree, tree);
  // A map of "~" has the home folder at its root, whatever the host called it.
  const homeFolder = tree && /^~\/?$/.test((s.scannedRoot ?? "").trim()) ? tree.path : hostHomeFolder();

  const browse = (node: TreemapNode | DiskMapNode) => {
    if (!tree || node.path === OUTROS) return;
    diskMapStore.setCurrentNode(findNode(tree, node.path) ?? (node as DiskMapNode));
  };

  // Whatever asks (a button, the map's menu, the assistant), a folder not read is never offered.
  const notReadAt = (path: string) => (tree ? findNode(tree, path)?.denied === true : false);
  const askTrash = (path: string) => {
    if (path === OUTROS || notReadAt(path)) return;
    setPending(path);
  };

  const confirmTrash = async () => {
    const path = pending;
    if (!path) return;
    setTrashing(true);
    setActionError(null);
    try {
      const result = await api.trashFiles([path], false);
      if (result.errors.length > 0) setActionError(reportFailures(result));
      for (const p of result.trashed) diskMapStore.removeTrashedPath(p);
    } catch (error) {
      setActionError(error);
    } finally {
      setTrashing(false);
      setPending(null);
    }
  };

  const pendingKind = pending ? folderHint(pending, homeFolder) : null;

  // A failed move is told beside the map the user acted on, brought into view.
  useEffect(() => {
    if (actionError !== null) actionNote.current?.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
  }, [actionError]);

  const listedPaths = () => (current?.children ?? []).filter((c) => !c.denied).map((c) => c.path).filter((p) => p !== OUTROS);
  const pendingNode = pending && tree ? findNode(tree, pending) : null;
  const assistant = useInlineAssistant({
    screen: "disk",
    buildPack: (focused) =>
      buildContextPack({
        screen: "disk",
        items: diskPackItems(current ?? null),
        selectedPaths: pending ? [pending] : current ? [current.path] : [],
        selectionBytes: pending ? (pendingNode?.size_bytes ?? 0) : (current?.size_bytes ?? 0),
        focused,
      }),
    applySelection: (selection) => {
      const path = busy ? null : diskPendingFor(selection, listedPaths());
      if (path) setPending(path);
      return { ids: [], paths: path ? [path] : [] };
    },
    openConfirm: () => {
      if (busy || !current) return false;
      if (pending === null) {
        if (isRoot || unread) return false;
        setPending(current.path);
      }
    },
  });

  return (
    <div className="page disk-page">
      <PageHeader
        title={translate("disk.title")}
        subtitle={translate("disk.subtitle")}
        right={<StatusBadge isLoading={s.isLoading} isStale={s.isStale} lastUpdated={s.lastUpdated} error={s.error} />}
      />
      <ErrorNote error={s.error} />
      <WhitelistNotRead
        error={s.whitelistError}
        hint={translate("disk.whitelistNotReadHint")}
        busy={busy}
        onRetry={() => void diskMapStore.retryWhitelist()}
      />
      {!(tree && current) && <ActionNote failure={actionError} />}
      <AssistantBar screen="disk" assistant={assistant} />

      <Card title={translate("disk.configTitle")} className="disk-config">
        <div className="disk-fields">
          <label className="field">
            <span title={translate("disk.rootHelp")}>{translate("disk.rootLabel")}</span>
            <input
              id="disk-root"
              type="text"
              value={s.root}
              placeholder={translate("disk.rootPlaceholder")}
              disabled={busy}
              onChange={(e) => diskMapStore.setRoot(e.target.value)}
            />
            <small className="muted">{translate("disk.rootHelp")}</small>
          </label>
          <label className="field depth">
            <span>{translate("disk.depthLabel")}</span>
            <input
              id="disk-depth"
              type="number"
              min={1}
              max={6}
              value={s.maxDepth}
              disabled={busy}
              onChange={(e) => diskMapStore.changeDepth(Number.parseInt(e.target.value, 10))}
            />
            <small className="muted">{translate("disk.depthHelp")}</small>
          </label>
        </div>
        <div className="row disk-buttons">
          <button
            type="button"
            className="btn primary"
            id="disk-scan"
            disabled={busy}
            onClick={() => void diskMapStore.scan(true, !tree || rootOf(s.root) !== s.scannedRoot)}
          >
            {s.isLoading && <Spinner />}
            {translate("disk.scanButton")}
          </button>
          {tree && !s.isLoading && (
            <button
              type="button"
              className="btn"
              id="disk-rescan"
              title={translate("disk.rescanHint")}
              disabled={trashing}
              onClick={() => void diskMapStore.scan(true, true)}
            >
              {translate("disk.rescan")}
            </button>
          )}
          {s.isLoading && (
            <button type="button" className="btn" id="disk-cancel" onClick={() => void diskMapStore.cancel()}>
              {translate("disk.cancel")}
            </button>
          )}
        </div>
      </Card>

      <StatusLine />

      {!tree && !s.isLoading && !s.error && (
        <Card title={translate("disk.title")}>
          <p className="muted">{translate("disk.emptyResult")}</p>
        </Card>
      )}

      {tree && current && (
        <Card title={translate("disk.navTitle", { name: current.name || current.path })} className="disk-map-card">
          <nav className="disk-crumbs" aria-label={translate("disk.breadcrumb")}>
            {breadcrumb(tree, current.path).map((node, i, all) => (
              <span key={node.path}>
                {i > 0 && <span className="crumb-sep">/</span>}
                <button
                  type="button"
                  className="crumb"
                  disabled={busy || i === all.length - 1}
                  onClick={() => browse(node)}
                >
                  {node.name || node.path}
                </button>
              </span>
            ))}
          </nav>
          <div className="disk-toolbar">
            <div>
              <span className="mono disk-path">{current.path}</span>{" "}
              {unread ? (
                <strong className="muted" data-testid="disk-size">
                  {translate("disk.topNotRead")}
                </strong>
              ) : (
                <strong title={translate(floor ? "disk.sizeMeaningFloor" : "disk.sizeMeaning")} data-testid="disk-size">
                  {atLeast(formatBytes(current.size_bytes), floor)}
                </strong>
              )}
              {!isRoot && shareKnown && tree.size_bytes > 0 && (
                <span className="muted">
                  {" · "}
                  {translate("disk.mapShare", { pct: Math.round((current.size_bytes / tree.size_bytes) * 100) })}
                </span>
              )}
              <div className="muted small" data-testid="disk-size-meaning">
                {translate(unread ? "disk.sizeNotRead" : floor ? "disk.sizeMeaningFloor" : "disk.sizeMeaning")}
              </div>
            </div>
            {!isRoot && (
              <div className="row">
                <button type="button" className="btn" id="disk-back" disabled={busy} onClick={() => browse(parentOf(tree, current.path))}>
                  {"← "}
                  {translate("disk.backButton")}
                </button>
                {!unread && (
                  <button
                    type="button"
                    className="btn danger"
                    id="disk-trash"
                    disabled={busy}
                    title={translate(needsCaution(folderHint(current.path, homeFolder)) ? "disk.trashTooltipCaution" : "disk.trashTooltipOk")}
                    onClick={() => askTrash(current.path)}
                  >
                    {translate("disk.trashButton")}
                  </button>
                )}
              </div>
            )}
          </div>
          <KindHint path={current.path} isRoot={isRoot} homeFolder={homeFolder} />
          {unread && <p className="muted small">{translate("disk.notReadNoTrash")}</p>}
          <WhatIsThisButton {...assistant.linkProps} item={{ path: current.path, size_bytes: current.size_bytes }} />
          <div ref={actionNote} className="disk-action-note">
            <ActionNote failure={actionError} />
          </div>
          <div className={current.children ? "disk-map-body with-list" : "disk-map-body"}>
            <Treemap
              node={current}
              height={360}
              onSelect={browse}
              onLeafAction={current.children ? undefined : () => void diskMapStore.scanDeeperAt(current.path, 2, unread)}
              leafActionLabel={unread ? translate("disk.deniedRetry") : undefined}
              leafBody={unread ? translate("disk.sizeNotRead") : undefined}
              sizesAreFloors={tree.partial === true}
              leafActionDisabled={busy}
              onTrash={(node) => askTrash(node.path)}
              showPathInMenu
              trashDisabled={busy}
              onRetryDenied={(nodes) => {
                void (async () => {
                  for (const node of nodes) await diskMapStore.scanDeeperAt(node.path, 2, true);
                })();
              }}
            />
            {current.children && <TopFolders node={current} busy={busy} floors={tree.partial === true} onOpen={browse} />}
          </div>
        </Card>
      )}

      <SnapshotsCard />

      <ConfirmDialog
        open={pending !== null}
        danger
        title={translate("disk.confirmTitle")}
        body={
          pending && pendingKind ? (
            <>
              <p>{translate("disk.confirmBody", { path: pending })}</p>
              {needsCaution(pendingKind) && <p className="note warn">{translate("disk.confirmCaution")}</p>}
              {s.whitelistError !== null && s.whitelistError !== undefined && (
                <p className="note warn" data-testid="disk-confirm-whitelist">
                  {`${translate("common.whitelistNotRead")}. ${translate("disk.whitelistNotReadHint")}`}
                </p>
              )}
              <p className="muted">{translate(`disk.folders.${pendingKind.id}.trash`)}</p>
            </>
          ) : null
        }
        confirmLabel={translate("disk.confirmLabel")}
        confirmDisabled={trashing}
        onConfirm={() => void confirmTrash()}
        onCancel={() => setPending(null)}
      />
    </div>
  );
}

function StatusLine() {
  const { isLoading, progress, progressHint, tree } = useStore(diskMapStore);
  if (isLoading) {
    return (
      <div className="disk-status" role="status" aria-live="polite">
        {progress ? (
          <>
            <span>{translate("disk.progressCount", { count: formatCount(progress.scanned) })}</span>
            {progress.current && (
              <span className="muted disk-current" title={progress.current}>
                {" "}
                {translate("disk.progressCurrent", { folder: shortHome(progress.current) })}
              </span>
            )}
          </>
        ) : (
          progressHint
        )}
      </div>
    );
  }
  if (!tree) return null;
  return (
    <>
      {tree.partial && (
        <div className="note warn disk-partial">{translate("disk.partialNote", { count: formatCount(tree.scanned ?? 0) })}</div>
      )}
      {(tree.unreadable ?? 0) > 0 && (
        <div className="note info small">{translate("disk.unreadableNote", { count: tree.unreadable ?? 0 })}</div>
      )}
    </>
  );
}

function KindHint({ path, isRoot, homeFolder }: { path: string; isRoot: boolean; homeFolder: string | null }) {
  const kind = folderHint(path, homeFolder);
  const tone = needsCaution(kind) ? "caution" : kind.risk;
  return (
    <div className={`disk-kind ${tone}`}>
      <strong>{translate(RISK_LABEL_KEYS[kind.risk])}</strong> {translate(`disk.folders.${kind.id}.blurb`)}
      {!isRoot && <span className="muted"> {translate(`disk.folders.${kind.id}.trash`)}</span>}
    </div>
  );
}

function TopFolders({
  node,
  busy,
  floors,
  onOpen,
}: {
  node: DiskMapNode;
  busy: boolean;
  /** Every size of the map counts only what was read (a walk stopped early). */
  floors: boolean;
  onOpen: (n: DiskMapNode) => void;
}) {
  const children = node.children ?? [];
  const sum = children.reduce((s, c) => s + c.size_bytes, 0) || node.size_bytes || 1;
  // Shares over a total that holds a folder not read would be taken over what was read only.
  const sharesKnown = !floors && !holdsDenied(node);
  const read = children
    .filter((c) => c.size_bytes > 0 && c.path !== OUTROS && !c.denied)
    .sort((a, b) => b.size_bytes - a.size_bytes)
    .slice(0, TOP_FOLDERS);
  // A folder that could not be listed has no size of what it holds: it is listed as not
  // read, whatever its own few bytes, never as a small item.
  const rows = [...read, ...children.filter((c) => c.denied && c.path !== OUTROS)];
  return (
    <div className="disk-top">
      <h4>{translate("disk.topFolders")}</h4>
      {rows.map((c) => {
        const share = Math.round((c.size_bytes / sum) * 100);
        if (c.denied)
          return (
            <button
              key={c.path}
              type="button"
              className="disk-top-row unread"
              data-unread="true"
              disabled={busy}
              title={translate("disk.topNotReadHint", { path: c.path })}
              onClick={() => onOpen(c)}
            >
              <span className="top-name" title={c.path}>
                {c.name}
              </span>
              <strong className="muted">{translate("disk.topNotRead")}</strong>
              <span className="muted" />
              <span className="top-bar" />
            </button>
          );
        return (
          <button
            key={c.path}
            type="button"
            className="disk-top-row"
            disabled={busy}
            title={translate(`disk.folders.${folderHint(c.path).id}.blurb`)}
            onClick={() => onOpen(c)}
          >
            <span className="top-name" title={c.path}>
              {c.name}
            </span>
            <strong>{atLeast(formatBytes(c.size_bytes), floors || holdsDenied(c))}</strong>
            <span className="muted">{sharesKnown ? `${share}%` : ""}</span>
            <span className="top-bar">{sharesKnown && <span style={{ width: `${Math.min(100, share)}%` }} />}</span>
          </button>
        );
      })}
    </div>
  );
}

/** A move that failed: the call's error, or each item that stayed with its reason. */
function ActionNote({ failure }: { failure: unknown }) {
  if (!Array.isArray(failure)) return <ErrorNote error={failure} />;
  return (
    <div className="note error" role="alert">
      <FailureList failures={failure as RemovalFailure[]} />
    </div>
  );
}
