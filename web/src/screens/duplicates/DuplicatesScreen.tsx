// The duplicates screen: exact copies found by content, and similar photos. Nothing is
// marked before the user acts, and on the exact tab one copy of every group stays.
import { Search, Trash2 } from "lucide-react";
import { useRef, useState, type Ref } from "react";
import { api, failedStep } from "../../api";
import type { DuplicateGroup, TrashFilesReport } from "../../api/types";
import {
  Badge,
  Card,
  ConfirmDialog,
  ErrorNote,
  FileLines,
  ItemIcon,
  NotReadNote,
  PageHeader,
  Spinner,
  TrashReportCard,
  atLeast,
  pathIcon,
} from "../../components";
import { useClearOfActionBar } from "../../hooks/useClearOfActionBar";
import { useRestored } from "../../hooks/useRestored";
import { translate } from "../../i18n";
import { formatBytes } from "../../lib/format";
import { homeRelative } from "../../lib/largeFilesStore";
import { canMark, isSizeOnly, keepOneCopy, keptPath, markExtras, markedBytes, toggleMark, withoutTrashed } from "./duplicateRules";
import { SimilarTab } from "./SimilarTab";
import {
  AssistantBar,
  WhatIsThisButton,
  buildContextPack,
  duplicateMarksFor,
  duplicatePackItems,
  useInlineAssistant,
  type InlineAssistant,
} from "../../assistant";
import "./duplicates.css";

const GIB = 1_073_741_824;
export const lastComponent = (path: string) => path.split("/").filter((p) => p !== "").pop() ?? path;
export const splitRoots = (text: string) =>
  text
    .split(",")
    .map((p) => p.trim())
    .filter((p) => p !== "");

type Tab = "exact" | "similar";

export function DuplicatesScreen() {
  const [tab, setTab] = useState<Tab>("exact");
  return (
    <div className="page dup-page">
      <PageHeader
        title={translate("duplicates.title")}
        subtitle={translate(tab === "similar" ? "similar.subtitle" : "duplicates.subtitle")}
      />
      <div className="segmented dup-tabs" role="tablist" aria-label={translate("duplicates.tabsAria")}>
        {(["exact", "similar"] as const).map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            id={`dup-tab-${t}`}
            aria-selected={tab === t}
            className={tab === t ? "active" : undefined}
            onClick={() => setTab(t)}
          >
            {translate(t === "exact" ? "duplicates.tabExact" : "duplicates.tabSimilar")}
          </button>
        ))}
      </div>
      {/* The exact tab stays mounted across tab switches; the similar tab starts afresh. */}
      <div hidden={tab !== "exact"}>
        <ExactTab />
      </div>
      {tab === "similar" && <SimilarTab />}
    </div>
  );
}

