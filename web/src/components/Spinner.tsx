import { translate } from "../i18n";

export function Spinner() {
  return <span className="spinner" role="status" aria-label={translate("common.loading")} />;
}
