// "just now", "5 min ago"... for an epoch-milliseconds value, kept current every minute.
import { useEffect, useState } from "react";
import { translate } from "../i18n";

export function relativeTimeText(timestamp: number, now: number = Date.now()): string {
  const seconds = Math.floor((now - timestamp) / 1000);
  if (seconds < 60) return translate("time.justNow");
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return translate("time.minutesAgo", { n: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return translate("time.hoursAgo", { n: hours });
  return translate("time.daysAgo", { n: Math.floor(hours / 24) });
}

export function useRelativeTime(timestamp: number | null | undefined): string {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!timestamp) return;
    const timer = setInterval(() => setTick((t) => t + 1), 60_000);
    return () => clearInterval(timer);
  }, [timestamp]);
  return timestamp ? relativeTimeText(timestamp) : "";
}
