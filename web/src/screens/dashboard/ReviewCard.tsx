// What the smart scan found that needs the user's eye: five rows leading to the screen
// that handles each, and the panel where forgotten installers and device backups are
// chosen and moved to the Trash, with how that removal went.
import { NOTE_TONE, removalState } from "../../lib/removalOutcome";
import { Archive, Hammer, PackageX, Smartphone, Trash2, type LucideIcon } from "lucide-react";
import { Badge, Card, ConfirmDialog, ErrorNote, FailureLine, ItemIcon, PathText, atLeast, notReadText, pathIcon } from "../../components";
import type { ForgottenScan } from "../../api/types";
import { errorDetails, errorText } from "../../api/errors";
import { formatDefaultDate, translate } from "../../i18n";
import { formatBytes, formatBytesRead } from "../../lib/format";
import { useState } from "react";
import {
  FORGOTTEN_MIN_AGE_DAYS,
  backupRow,
  forgottenNotRead,
  installerRow,
  type ForgottenKind,
  type ForgottenOutcome,
  type ForgottenRow,
  type ForgottenTexts,
  type SmartScanSummary,
} from "./dashboardModel";

export const UNINSTALL_TAB_KEY = "nimbra.uninstallTab";

export interface ReviewCardProps {
  summary: SmartScanSummary;
  forgotten: ForgottenScan | null;
  panel: ForgottenKind | null;
  selection: ReadonlySet<string>;
  busy: boolean;
  outcome: ForgottenOutcome | null;
  error: unknown;
  go: (screen: "uninstall" | "clean" | "trash") => void;
  onTogglePanel: (kind: ForgottenKind) => void;
  onToggleRow: (path: string) => void;
  onTrash: () => void;
  /** The build folders the developer row speaks of could not be looked for: its figure is not known. */
  devUnread?: boolean;
  /** Part of the project scan was not read: the developer figure is a floor. */
  devPartial?: boolean;
}

interface ReviewRow {
  id: string;
  icon: LucideIcon;
  tint: string;
  title: string;
  hint: string;
  /** The system's own words of a failure the hint names, or the places it says were not read. */
  hintTitle?: string;
  /** Null: not read, shown as "—". */
  bytes: number | null;
  /** Part of what `bytes` comes from could not be read: it is a lower bound. */
  partial?: boolean;
  disabled: boolean;
  pressed?: boolean;
  onClick: () => void;
}

const forgottenTexts = (): ForgottenTexts => ({
  source: (source) => translate(`forgotten.source.${source}`),
  downloadedOn: (date) => translate("forgotten.downloadedOn", { date }),
  unknownDevice: translate("forgotten.unknownDevice"),
  lastBackup: (date) => translate("forgotten.lastBackup", { date }),
  date: formatDefaultDate,
});

const NOT_READ = "—";

