// What a move to the Trash did: how much went, and each failure as its own line.
import type { FailureReason } from "../api/types";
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
  className?: string;
}

export function TrashReportCard({ title, success, errorsLabel, errors, reasons, className }: TrashReportCardProps) {
  const outcome = removalOutcome(success ? 1 : 0, failuresOf(errors, reasons));
  return (
    <RemovalReportCard outcome={outcome} titles={{ done: title }} failuresLabel={errorsLabel} className={className}>
      {success && <p className="note ok small">{success}</p>}
    </RemovalReportCard>
  );
}
