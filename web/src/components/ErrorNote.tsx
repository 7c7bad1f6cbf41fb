import { errorDetails, errorText } from "../api/errors";

/** A failure in the language shown; the system's own words, when it was written from their kind, on hover. */
export function ErrorNote({ error }: { error: unknown }) {
  if (error === null || error === undefined) return null;
  return (
    <div className="note error" role="alert" title={errorDetails(error)}>
      {errorText(error)}
    </div>
  );
}
