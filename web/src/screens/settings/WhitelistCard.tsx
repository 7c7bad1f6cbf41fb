// The never-clean list: excluded clean targets and home-relative paths.
import { useEffect, useState, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { Plus, X } from "lucide-react";
import { api, errorDetails, errorText } from "../../api";
import { Card, Spinner } from "../../components";
import { translate } from "../../i18n";
import { createWhitelistEditor, type WhitelistField } from "./whitelistEditor";

function EntryEditor({
  field,
  label,
  placeholder,
  entries,
  disabled,
  onAdd,
  onRemove,
}: {
  field: WhitelistField;
  label: string;
  placeholder: string;
  entries: string[];
  disabled: boolean;
  onAdd: (field: WhitelistField, text: string) => boolean;
  onRemove: (field: WhitelistField, entry: string) => void;
}) {
  const [text, setText] = useState("");
  const submit = () => {
    if (onAdd(field, text)) setText("");
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      submit();
    }
  };
  return (
    <div className="wl-editor" data-testid={`wl-${field}`}>
      <label className="wl-label">{label}</label>
      <div className="wl-input-row">
        <input
          type="text"
          className="wl-input"
          value={text}
          placeholder={placeholder}
          aria-label={label}
          disabled={disabled}
          spellCheck={false}
          autoCapitalize="off"
          autoCorrect="off"
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="btn" disabled={disabled} onClick={submit}>
          <Plus size={14} aria-hidden="true" />
          {translate("settings.add")}
        </button>
      </div>
      {entries.length > 0 && (
        <ul className="wl-list">
          {entries.map((entry, index) => (
            <li key={`${index}:${entry}`} className="chip-row">
              <code className="mono">{entry}</code>
              <button
                type="button"
                className="icon-btn"
                disabled={disabled}
                title={translate("settings.remove")}
                aria-label={`${translate("settings.remove")}: ${entry}`}
                onClick={() => onRemove(field, entry)}
              >
                <X size={14} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function WhitelistCard() {
  const [editor] = useState(() => createWhitelistEditor(api));
  const state = useStore(editor);
  useEffect(() => {
    void editor.getState().load();
  }, [editor]);

  const locked = state.wl === null;
  const wl = state.wl ?? { excluded_target_ids: [], excluded_rel_paths: [] };
  return (
    <Card
      title={translate("settings.whitelistTitle")}
      actions={state.saving ? <span className="muted small wl-saving">{translate("whitelist.saving")}</span> : null}
    >
      <p className="muted small card-hint">{translate("settings.whitelistHint")}</p>
      {state.loading && (
        <div className="wl-status muted small">
          <Spinner /> {translate("whitelist.loading")}
        </div>
      )}
      {state.loadError !== null && (
        <div className="note error small wl-note" role="alert" title={errorDetails(state.loadError)} data-testid="wl-load-error">
          <span>{translate("whitelist.loadError", { error: errorText(state.loadError) })}</span>
          <button type="button" className="btn small" onClick={() => void state.load()} disabled={state.loading}>
            {translate("common.retry")}
          </button>
        </div>
      )}
      {state.saveError !== null && (
        <div className="note error small wl-note" role="alert" title={errorDetails(state.saveError)}>
          <span>{translate("whitelist.saveError", { error: errorText(state.saveError) })}</span>
          <button type="button" className="btn small" onClick={state.retrySave} disabled={state.saving}>
            {translate("common.retry")}
          </button>
        </div>
      )}
      <EntryEditor
        field="excluded_target_ids"
        label={translate("settings.excludedTargets")}
        placeholder={translate("settings.excludedTargetsPlaceholder")}
        entries={wl.excluded_target_ids}
        disabled={locked}
        onAdd={state.add}
        onRemove={state.remove}
      />
      <EntryEditor
        field="excluded_rel_paths"
        label={translate("settings.excludedPaths")}
        placeholder={translate("settings.excludedPathsPlaceholder")}
        entries={wl.excluded_rel_paths}
        disabled={locked}
        onAdd={state.add}
        onRemove={state.remove}
      />
    </Card>
  );
}