export function ReviewCard(props: ReviewCardProps) {
  const { summary, panel, go, onTogglePanel } = props;
  // Installers and backups come from one scan: when it failed, both rows say so.
  const forgottenUnread = summary.forgottenError !== null && summary.forgottenError !== undefined;
  const forgottenHint = forgottenUnread ? translate("dashboard.tileForgottenNotRead", { error: errorText(summary.forgottenError) }) : "";
  const forgottenTitle = forgottenUnread ? errorDetails(summary.forgottenError) : undefined;
  // Leftovers in folders the scan could not read are not counted: said, figures a lower bound.
  const orphansUnread = summary.orphansUnread ?? [];
  const orphansPartial = !summary.orphansNotRead && orphansUnread.length > 0;
  // Read in part: what was found is shown, with how many places could not be read.
  const installersPartial = !forgottenUnread && summary.installersNotRead.length > 0;
  const backupsPartial = !forgottenUnread && summary.backupsNotRead.length > 0;
  const rows: ReviewRow[] = [
    {
      id: "orphans",
      icon: PackageX,
      tint: "#a2845e",
      title: translate("dashboard.tileOrphans"),
      hint: summary.orphansNotRead
        ? translate("dashboard.tileOrphansNotRead")
        : orphansPartial
          ? notReadText(orphansUnread.length)
          : translate("dashboard.tileOrphansHint", { count: summary.orphanCount }),
      hintTitle: orphansPartial ? orphansUnread.join("\n") : undefined,
      bytes: summary.orphansNotRead ? null : summary.orphanBytes,
      partial: orphansPartial || summary.orphanSizesUnread,
      disabled: !summary.orphansNotRead && !orphansPartial && summary.orphanCount === 0,
      onClick: () => {
        try {
          sessionStorage.setItem(UNINSTALL_TAB_KEY, "orphans");
        } catch {
          // The uninstall screen then opens at its first tab.
        }
        go("uninstall");
      },
    },
    {
      id: "installers",
      icon: Archive,
      tint: "#ff9f0a",
      title: translate("dashboard.tileInstallers"),
      hint: forgottenUnread
        ? forgottenHint
        : installersPartial
          ? translate("dashboard.tileInstallersPartial", { count: summary.installerCount, unread: summary.installersNotRead.length })
          : translate("dashboard.tileInstallersHint", { count: summary.installerCount, days: FORGOTTEN_MIN_AGE_DAYS }),
      hintTitle: forgottenUnread ? forgottenTitle : installersPartial ? summary.installersNotRead.join("\n") : undefined,
      bytes: forgottenUnread || (installersPartial && summary.installerCount === 0) ? null : summary.installerBytes,
      partial: installersPartial,
      // Opened, the panel names what could not be read.
      disabled: forgottenUnread || (summary.installerCount === 0 && !installersPartial),
      pressed: panel === "installers",
      onClick: () => onTogglePanel("installers"),
    },
    {
      id: "backups",
      icon: Smartphone,
      tint: "#5e5ce6",
      title: translate("dashboard.tileBackups"),
      hint: forgottenUnread
        ? forgottenHint
        : summary.backupsNeedFda
        ? translate("dashboard.needsFda")
        : summary.backupsOutsideHome
          ? translate("dashboard.backupsOutsideHome")
          : backupsPartial
            ? translate("dashboard.tileBackupsPartial", { count: summary.backupCount, unread: summary.backupsNotRead.length })
            : translate("dashboard.tileBackupsHint", { count: summary.backupCount }),
      hintTitle: forgottenUnread ? forgottenTitle : backupsPartial ? summary.backupsNotRead.join("\n") : undefined,
      bytes: forgottenUnread || (backupsPartial && summary.backupCount === 0) ? null : summary.backupBytes,
      partial: backupsPartial,
      disabled: forgottenUnread || (summary.backupCount === 0 && (!backupsPartial || summary.backupsNeedFda)),
      pressed: panel === "backups",
      onClick: () => onTogglePanel("backups"),
    },
    {
      id: "dev",
      icon: Hammer,
      tint: "#30d158",
      title: translate("dashboard.tileDev"),
      hint: translate("dashboard.tileDevHint"),
      bytes: summary.itemsError !== null || props.devUnread ? null : summary.devBytes,
      partial: props.devPartial === true || summary.devNotRead,
      disabled: false,
      onClick: () => go("clean"),
    },
    {
      id: "trash",
      icon: Trash2,
      tint: "#8e8e93",
      title: translate("dashboard.tileTrash"),
      hint: translate(summary.trashNotRead ? "dashboard.tileTrashNotRead" : "dashboard.tileTrashHint"),
      bytes: summary.trashNotRead ? null : summary.trashBytes,
      partial: summary.trashSizesUnread === true,
      // Nothing to review on a figure that was not read.
      disabled: summary.trashNotRead,
      onClick: () => go("trash"),
    },
  ];

  return (
    <Card
      className="home-review"
      title={translate("dashboard.reviewTitle", {
        size: summary.reviewPartial ? NOT_READ : atLeast(formatBytes(summary.reviewBytes), orphansPartial),
      })}
    >
      <ul className="list home-review-list" data-testid="home-review">
        {rows.map((row) => {
          const Icon = row.icon;
          return (
            <li key={row.id} className="list-row has-size home-review-row" data-row={row.id}>
              <div className="cell-main">
                <span className="item-ico" style={{ ["--ico-tint" as string]: row.tint }} aria-hidden>
                  <Icon size={16} aria-hidden />
                </span>
                <div className="home-row-text">
                  <strong>{row.title}</strong>
                  <span className="muted small" title={row.hintTitle}>
                    {row.hint}
                  </span>
                </div>
              </div>
              <span className={row.bytes === null ? "cell-size muted" : "cell-size"}>
                {row.bytes === null ? NOT_READ : formatBytesRead(row.bytes, row.partial === true)}
              </span>
              <button
                type="button"
                className={row.pressed ? "btn small ghost pressed" : "btn small ghost"}
                aria-expanded={row.pressed}
                disabled={row.disabled}
                onClick={row.onClick}
              >
                {translate("dashboard.review")}
              </button>
            </li>
          );
        })}
      </ul>
      {(panel !== null || props.outcome !== null || props.error !== null) && <ForgottenPanel {...props} />}
    </Card>
  );
}

