// The large-files screen: the biggest files under chosen folders of the home folder,
// and moving the selected ones to the Trash.
import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "zustand";
import {
  AssistantBar,
  WhatIsThisButton,
  buildContextPack,
  largeMarksFor,
  largePackItems,
  registerAssistantToolSources,
  useInlineAssistant,
  useTrashConfirmationListener,
} from "../../assistant";
import {
  Card,
  ConfirmDialog,
  ErrorNote,
  FileLines,
  ItemIcon,
  NotReadNote,
  PageHeader,
  Spinner,
  StatusBadge,
  TrashReportCard,
  atLeast,
  pathIcon,
} from "../../components";
import { failedStep } from "../../api";
import { useClearOfActionBar } from "../../hooks";
import { formatShortDate, translate } from "../../i18n";
import { formatBytes } from "../../lib/format";
import { largeFilesStore } from "../../lib/largeFilesStore";
import "./large.css";

registerAssistantToolSources({ largeFiles: () => largeFilesStore.getState().files });

const lastComponent = (path: string) => path.split("/").filter((p) => p !== "").pop() ?? path;

export function LargeFilesScreen() {
  const s = useStore(largeFilesStore);
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [trashing, setTrashing] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  // The error itself, not its text: the note follows a language switch.
  const [actionError, setActionError] = useState<unknown>(null);
  const [reportSize, setReportSize] = useState(0);
  const [rootsText, setRootsText] = useState(() => s.roots.join(", "));
  const firstRow = useRef<HTMLLIElement>(null);
  const actionBar = useRef<HTMLDivElement>(null);
  useClearOfActionBar(firstRow, actionBar, s.files);

  useEffect(() => {
    largeFilesStore.hydrateFromCache();
    void largeFilesStore.scan(false);
  }, []);

  const busy = s.isLoading || trashing;
  // Only what the list shows can be trashed: a selection kept from an earlier search
  // (or proposed from elsewhere) never reaches the request unseen.
  const shown = useMemo(() => (s.files ?? []).filter((f) => selected.has(f.path)), [s.files, selected]);
  const shownBytes = shown.reduce((sum, f) => sum + f.size_bytes, 0);

  const files = s.files ?? [];
  const listedPaths = () => files.map((f) => f.path);
  const assistant = useInlineAssistant({
    screen: "large",
    buildPack: (focused) =>
      buildContextPack({
        screen: "large",
        items: largePackItems(files),
        selectedPaths: shown.map((f) => f.path),
        selectionBytes: shownBytes,
        focused,
      }),
    applySelection: ({ paths }) => {
      const marks = largeMarksFor(files, paths);
      if (paths.length > 0) setSelected(new Set(marks));
      return { ids: [], paths: marks };
    },
    openConfirm: () => {
      if (busy || shown.length === 0) return false;
      setConfirmOpen(true);
    },
    listItems: () => files.map((f) => ({ path: f.path })),
  });
  // A move to the Trash prepared by the assistant marks the listed caches it names and
  // asks here, in this screen's own dialog.
  useTrashConfirmationListener(listedPaths, (paths) => {
    if (busy) return;
    setSelected(new Set(paths));
    setConfirmOpen(true);
  });

  const toggle = (path: string) =>
    setSelected((prev) => {
      const next = new Set(prev);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return next;
    });

  const confirmTrash = async () => {
    const paths = shown.map((f) => f.path);
    const sizes = new Map(shown.map((f) => [f.path, f.size_bytes]));
    setTrashing(true);
    setActionError(null);
    largeFilesStore.clearReport();
    try {
      if (paths.length > 0) {
        const result = await largeFilesStore.trashSelected(paths, false);
        setReportSize(result.trashed.reduce((sum, p) => sum + (sizes.get(p) ?? 0), 0));
        // What stayed is told once, in the report card.
        if (result.trashed.length > 0) setSelected(new Set());
      }
    } catch (error) {
      setActionError(failedStep("trashFiles", error));
    } finally {
      setTrashing(false);
      setConfirmOpen(false);
    }
  };

  return (
    <div className="page large-page">
      <PageHeader
        title={translate("large.title")}
        subtitle={translate("large.subtitle")}
        right={<StatusBadge isLoading={s.isLoading} isStale={s.isStale} lastUpdated={s.lastUpdated} error={s.error} />}
      />
      <ErrorNote error={failedStep("largeScan", s.error)} />
      <ErrorNote error={actionError} />
      <AssistantBar screen="large" assistant={assistant} />

      <Card title={translate("large.filtersTitle")}>
        <p className="muted small">{translate("large.filtersHelp")}</p>
        <div className="large-fields">
          <label className="field">
            <span>{translate("large.directoriesLabel")}</span>
            <input
              id="large-dirs"
              type="text"
              value={rootsText}
              placeholder={translate("large.directoriesPlaceholder")}
              disabled={busy}
              onChange={(e) => {
                setRootsText(e.target.value);
                largeFilesStore.setRoots(e.target.value.split(",").map((p) => p.trim()).filter((p) => p !== ""));
              }}
            />
            <small className="muted">{translate("large.directoriesHelp")}</small>
          </label>
          <label className="field">
            <span>{translate("large.minSizeLabel")}</span>
            <input
              id="large-min-size"
              type="number"
              min={1}
              value={s.minSizeMb}
              disabled={busy}
              onChange={(e) => largeFilesStore.setMinSizeMb(Number(e.target.value))}
            />
            <small className="muted">{translate("large.minSizeHelp")}</small>
          </label>
          <label className="field">
            <span>{translate("large.minAgeLabel")}</span>
            <input
              id="large-min-age"
              type="number"
              min={0}
              value={s.minAgeDays ?? ""}
              placeholder={translate("large.minAgePlaceholder")}
              disabled={busy}
              onChange={(e) => largeFilesStore.setMinAgeDays(e.target.value === "" ? undefined : Number(e.target.value))}
            />
            <small className="muted">{translate("large.minAgeHelp")}</small>
          </label>
        </div>
        <div className="row large-buttons">
          <button type="button" id="large-scan" className="btn primary" disabled={busy} onClick={() => void largeFilesStore.scan(true)}>
            {s.isLoading && <Spinner />}
            {translate(s.isLoading ? "large.scanning" : "large.scanButton")}
          </button>
          {s.isLoading && s.progressHint && <span className="muted small">{s.progressHint}</span>}
        </div>
      </Card>

      {s.files !== null && (
        <Card
          title={
            // Nothing found where some folders could not be read is not "none": the note says which.
            s.files.length === 0 && s.notRead.length > 0
              ? translate("large.noneInRead")
              : atLeast(translate("large.filesFound", { count: s.files.length }), s.notRead.length > 0, true)
          }
        >
          <NotReadNote paths={s.notRead} />
          {s.files.length === 0 ? (
            s.notRead.length === 0 && <div className="empty-state">{translate("large.noFilesHint")}</div>
          ) : (
            <ul className="list selectable large-list">
              {s.files.map((f, i) => {
                const on = selected.has(f.path);
                return (
                  <li
                    key={f.path}
                    ref={i === 0 ? firstRow : undefined}
                    className={on ? "list-row has-size selected" : "list-row has-size"}
                    onClick={() => !busy && toggle(f.path)}
                  >
                    <div className="cell-main large-row">
                      <input type="checkbox" readOnly checked={on} tabIndex={-1} aria-label={lastComponent(f.path)} />
                      <ItemIcon spec={pathIcon(f.path)} />
                      <div className="large-text">
                        <FileLines path={f.path} />
                        <span className="muted small">
                          {translate("large.modified", { date: formatShortDate(f.modified_secs * 1000) })}
                        </span>
                        <WhatIsThisButton
                          {...assistant.linkProps}
                          item={{ path: f.path, size_bytes: f.size_bytes, modified_secs: f.modified_secs }}
                        />
                      </div>
                    </div>
                    <span className="cell-size">{formatBytes(f.size_bytes)}</span>
                    <span />
                  </li>
                );
              })}
            </ul>
          )}
        </Card>
      )}

      {s.isLoading && s.files === null && (
        <Card title={translate("large.reportTitle")}>
          <div className="row">
            <Spinner />
            <span className="muted">{s.progressHint ?? translate("large.scanning")}</span>
          </div>
        </Card>
      )}

      <div className="action-bar" ref={actionBar}>
        <span>
          {translate("large.selected")} <strong>{formatBytes(shownBytes)}</strong>
        </span>
        <button
          type="button"
          id="large-trash"
          className="btn danger"
          disabled={busy || shown.length === 0}
          onClick={() => setConfirmOpen(true)}
        >
          {trashing && <Spinner />}
          {translate("large.trashButton")}
        </button>
      </div>

      {s.report && (
        <TrashReportCard
          title={translate("large.reportTitle")}
          className="large-report"
          success={
            s.report.trashed.length > 0
              ? translate("large.reportSuccess", { count: s.report.trashed.length, size: formatBytes(reportSize) })
              : null
          }
          errorsLabel={translate("large.reportErrors")}
          errors={s.report.errors}
          reasons={s.report.error_reasons}
          rejected={s.report.rejected}
        />
      )}

      <ConfirmDialog
        open={confirmOpen}
        danger
        title={translate("large.confirmTitle")}
        body={translate("large.confirmBody", { count: shown.length, size: formatBytes(shownBytes) })}
        confirmLabel={translate("large.confirmLabel")}
        confirmDisabled={trashing}
        onConfirm={() => void confirmTrash()}
        onCancel={() => setConfirmOpen(false)}
      />
    </div>
  );
}
