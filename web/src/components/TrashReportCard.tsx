// What a move to the Trash did: how much went, and each failure as its own line.
import type { ApiError, FailureReason } from "../api/types";
import { failuresOf, removalOutcome } from "../lib/removalOutcome";
import { RemovalReportCard } from "./RemovalReportCard";

export interface TrashReportCardProps {
  /** The title of a run where everything went. */
  title: string;
  /** The success sentence, shown only when something went to the Trash. */
  success: string | null;
  errorsLabel: string;
  errors: readonly string[];
  /** The engine's reason for each of `errors`, in the same order. */
  reasons?: readonly FailureReason[];
  /** The refusals, whose texts the call layer added to `errors`: told from their records. */
  rejected?: readonly ApiError[];
  className?: string;
}

export function TrashReportCard({ title, success, errorsLabel, errors, reasons, rejected, className }: TrashReportCardProps) {
  const outcome = removalOutcome(success ? 1 : 0, failuresOf(errors, reasons, rejected));
  return (
    <RemovalReportCard outcome={outcome} titles={{ done: title }} failuresLabel={errorsLabel} className={className}>
      {success && <p className="note ok small">{success}</p>}
    </RemovalReportCard>
  );
}
