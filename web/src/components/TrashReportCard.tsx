// What a move to the Trash did: how much went, and each failure as its own line.
import { Card } from "./Card";

export interface TrashReportCardProps {
  title: string;
  /** The success sentence, shown only when something went to the Trash. */
  success: string | null;
  errorsLabel: string;
  errors: readonly string[];
  className?: string;
}

export function TrashReportCard({ title, success, errorsLabel, errors, className }: TrashReportCardProps) {
  return (
    <Card title={title} className={className}>
      {success && <p className="note ok">{success}</p>}
      {errors.length > 0 && (
        <>
          <p>{errorsLabel}</p>
          <ul className="report-errors">
            {errors.map((e, i) => (
              <li key={i}>{e}</li>
            ))}
          </ul>
        </>
      )}
    </Card>
  );
}
