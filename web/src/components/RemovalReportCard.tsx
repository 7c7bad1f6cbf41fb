// The report that follows a removal: its title and badge follow what really happened, and
// everything that stayed is listed with its path and the engine's reason, in the warning
// style when part went and in the error style when nothing did.
import { Fragment, type ReactNode } from "react";
import { translate } from "../i18n";
import {
  NOTE_TONE,
  REMOVAL_TONE,
  failureDetails,
  failurePath,
  failureReasonText,
  type RemovalFailure,
  type RemovalOutcome,
  type RemovalState,
} from "../lib/removalOutcome";
import { Badge } from "./Badge";
import { Card } from "./Card";

export interface RemovalReportCardProps {
  outcome: RemovalOutcome;
  /** A screen's own titles; a state without one uses the shared title. */
  titles?: Partial<Record<RemovalState, string>>;
  /** The heading over the list of what stayed. */
  failuresLabel?: string;
  className?: string;
  /**
   * What went (or would go) and how much. Not shown when nothing went: a count or a size
   * of nothing reads like a result, and the title already says that nothing was removed.
   */
  done?: ReactNode;
  /** The other summary lines, shown whatever happened. */
  children?: ReactNode;
}

export function RemovalReportCard({ outcome, titles, failuresLabel, className, done, children }: RemovalReportCardProps) {
  const { state, failures } = outcome;
  return (
    <Card
      className={`removal-report ${className ?? ""}`.trim()}
      title={titles?.[state] ?? translate(`outcome.title.${state}`)}
      actions={<Badge tone={REMOVAL_TONE[state]}>{translate(`outcome.badge.${state}`)}</Badge>}
    >
      <div className="removal-report-body" data-testid="removal-report" data-state={state}>
        {state !== "none" && done}
        {children}
        {state === "none" && failures.length === 0 && <p className="note error small">{translate("outcome.nothingMoved")}</p>}
        {failures.length > 0 && (
          <div className={`note ${state === "none" ? "error" : "warn"} small removal-failures`} role="alert">
            <strong>{failuresLabel ?? translate("outcome.stayed", { count: failures.length })}</strong>
            <FailureList failures={failures} />
          </div>
        )}
      </div>
    </Card>
  );
}

export function FailureList({ failures, className = "report-errors" }: { failures: readonly RemovalFailure[]; className?: string }) {
  return (
    <ul className={className}>
      {failures.map((failure, i) => (
        <li key={i}>
          <FailureLine failure={failure} />
        </li>
      ))}
    </ul>
  );
}

/** Failures on one line, " · " between them. */
export function FailureRun({ failures, className }: { failures: readonly RemovalFailure[]; className?: string }) {
  return (
    <span className={className}>
      {failures.map((failure, i) => (
        <Fragment key={i}>
          {i > 0 && " · "}
          <FailureLine failure={failure} />
        </Fragment>
      ))}
    </span>
  );
}

/** One failure: its path, when known, and its reason. */
export function FailureLine({ failure }: { failure: RemovalFailure }) {
  const path = failurePath(failure);
  return (
    <>
      {path !== null && (
        <>
          <span className="mono removal-path">{path}</span>
          {": "}
        </>
      )}
      {failure.lead}
      {failure.lead && (failure.kind || failure.error !== undefined || failure.reason) && " — "}
      <FailureReasonText failure={failure} />
    </>
  );
}

/**
 * The reason in the current language: from the kind the engine gave, with its own words
 * (the system's language) only on hover; a refusal from its record.
 */
export function FailureReasonText({ failure }: { failure: RemovalFailure }) {
  return (
    <span className="removal-reason" data-reason-kind={failure.kind} title={failureDetails(failure)}>
      {failureReasonText(failure)}
    </span>
  );
}

export interface RemovalNoteProps {
  outcome: RemovalOutcome;
  failuresLabel?: string;
  className?: string;
  testId?: string;
  /** A screen's own name for the outcome, kept as `data-outcome`. */
  dataOutcome?: string;
  /** What went (or would go) and how much; in its place, when nothing went, the screen's `nothing`. */
  done?: ReactNode;
  /** The screen's words for a run where nothing went; "Nothing went to the Trash." when not given. */
  nothing?: string;
  /** The other lines, shown whatever happened. */
  children?: ReactNode;
}

/**
 * The same report as a note, for a removal reported inside a card of its own. A note has no
 * title to say that nothing went, so it says so itself, also above what stayed.
 */
export function RemovalNote({ outcome, failuresLabel, className, testId, dataOutcome, done, nothing, children }: RemovalNoteProps) {
  const { state, failures } = outcome;
  return (
    <div
      className={`note ${NOTE_TONE[state]} removal-note ${className ?? ""}`.trim()}
      role="status"
      data-testid={testId}
      data-state={state}
      data-outcome={dataOutcome}
    >
      {state === "none" ? <div className="removal-nothing">{nothing ?? translate("outcome.nothingMoved")}</div> : done}
      {children}
      {failures.length > 0 && (
        <div className="removal-failures">
          <strong>{failuresLabel ?? translate("outcome.stayed", { count: failures.length })}</strong>
          <FailureList failures={failures} />
        </div>
      )}
    </div>
  );
}
