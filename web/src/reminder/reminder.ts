// The clean-up reminder: a system notification when the last clean is older than the
// chosen period, at most one per period. Everything it needs lives in local storage,
// so the once-per-period rule holds across restarts.
//
//   await maybeSendCleanupReminder(settings.reminderDays, settings.reminderNotify)
import { isDesktopHost, loadNotificationModule } from "../api";
import { translate } from "../i18n";
import { daysSince, isReminderDue, readLastClean } from "../lib/lastClean";

export const REMINDER_NOTIFIED_KEY = "nimbra.reminderNotified.v1";
export const REMINDER_CHECK_MS = 6 * 60 * 60 * 1000;
const DAY_MS = 86_400_000;

export function readReminderNotified(): number | null {
  try {
    const value = Number(localStorage.getItem(REMINDER_NOTIFIED_KEY) ?? NaN);
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
}

export function isReminderNotificationDue(
  reminderDays: number,
  lastClean: number | null,
  notifiedAt: number | null,
  now: number,
): boolean {
  // Never cleaned: the home screen's banner speaks for that case.
  if (lastClean === null) return false;
  if (!isReminderDue(reminderDays, lastClean, now)) return false;
  const notifiedThisPeriod =
    notifiedAt !== null && notifiedAt > lastClean && now - notifiedAt < reminderDays * DAY_MS;
  return !notifiedThisPeriod;
}

export async function sendReminderNotification(title: string, body: string): Promise<boolean> {
  if (!isDesktopHost) return false;
  const notifications = await loadNotificationModule();
  let permitted = await notifications.isPermissionGranted();
  if (!permitted) permitted = (await notifications.requestPermission()) === "granted";
  if (!permitted) return false;
  await notifications.sendNotification({ title, body });
  return true;
}

export async function maybeSendCleanupReminder(
  reminderDays: number,
  reminderNotify: boolean,
  send: (title: string, body: string) => Promise<boolean> = sendReminderNotification,
  now: number = Date.now(),
): Promise<boolean> {
  if (!reminderNotify) return false;
  const lastClean = readLastClean();
  if (!isReminderNotificationDue(reminderDays, lastClean, readReminderNotified(), now)) return false;
  const days = daysSince(lastClean, now) ?? reminderDays;
  const posted = await send(translate("reminder.notifyTitle"), translate("reminder.notifyBody", { days }));
  if (posted) localStorage.setItem(REMINDER_NOTIFIED_KEY, String(now));
  return posted;
}
