// One clean row (the clean screen's, and the developer screen's tool caches): check box,
// icon, label, subtitle, safety and size, with its explanation panel when opened.
import type { ReactNode } from "react";
import { AppWindow, Bot, Brush, Code2, Globe, MessageCircle, Monitor, Package, Trash2 } from "lucide-react";
import { translate } from "../i18n";
import { explainItem, sensitiveReasons, supportSubtitle } from "../knowledge";
import type { CleanRow } from "../lib/cleanRows";
import { memberPaths, rowLabel } from "../lib/cleanRowView";
import { engineWordsText } from "../lib/engineWords";
import { formatBytesRead } from "../lib/format";
import { AppIcon } from "./AppIcon";
import { ExplanationPanel } from "./ExplanationPanel";
import { SafetyBadge } from "./SafetyBadge";
import "./cleanRow.css";

const CATEGORY_ICONS: Record<string, typeof AppWindow> = {
  system: Monitor,
  developer: Code2,
  browser: Globe,
  trash: Trash2,
  ai: Bot,
  communication: MessageCircle,
  design: Brush,
};

function RowIcon({ row }: { row: CleanRow }) {
  const Icon = CATEGORY_ICONS[row.category] ?? Package;
  const glyph = (
    <span className="item-ico" aria-hidden="true">
      <Icon size={16} />
    </span>
  );
  if (row.child && (row.child.app_path || row.child.bundle_hint)) {
    return <AppIcon path={row.child.app_path} bundleHint={row.child.bundle_hint} size={24} fallback={glyph} />;
  }
  return glyph;
}

export interface CleanRowItemProps {
  row: CleanRow;
  label: string;
  selected: boolean;
  /** The selected parent target that already counts this row. */
  parent: CleanRow | null;
  open: boolean;
  onToggle: () => void;
  onExplain: () => void;
  /** Shown under the row's texts (the assistant's "What is this?"). */
  extra?: ReactNode;
}

export function CleanRowItem({ row, label, selected, parent, open, onToggle, onExplain, extra }: CleanRowItemProps) {
  const explanation = explainItem(row);
  const subtitle = supportSubtitle(row) ?? explanation.what;
  const classes = ["list-row", "has-badge", "has-size", "clean-row"];
  if (selected) classes.push("selected");
  if (!row.exists) classes.push("disabled");
  return (
    <li
      className={classes.join(" ")}
      data-testid="clean-row"
      data-id={row.id}
      onClick={row.exists ? onToggle : undefined}
    >
      <div className="clean-row-body">
        <div className="cell-main">
          <input
            type="checkbox"
            checked={selected}
            disabled={!row.exists}
            aria-label={label}
            onClick={(event) => event.stopPropagation()}
            onChange={onToggle}
          />
          <RowIcon row={row} />
          <div className="clean-row-text">
            <span className="clean-row-title">
              <strong>{label}</strong>
              {row.running && (
                <span className="clean-running" title={translate("clean.runningHint", { app: row.running })}>
                  {translate("clean.running")}
                </span>
              )}
            </span>
            <span className="muted small clean-row-sub">{subtitle}</span>
            {row.unread && (
              <span className="small clean-warn" data-testid="clean-row-unread" title={engineWordsText(row.child?.error ?? row.target?.error)}>
                {translate("clean.rowUnread")}
              </span>
            )}
            {selected && parent && (
              <span className="small clean-covered">{translate("clean.coveredByParent", { parent: rowLabel(parent) })}</span>
            )}
            {row.exists && (
              <button
                type="button"
                className="link-btn small"
                aria-expanded={open}
                onClick={(event) => {
                  event.stopPropagation();
                  onExplain();
                }}
              >
                {translate(open ? "explain.hide" : "explain.show")}
              </button>
            )}
            {extra}
          </div>
        </div>
        {open && (
          <ExplanationPanel
            explanation={explanation}
            sensitive={row.sensitive.length > 0 ? sensitiveReasons(row.sensitive) : undefined}
            footer={<Where row={row} />}
          />
        )}
      </div>
      <SafetyBadge safety={row.safety} />
      <span className="cell-size">{row.exists ? formatBytesRead(row.size_bytes, row.unread) : "—"}</span>
    </li>
  );
}

function Where({ row }: { row: CleanRow }) {
  const { paths, more } = memberPaths(row);
  if (!row.child) return <span className="mono small muted">{row.path}</span>;
  return (
    <>
      <strong className="small">{translate("explain.where", { count: row.child.member_count })}</strong>
      {paths.map((path) => (
        <span key={path} className="mono small muted">
          {path}
        </span>
      ))}
      {more > 0 && <span className="muted small">{translate("clean.andMore", { count: more })}</span>}
    </>
  );
}
