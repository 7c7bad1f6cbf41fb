import { errorText } from "../api/errors";

export function ErrorNote({ error }: { error: unknown }) {
  if (error === null || error === undefined) return null;
  return (
    <div className="note error" role="alert">
      {errorText(error)}
    </div>
  );
}