function ForgottenPanel({ forgotten, panel, selection, busy, outcome, error, onToggleRow, onTrash }: ReviewCardProps) {
  const [confirming, setConfirming] = useState(false);
  const texts = forgottenTexts();
  const rows: ForgottenRow[] =
    panel === "installers"
      ? (forgotten?.installers ?? []).map((i) => installerRow(i, texts))
      : panel === "backups"
        ? (forgotten?.ios_backups ?? []).map((b) => backupRow(b, texts))
        : [];
  const all = [...(forgotten?.installers ?? []), ...(forgotten?.ios_backups ?? [])];
  const chosen = all.filter((entry) => selection.has(entry.path));
  const chosenBytes = chosen.reduce((total, entry) => total + entry.size_bytes, 0);
  const notRead = new Set(forgotten?.not_read ?? []);
  const unreadHere = forgottenNotRead(forgotten)[panel === "backups" ? "backups" : "installers"];
  // An item whose size counts an unread part makes the chosen total "at least".
  const chosenSize = formatBytesRead(chosenBytes, chosen.some((entry) => notRead.has(entry.path)));

  return (
    <div className="home-forgotten" data-testid="forgotten-panel" data-kind={panel ?? ""}>
      <ForgottenReport outcome={outcome} selection={selection} />
      <ErrorNote error={error} />
      {panel !== null && (
        <>
          <h4 className="home-forgotten-title">
            {translate(panel === "installers" ? "forgotten.installersTitle" : "forgotten.backupsTitle")}
          </h4>
          {panel === "backups" && rows.length > 0 && <p className="note warn small">{translate("forgotten.backupWarning")}</p>}
          {panel !== null && unreadHere.length > 0 && (
            <div className="note warn small" role="status" data-testid="forgotten-not-read">
              <p>{translate("forgotten.notRead")}</p>
              <ul>
                {unreadHere.map((path) => (
                  <li key={path} className="mono">
                    {path}
                  </li>
                ))}
              </ul>
            </div>
          )}
          {rows.length === 0 ? (
            // With a place not read, nothing found there is no "none".
            unreadHere.length === 0 && <p className="muted">{translate("forgotten.none")}</p>
          ) : (
            <ul className="list selectable home-forgotten-list">
              {rows.map((row) => {
                const on = selection.has(row.path);
                const spec = panel === "installers" ? pathIcon(row.path) : { icon: Smartphone, tint: "gray" as const };
                return (
                  <li
                    key={row.path}
                    className={on ? "list-row has-size selected" : "list-row has-size"}
                    data-testid="forgotten-row"
                    data-path={row.path}
                    onClick={() => onToggleRow(row.path)}
                  >
                    <div className="cell-main">
                      <input
                        type="checkbox"
                        checked={on}
                        onChange={() => onToggleRow(row.path)}
                        onClick={(event) => event.stopPropagation()}
                        aria-label={row.title}
                      />
                      <ItemIcon spec={spec} />
                      <div className="home-row-text">
                        <strong>{row.title}</strong>
                        {row.subParts ? (
                          <span className="small muted home-row-sub" title={row.sub}>
                            <span className="home-row-sub-text">{row.subParts[0]}</span>
                            <PathText path={row.subParts[1]} />
                            <span className="home-row-sub-text">{row.subParts[2]}</span>
                          </span>
                        ) : (
                          <span className="small muted">{row.sub}</span>
                        )}
                      </div>
                    </div>
                    <span className="cell-size">{formatBytesRead(row.size_bytes, notRead.has(row.path))}</span>
                  </li>
                );
              })}
            </ul>
          )}
          <div className="home-forgotten-actions">
            <Badge tone={chosen.length > 0 ? "info" : "neutral"}>
              {translate("forgotten.selectedTotal", { size: chosenSize })}
            </Badge>
            <button
              type="button"
              className="btn danger"
              data-testid="forgotten-trash"
              disabled={busy || chosen.length === 0}
              onClick={() => setConfirming(true)}
            >
              {translate("forgotten.moveToTrash")}
            </button>
          </div>
        </>
      )}
      <ConfirmDialog
        open={confirming}
        danger
        title={translate("forgotten.confirmTitle")}
        body={<p>{translate("forgotten.confirmBody", { count: chosen.length, size: chosenSize })}</p>}
        confirmLabel={translate("forgotten.moveToTrash")}
        onConfirm={() => {
          setConfirming(false);
          onTrash();
        }}
        onCancel={() => setConfirming(false)}
      />
    </div>
  );
}

function ForgottenReport({ outcome, selection }: { outcome: ForgottenOutcome | null; selection: ReadonlySet<string> }) {
  if (!outcome) return null;
  const size = formatBytes(outcome.movedBytes);
  if (outcome.failed.length === 0) {
    return (
      <p className="note ok small" data-testid="forgotten-outcome">
        {translate("forgotten.movedAll", { count: outcome.moved, size })}
      </p>
    );
  }
  return (
    <div
      className={`note ${NOTE_TONE[removalState(outcome.moved, outcome.failed.length)]} small home-forgotten-failed`}
      data-testid="forgotten-outcome"
      data-failed={outcome.failed.length}
    >
      {outcome.moved > 0 && <p>{translate("forgotten.movedSome", { moved: outcome.moved, count: outcome.requested, size })}</p>}
      <p>
        <strong>{translate("forgotten.failedTitle", { count: outcome.failed.length })}</strong>
      </p>
      <ul>
        {outcome.failures.length > 0
          ? outcome.failures.map((failure, i) => (
              <li key={i}>
                <FailureLine failure={failure} />
              </li>
            ))
          : outcome.failed.map((path) => (
              <li key={path} className="mono">
                {path}
              </li>
            ))}
      </ul>
      {outcome.failed.some((path) => selection.has(path)) && <p>{translate("forgotten.failedRetry")}</p>}
    </div>
  );
}
