// Dates and numbers in the current interface language, through the platform's
// locale formatting.

import { getLocale } from "./locale";

const DASH = "—";

function validDate(ms: number): Date | null {
  const d = new Date(ms);
  return Number.isFinite(d.getTime()) ? d : null;
}

/** Local date and time, medium date with short time (history entries). */
export function formatDateTime(ms: number): string {
  const d = validDate(ms);
  return d
    ? d.toLocaleString(getLocale(), { dateStyle: "medium", timeStyle: "short" })
    : DASH;
}

/** Local date, medium style (Trash entries). */
export function formatDate(ms: number): string {
  const d = validDate(ms);
  return d ? d.toLocaleDateString(getLocale(), { dateStyle: "medium" }) : DASH;
}

/** Numeric year, short month name and numeric day (large files). */
export function formatShortDate(ms: number): string {
  const d = validDate(ms);
  return d
    ? d.toLocaleDateString(getLocale(), { year: "numeric", month: "short", day: "numeric" })
    : DASH;
}

/** The platform's default date form of a seconds value; "—" when there is none (0 or missing). */
export function formatDefaultDate(secs: number | null | undefined): string {
  if (!secs) return DASH;
  const d = validDate(secs * 1000);
  return d ? d.toLocaleDateString(getLocale()) : DASH;
}

/**
 * The disk map's modification dates: medium date with short time, "en-US" in
 * English and "pt-BR" otherwise; a text it cannot parse is shown unchanged.
 */
export function formatDiskMapDate(value: string | number): string {
  const d = new Date(value);
  if (!Number.isFinite(d.getTime())) return String(value);
  const tag = getLocale() === "en" ? "en-US" : "pt-BR";
  return d.toLocaleString(tag, { dateStyle: "medium", timeStyle: "short" });
}

/** A number with the current language's separators. */
export function formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
  return new Intl.NumberFormat(getLocale(), options).format(value);
}

/** A plain count with the platform's default grouping (disk-map progress). */
export function formatCount(value: number): string {
  return value.toLocaleString();
}
