// The similar-photos tab: groups of nearly identical photos with a suggested keeper;
// marking is free, and trashed photos leave their groups at once.
import { useRef, useState } from "react";
import { api, failedStep } from "../../api";
import type { SimilarPhotosResult, TrashFilesReport } from "../../api/types";
import { Badge, Card, ConfirmDialog, ErrorNote, NotReadNote, Spinner, TrashReportCard, atLeast } from "../../components";
import { useClearOfActionBar } from "../../hooks/useClearOfActionBar";
import { useRestored } from "../../hooks/useRestored";
import { translate } from "../../i18n";
import { formatBytes } from "../../lib/format";
import { homeRelative } from "../../lib/largeFilesStore";
import { withoutTrashedPhotos } from "./duplicateRules";
import { PhotoThumb } from "./PhotoThumb";

const DEFAULT_FOLDERS = ["~/Pictures", "~/Downloads", "~/Desktop"].join(", ");
const lastComponent = (path: string) => path.split("/").filter((p) => p !== "").pop() ?? path;

export function SimilarTab() {
  const [folders, setFolders] = useState(DEFAULT_FOLDERS);
  const [result, setResult] = useState<SimilarPhotosResult | null>(null);
  const [marked, setMarked] = useState<Set<string>>(() => new Set());
  const [busy, setBusy] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [report, setReport] = useState<TrashFilesReport | null>(null);
  const [error, setError] = useState<unknown>(null);

  const search = async () => {
    setBusy(true);
    setReport(null);
    setError(null);
    setMarked(new Set());
    try {
      const roots = folders
        .split(",")
        .map((p) => p.trim())
        .filter((p) => p !== "")
        .map(homeRelative);
      setResult(await api.findSimilarPhotos(roots));
    } catch (e) {
      // The groups found before are not what is there now: none are shown or marked.
      setResult(null);
      setError(failedStep("photosSearch", e));
    } finally {
      setBusy(false);
    }
  };

  // Photos put back by a restore join their groups again.
  useRestored(() => {
    setReport(null);
    if (result !== null && !busy) void search();
  });

  const firstPhoto = useRef<HTMLLabelElement>(null);
  const actionBar = useRef<HTMLDivElement>(null);
  useClearOfActionBar(firstPhoto, actionBar, result);

  const notRead = result?.not_read ?? [];
  const partial = notRead.length > 0 || (result?.unreadable ?? 0) > 0;
  const photos = result?.groups.flatMap((g) => g.photos) ?? [];
  const markedPhotos = photos.filter((p) => marked.has(p.path));
  const markedPaths = [...new Set(markedPhotos.map((p) => p.path))];
  const bytes = markedPhotos.reduce((s, p) => s + p.size_bytes, 0);

  const toggle = (path: string) =>
    setMarked((m) => {
      const next = new Set(m);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  const trash = async () => {
    if (markedPaths.length === 0) return;
    setBusy(true);
    try {
      const r = await api.trashFiles(markedPaths, false);
      setReport(r);
      if (r.trashed.length > 0) {
        setResult((prev) => (prev ? withoutTrashedPhotos(prev, r.trashed) : prev));
        setMarked(new Set());
      }
    } catch (e) {
      setError(failedStep("trashPhotos", e));
    } finally {
      setBusy(false);
      setConfirmOpen(false);
    }
  };

  return (
    <>
      <ErrorNote error={error} />
      <Card title={translate("similar.filtersTitle")}>
        <p className="muted small">{translate("similar.help")}</p>
        <label className="field">
          <span>{translate("similar.directoriesLabel")}</span>
          <input id="similar-dirs" type="text" value={folders} onChange={(e) => setFolders(e.target.value)} />
        </label>
        <p className="note info small">{translate("similar.safetyNote")}</p>
        <div className="row dup-buttons">
          <button type="button" id="similar-scan" className="btn primary" disabled={busy} onClick={() => void search()}>
            {busy && <Spinner />}
            {translate(busy ? "similar.scanning" : "similar.scanButton")}
          </button>
        </div>
      </Card>

      {result === null ? (
        // A search that failed is said above, not taken for one never made.
        (busy || error === null) && (
          <Card>
            <p className="muted">{translate(busy ? "similar.scanningLong" : "similar.notScannedYet")}</p>
          </Card>
        )
      ) : (
        <Card
          title={
            <>
              {/* Photos or folders that could not be read may hold their likes: no group found is not none. */}
              {result.groups.length === 0 && partial
                ? translate("similar.noneInRead")
                : atLeast(translate("similar.groupsFound", { count: result.groups.length }), notRead.length > 0, true)}{" "}
              <small className="muted similar-counters">
                {translate("similar.scanned", { count: result.scanned })}
                {result.unreadable > 0 && ` · ${translate("similar.unreadable", { count: result.unreadable })}`}
                {result.truncated && ` · ${translate("similar.truncated")}`}
              </small>
            </>
          }
          actions={
            result.groups.length > 0 && (
              <>
                <button
                  type="button"
                  id="similar-select-copies"
                  className="btn small"
                  disabled={busy}
                  onClick={() =>
                    setMarked(new Set(result.groups.flatMap((g) => g.photos.filter((p) => p.path !== g.suggested_keep).map((p) => p.path))))
                  }
                >
                  {translate("similar.selectCopies")}
                </button>
                <button type="button" className="btn small" disabled={busy || marked.size === 0} onClick={() => setMarked(new Set())}>
                  {translate("similar.clearSelection")}
                </button>
              </>
            )
          }
        >
          <NotReadNote paths={notRead} />
          {result.groups.length === 0 ? (
            !partial && <div className="empty-state">{translate("similar.none")}</div>
          ) : (
            result.groups.map((g, groupIndex) => (
              <div key={g.id} className="similar-group">
                <div className="dup-group-head">
                  <strong>{translate("similar.groupSize", { count: g.photos.length })}</strong>
                  <span className="muted">{translate("similar.reclaimable", { size: formatBytes(g.reclaimable_bytes) })}</span>
                  <Badge tone="info">{translate("similar.distance", { n: g.max_distance })}</Badge>
                </div>
                <div className="photo-grid">
                  {g.photos.map((p, i) => (
                    <label
                      key={p.path}
                      ref={groupIndex === 0 && i === 0 ? firstPhoto : undefined}
                      className={marked.has(p.path) ? "photo-card selected" : "photo-card"}
                      data-path={p.path}
                    >
                      <input
                        type="checkbox"
                        checked={marked.has(p.path)}
                        aria-label={translate("similar.selectPhoto")}
                        onChange={() => toggle(p.path)}
                      />
                      <PhotoThumb path={p.path} />
                      <span className="photo-name">{lastComponent(p.path)}</span>
                      <span className="muted small">
                        {p.width} × {p.height} · {formatBytes(p.size_bytes)}
                      </span>
                      <span className="muted small photo-path" title={p.path}>
                        {p.path}
                      </span>
                      {p.path === g.suggested_keep && <Badge tone="ok">{translate("similar.suggestedKeep")}</Badge>}
                    </label>
                  ))}
                </div>
              </div>
            ))
          )}
        </Card>
      )}

      <div className="action-bar" ref={actionBar}>
        <span>
          {translate("similar.toTrash")} {translate("similar.filesN", { count: markedPaths.length })}{" "}
          <strong>{formatBytes(bytes)}</strong>
        </span>
        <button
          type="button"
          id="similar-trash"
          className="btn danger"
          disabled={busy || markedPaths.length === 0}
          onClick={() => setConfirmOpen(true)}
        >
          {translate("similar.deleteButton")}
        </button>
      </div>

      {report && (
        <TrashReportCard
          title={translate("similar.reportTitle")}
          success={report.trashed.length > 0 ? translate("similar.reportSuccess", { count: report.trashed.length }) : null}
          errorsLabel={translate("similar.reportErrors")}
          errors={report.errors}
          reasons={report.error_reasons}
          rejected={report.rejected}
        />
      )}

      <ConfirmDialog
        open={confirmOpen}
        danger
        title={translate("similar.confirmTitle")}
        body={translate("similar.confirmBody", { count: markedPaths.length, size: formatBytes(bytes) })}
        confirmLabel={translate("similar.confirmLabel")}
        confirmDisabled={busy}
        onConfirm={() => void trash()}
        onCancel={() => setConfirmOpen(false)}
      />
    </>
  );
}
