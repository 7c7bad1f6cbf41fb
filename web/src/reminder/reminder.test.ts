import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LAST_CLEAN_KEY } from "../lib/lastClean";
import { setLocale } from "../i18n";
import {
  isReminderNotificationDue,
  maybeSendCleanupReminder,
  REMINDER_CHECK_MS,
  REMINDER_NOTIFIED_KEY,
  sendReminderNotification,
} from "./reminder";

const DAY = 86_400_000;
const T0 = Date.UTC(2026, 0, 1, 9, 0, 0);

describe("isReminderNotificationDue", () => {
  it.each([
    // [case, period, lastClean offset days (null = never), notified offset days (null = never), due]
    ["never cleaned", 14, null, null, false],
    ["period 0 (off)", 0, -30, null, false],
    ["13 days since the clean", 14, -13, null, false],
    ["14 days since the clean", 14, -14, null, true],
    ["notified 1 day ago, after the clean", 14, -15, -1, false],
    ["notified 13.9 days ago", 14, -28, -13.9, false],
    ["notified a whole period ago", 14, -28, -14, true],
    ["notified before the last clean", 14, -20, -25, true],
    ["7-day period, notified 7 days ago", 7, -30, -7, true],
  ] as const)("%s → %s", (_name, period, clean, notified, due) => {
    const lastClean = clean === null ? null : T0 + clean * DAY;
    const notifiedAt = notified === null ? null : T0 + notified * DAY;
    expect(isReminderNotificationDue(period, lastClean, notifiedAt, T0)).toBe(due);
  });
});

describe("maybeSendCleanupReminder over time", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
    setLocale("en");
  });
  afterEach(() => {
    vi.useRealTimers();
    setLocale("pt-BR");
  });

  it("posts once per period, counting days from the last clean", async () => {
    localStorage.setItem(LAST_CLEAN_KEY, String(T0 - 14 * DAY));
    const send = vi.fn(async (_title: string, _body: string) => true);
    const check = () => maybeSendCleanupReminder(14, true, send, Date.now());

    expect(await check()).toBe(true);
    expect(send).toHaveBeenLastCalledWith(
      "Time for a Mac clean-up?",
      expect.stringContaining("It's been 14 days since your last cleanup."),
    );
    expect(localStorage.getItem(REMINDER_NOTIFIED_KEY)).toBe(String(T0));

    // The 6-hour checks of the following two weeks post nothing.
    for (let t = REMINDER_CHECK_MS; t < 14 * DAY; t += REMINDER_CHECK_MS) {
      vi.setSystemTime(T0 + t);
      expect(await check()).toBe(false);
    }
    expect(send).toHaveBeenCalledTimes(1);

    vi.setSystemTime(T0 + 14 * DAY);
    expect(await check()).toBe(true);
    expect(send).toHaveBeenCalledTimes(2);
    expect(send.mock.calls[1][1]).toContain("28 days");
  });

  it("restarts the count after a new clean", async () => {
    localStorage.setItem(LAST_CLEAN_KEY, String(T0 - 20 * DAY));
    localStorage.setItem(REMINDER_NOTIFIED_KEY, String(T0 - 6 * DAY));
    const send = vi.fn(async () => true);
    expect(await maybeSendCleanupReminder(14, true, send, T0)).toBe(false);
    localStorage.setItem(LAST_CLEAN_KEY, String(T0));
    expect(await maybeSendCleanupReminder(14, true, send, T0 + 13 * DAY)).toBe(false);
    expect(await maybeSendCleanupReminder(14, true, send, T0 + 14 * DAY)).toBe(true);
  });

  it.each([
    ["notifications off", 14, false],
    ["period off", 0, true],
  ] as const)("%s: nothing is posted and no permission asked", async (_name, days, notify) => {
    localStorage.setItem(LAST_CLEAN_KEY, String(T0 - 60 * DAY));
    const send = vi.fn(async () => true);
    expect(await maybeSendCleanupReminder(days, notify, send, T0)).toBe(false);
    expect(send).not.toHaveBeenCalled();
  });

  it("keeps no time when the notification was refused, so the next check asks again", async () => {
    localStorage.setItem(LAST_CLEAN_KEY, String(T0 - 30 * DAY));
    const send = vi.fn(async () => false);
    expect(await maybeSendCleanupReminder(14, true, send, T0)).toBe(false);
    expect(localStorage.getItem(REMINDER_NOTIFIED_KEY)).toBeNull();
    expect(await maybeSendCleanupReminder(14, true, send, T0 + REMINDER_CHECK_MS)).toBe(false);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("ignores a stored notification time that is not a positive number", async () => {
    localStorage.setItem(LAST_CLEAN_KEY, String(T0 - 14 * DAY));
    localStorage.setItem(REMINDER_NOTIFIED_KEY, "soon");
    const send = vi.fn(async () => true);
    expect(await maybeSendCleanupReminder(14, true, send, T0)).toBe(true);
  });

  it("posts nothing in a plain browser", async () => {
    expect(await sendReminderNotification("t", "b")).toBe(false);
  });
});
