// The local snapshots of the startup disk, read-only: the list on request and the
// Terminal commands for the user to delete them.
import { useState } from "react";
import { api, type LocalSnapshot, type SnapshotList } from "../api";
import { formatDiskMapDate, translate } from "../i18n";
import { engineWordsText } from "../lib/engineWords";
import { reasonText } from "../lib/failureReason";
import { Card } from "./Card";
import { LoadFailed } from "./LoadFailed";
import { snapshotCommandsText, snapshotDeleteLines } from "./snapshotCommands";
import { Spinner } from "./Spinner";

function entryText(s: LocalSnapshot): string {
  if (s.kind === "time_machine")
    return s.date ? translate("snapshots.tmAt", { date: formatDiskMapDate(s.date) }) : translate("snapshots.tm");
  if (s.kind === "os_update") return translate("snapshots.osUpdate");
  return s.name;
}

function Commands({ snapshots }: { snapshots: LocalSnapshot[] }) {
  const [copied, setCopied] = useState(false);
  const text = snapshotCommandsText(snapshots);
  const copy = () => {
    navigator.clipboard.writeText(text).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), 2000);
      },
      () => undefined,
    );
  };
  return (
    <li>
      {translate("snapshots.howtoStep3")}
      <pre className="snapshot-commands">{text}</pre>
      <button type="button" className="btn small" onClick={copy}>
        {translate(copied ? "snapshots.copied" : "snapshots.copyCommands")}
      </button>
    </li>
  );
}

export function SnapshotsCard() {
  const [list, setList] = useState<SnapshotList | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<unknown>(null);

  const check = async () => {
    setBusy(true);
    setError(null);
    try {
      setList(await api.listLocalSnapshots());
    } catch (e) {
      // An earlier listing says nothing of the snapshots now: neither it nor its commands stay.
      setList(null);
      setError(e);
    } finally {
      setBusy(false);
    }
  };

  const tmCount = list?.snapshots.filter((s) => s.kind === "time_machine").length ?? 0;
  return (
    <Card
      title={translate("snapshots.title")}
      className="snapshots-card"
      actions={
        <button type="button" className="btn small" disabled={busy} onClick={() => void check()}>
          {busy && <Spinner />}
          {translate(list ? "snapshots.recheck" : "snapshots.check")}
        </button>
      }
    >
      <p className="muted">{translate("snapshots.explain")}</p>
      {error !== null && (
        <LoadFailed what={translate("failedStep.snapshotsList")} error={error}>
          {" "}
          <button type="button" className="link-btn" disabled={busy} onClick={() => void check()}>
            {translate("common.retry")}
          </button>
        </LoadFailed>
      )}
      {list && !list.available && list.failure && (
        <p className="note warn" title={engineWordsText(list.error)} data-testid="snapshots-failed">
          {translate("snapshots.failed", { reason: reasonText(list.failure.kind, list.failure.tool) })}
        </p>
      )}
      {list && !list.available && !list.failure && <p>{translate("snapshots.unavailable")}</p>}
      {list && list.available && list.snapshots.length === 0 && <p>{translate("snapshots.none")}</p>}
      {list && list.available && list.snapshots.length > 0 && (
        <>
          <p>
            <strong>{translate("snapshots.count", { count: list.snapshots.length })}</strong>
            {tmCount > 0 && ` · ${translate("snapshots.tmCount", { count: tmCount })}`}
          </p>
          <ul className="snapshot-list">
            {list.snapshots.map((s) => (
              <li key={s.name} title={s.name}>
                {entryText(s)}
              </li>
            ))}
          </ul>
          <p className="muted small">{translate("snapshots.readOnly")}</p>
          <details>
            <summary>{translate("snapshots.howtoTitle")}</summary>
            <ol>
              <li>{translate("snapshots.howtoStep1")}</li>
              {snapshotDeleteLines(list.snapshots).length > 0 && <Commands snapshots={list.snapshots} />}
              <li>{translate("snapshots.howtoStep4")}</li>
            </ol>
          </details>
        </>
      )}
    </Card>
  );
}