function ExactTab() {
  const [roots, setRoots] = useState(["Documents", "Downloads", "Pictures", "Movies"]);
  const [rootsText, setRootsText] = useState(roots.join(", "));
  const [maxHashGb, setMaxHashGb] = useState(2);
  const [groups, setGroups] = useState<DuplicateGroup[] | null>(null);
  // What the search that gave `groups` could not read or hash: copies there are not shown.
  const [notRead, setNotRead] = useState<string[]>([]);
  const [marked, setMarked] = useState<Set<string>>(() => new Set());
  const [busy, setBusy] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [report, setReport] = useState<TrashFilesReport | null>(null);
  const [error, setError] = useState<unknown>(null);

  const search = async (keepReport = false) => {
    setBusy(true);
    if (!keepReport) setReport(null);
    setError(null);
    try {
      const found = await api.findDuplicates(roots.map(homeRelative), Math.round(maxHashGb * GIB));
      setGroups([...found]);
      setNotRead(found.notRead ?? []);
      setMarked(new Set());
    } catch (e) {
      // The groups found before are not what is there now: none are shown or marked.
      setGroups(null);
      setNotRead([]);
      setMarked(new Set());
      setError(failedStep("duplicatesSearch", e));
    } finally {
      setBusy(false);
    }
  };

  // Copies put back by a restore are duplicates again: a search shown is run again, and
  // the report of the move that was undone goes.
  useRestored(() => {
    setReport(null);
    if (groups !== null && !busy) void search();
  });

  const firstRow = useRef<HTMLLIElement>(null);
  const actionBar = useRef<HTMLDivElement>(null);
  useClearOfActionBar(firstRow, actionBar, groups);

  const all = groups ?? [];
  const toTrash = keepOneCopy(all, marked);
  const bytes = markedBytes(all, new Set(toTrash));

  const assistant = useInlineAssistant({
    screen: "duplicates",
    buildPack: (focused) =>
      buildContextPack({ screen: "duplicates", items: duplicatePackItems(all), selectedPaths: toTrash, selectionBytes: bytes, focused }),
    applySelection: ({ paths }) => {
      if (paths.length === 0 || groups === null || busy) return { ids: [], paths: [] };
      const marks = duplicateMarksFor(groups, paths);
      setMarked(new Set(marks));
      return { ids: [], paths: marks };
    },
    openConfirm: () => {
      if (busy || toTrash.length === 0) return false;
      setConfirmOpen(true);
    },
    listItems: () => all.flatMap((g) => g.paths.map((path) => ({ path }))),
  });

  const trash = async () => {
    setBusy(true);
    let trashed = 0;
    try {
      if (toTrash.length > 0) {
        const result = await api.trashFiles(toTrash, false);
        setReport(result);
        trashed = result.trashed.length;
        if (trashed > 0) {
          // The trashed copies leave the list now, whatever the new search answers.
          setGroups((g) => (g ? withoutTrashed(g, result.trashed) : g));
          const gone = new Set(result.trashed);
          setMarked((m) => new Set([...m].filter((p) => !gone.has(p))));
        }
      }
    } catch (e) {
      setError(failedStep("trashCopies", e));
    } finally {
      setBusy(false);
      setConfirmOpen(false);
    }
    if (trashed > 0) await search(true);
  };

  return (
    <>
      <ErrorNote error={error} />
      <AssistantBar screen="duplicates" assistant={assistant} />
      <Card title={translate("duplicates.filtersTitle")}>
        <p className="muted small">{translate("duplicates.filtersHelp")}</p>
        <div className="dup-fields">
          <label className="field">
            <span>{translate("duplicates.directoriesLabel")}</span>
            <input
              id="dup-dirs"
              type="text"
              value={rootsText}
              placeholder={translate("duplicates.directoriesPlaceholder")}
              onChange={(e) => {
                setRootsText(e.target.value);
                setRoots(splitRoots(e.target.value));
              }}
            />
          </label>
          <label className="field">
            <span>{translate("duplicates.maxHashLabel")}</span>
            <input
              id="dup-max-hash"
              type="number"
              min={1}
              max={10}
              step="any"
              value={Number.isNaN(maxHashGb) ? "" : maxHashGb}
              onChange={(e) => setMaxHashGb(e.target.value === "" ? 0 : Number(e.target.value))}
            />
            <small className="muted">{translate("duplicates.maxHashHelp")}</small>
          </label>
        </div>
        <div className="row dup-buttons">
          <button type="button" id="dup-scan" className="btn primary" disabled={busy} onClick={() => void search()}>
            {busy ? <Spinner /> : <Search size={14} aria-hidden />}
            {translate(busy ? "duplicates.scanning" : "duplicates.scanButton")}
          </button>
        </div>
      </Card>

      {groups === null ? (
        // A search that failed is said above, not taken for one never made.
        (busy || error === null) && (
          <Card>
            <p className="muted">{translate(busy ? "duplicates.scanningLong" : "duplicates.notScannedYet")}</p>
          </Card>
        )
      ) : (
        <Card
          title={
            // Nothing found where some folders could not be read is not "none": the note says which.
            groups.length === 0 && notRead.length > 0
              ? translate("duplicates.noneInRead")
              : atLeast(translate("duplicates.groupsFound", { count: groups.length }), notRead.length > 0, true)
          }
          actions={
            groups.length > 0 && (
              <>
                <button type="button" id="dup-mark-extras" className="btn small" disabled={busy} onClick={() => setMarked(markExtras(groups))}>
                  {translate("duplicates.markExtras")}
                </button>
                <button type="button" className="btn small" disabled={marked.size === 0} onClick={() => setMarked(new Set())}>
                  {translate("duplicates.clearSelection")}
                </button>
              </>
            )
          }
        >
          <NotReadNote paths={notRead} />
          {groups.length === 0 ? (
            notRead.length === 0 && <div className="empty-state">{translate("duplicates.noDuplicates")}</div>
          ) : (
            <>
              <p className="muted small">{translate("duplicates.nothingPreselected")}</p>
              {groups.map((g, i) => (
                <GroupCard
                  key={`${g.hash}:${g.paths[0]}`}
                  firstRowRef={i === 0 ? firstRow : undefined}
                  group={g}
                  marked={marked}
                  busy={busy}
                  assistant={assistant}
                  onToggle={(p) => setMarked((m) => toggleMark(groups, m, p))}
                />
              ))}
            </>
          )}
        </Card>
      )}

      <div className="action-bar" ref={actionBar}>
        <span>
          {translate("duplicates.toDelete")} {translate("duplicates.filesN", { count: toTrash.length })}{" "}
          <strong>{formatBytes(bytes)}</strong>
        </span>
        <button
          type="button"
          id="dup-trash"
          className="btn danger"
          disabled={busy || toTrash.length === 0}
          onClick={() => setConfirmOpen(true)}
        >
          {busy ? <Spinner /> : <Trash2 size={14} aria-hidden />}
          {translate("duplicates.deleteButton")}
        </button>
      </div>

      {report && (
        <TrashReportCard
          title={translate("duplicates.reportTitle")}
          className="dup-report"
          success={
            report.trashed.length > 0 ? translate("duplicates.reportSuccess", { count: report.trashed.length }) : null
          }
          errorsLabel={translate("duplicates.reportErrors")}
          errors={report.errors}
          reasons={report.error_reasons}
          rejected={report.rejected}
        />
      )}

      <ConfirmDialog
        open={confirmOpen}
        danger
        title={translate("duplicates.confirmTitle")}
        body={translate("duplicates.confirmBody", { count: toTrash.length, size: formatBytes(bytes) })}
        confirmLabel={translate("duplicates.confirmLabel")}
        confirmDisabled={busy}
        onConfirm={() => void trash()}
        onCancel={() => setConfirmOpen(false)}
      />
    </>
  );
}

