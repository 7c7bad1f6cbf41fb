import { errorText } from "../api/errors";
import { useRelativeTime } from "../hooks/useRelativeTime";
import { translate } from "../i18n";
import { Spinner } from "./Spinner";

export interface StatusBadgeProps {
  isLoading?: boolean;
  isStale?: boolean;
  lastUpdated?: number | null;
  error?: unknown;
}

export function StatusBadge({ isLoading, isStale, lastUpdated, error }: StatusBadgeProps) {
  const ago = useRelativeTime(lastUpdated);
  if (error !== null && error !== undefined) {
    return (
      <span className="status-badge error" title={errorText(error)}>
        {translate("statusBadge.error")}
      </span>
    );
  }
  if (isLoading) {
    return (
      <span className={lastUpdated ? "status-badge refreshing" : "status-badge loading"}>
        <Spinner />
        {translate(lastUpdated ? "statusBadge.refreshing" : "statusBadge.loading")}
      </span>
    );
  }
  if (!lastUpdated) return null;
  if (isStale) {
    return (
      <span className="status-badge stale" title={translate("statusBadge.staleHint")}>
        {translate("statusBadge.stale", { ago })}
      </span>
    );
  }
  return <span className="status-badge fresh">{translate("statusBadge.fresh", { ago })}</span>;
}
