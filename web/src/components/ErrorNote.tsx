import { engineErrorDetail, errorText } from "../api/errors";
import { translate } from "../i18n";

export function ErrorNote({ error }: { error: unknown }) {
  if (error === null || error === undefined) return null;
  // The engine's own words stay out of the text, and are there on hover.
  const detail = engineErrorDetail(error);
  return (
    <div className="note error" role="alert" title={detail ? translate("outcome.reason.details", { detail }) : undefined}>
      {errorText(error)}
    </div>
  );
}