function GroupCard({
  group,
  marked,
  busy,
  assistant,
  onToggle,
  firstRowRef,
}: {
  firstRowRef?: Ref<HTMLLIElement>;
  group: DuplicateGroup;
  marked: ReadonlySet<string>;
  busy: boolean;
  assistant: InlineAssistant;
  onToggle: (path: string) => void;
}) {
  const keep = keptPath(group, marked);
  const sizeOnly = isSizeOnly(group);
  const paths = [...new Set(group.paths)];
  return (
    <div className={sizeOnly ? "dup-group size-only" : "dup-group"}>
      <div className="dup-group-head">
        <strong>{formatBytes(group.size_bytes)}</strong>
        {sizeOnly && <Badge tone="warn">{translate("duplicates.sizeOnly")}</Badge>}
        <span className="muted">{translate("duplicates.copiesN", { count: paths.length })}</span>
      </div>
      {sizeOnly && <p className="muted small dup-size-only-note">{translate("duplicates.sizeOnlyNotMarked")}</p>}
      <ul className="list selectable">
        {paths.map((p, i) => {
          const on = marked.has(p);
          const allowed = canMark(group, marked, p);
          return (
            <li
              key={p}
              ref={i === 0 ? firstRowRef : undefined}
              className={on ? "list-row selected" : allowed ? "list-row" : "list-row disabled"}
              data-path={p}
              onClick={() => !busy && onToggle(p)}
            >
              <div className="cell-main dup-row">
                <input
                  type="checkbox"
                  readOnly
                  tabIndex={-1}
                  checked={on}
                  disabled={!allowed}
                  aria-label={translate("duplicates.markCopy", { name: lastComponent(p) })}
                />
                <ItemIcon spec={pathIcon(p)} />
                <div className="dup-text">
                  <FileLines path={p} />
                  <WhatIsThisButton {...assistant.linkProps} item={{ id: `${group.hash}:${p}`, path: p, size_bytes: group.size_bytes }} />
                </div>
              </div>
              <span>{keep === p && <Badge tone="ok">{translate("duplicates.keep")}</Badge>}</span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
