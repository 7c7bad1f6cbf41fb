// When the user last cleaned for real, and whether a clean-up reminder is due.
export const LAST_CLEAN_KEY = "nimbra.lastClean.v1";
const DAY_MS = 86_400_000;

export function readLastClean(): number | null {
  const value = Number(localStorage.getItem(LAST_CLEAN_KEY));
  return Number.isFinite(value) && value > 0 ? value : null;
}

export function markLastClean(time: number = Date.now()): void {
  localStorage.setItem(LAST_CLEAN_KEY, String(time));
}

export function daysSince(timestamp: number | null | undefined, now: number = Date.now()): number | null {
  if (!timestamp) return null;
  return Math.max(0, Math.floor((now - timestamp) / DAY_MS));
}

export function isReminderDue(reminderDays: number, lastClean: number | null, now: number = Date.now()): boolean {
  if (!(reminderDays > 0)) return false;
  if (lastClean === null) return true;
  return (daysSince(lastClean, now) ?? 0) >= reminderDays;
}
