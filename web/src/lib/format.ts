// Sizes, percentages and durations as display text in the current language.
import { getLocale, translate } from "../i18n";

export function localizeDecimal(text: string): string {
  return getLocale() === "pt-BR" ? text.replace(".", ",") : text;
}

const UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatBytes(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes <= 0) return "0 B";
  let unit = Math.min(Math.floor(Math.log10(bytes) / 3), UNITS.length - 1);
  let scaled = bytes / 1000 ** unit;
  // Roll over at 999.95, where one decimal would round up to the next unit.
  if (scaled >= 999.95 && unit < UNITS.length - 1) {
    unit += 1;
    scaled = bytes / 1000 ** unit;
  }
  const decimals = unit === 0 || scaled >= 100 ? 0 : 1;
  return `${localizeDecimal(scaled.toFixed(decimals))} ${UNITS[unit]}`;
}

/**
 * A size that may count an unread part as nothing: "at least" what was read, or "—" when
 * nothing was; a size read whole reads as itself.
 */
export function formatBytesRead(bytes: number | null | undefined, unread: boolean | null | undefined): string {
  if (!unread) return formatBytes(bytes);
  return bytes && bytes > 0 ? translate("common.atLeast", { size: formatBytes(bytes) }) : "—";
}

/** GB with one decimal; a size under 0.1 GB, which would read as 0.0, in its own unit. */
export function formatGb(bytes: number | null | undefined): string {
  const value = bytes && bytes > 0 ? bytes : 0;
  if (value > 0 && value < SMALLEST_GB) return formatBytes(value);
  return `${localizeDecimal((value / 1e9).toFixed(1))} GB`;
}

const SMALLEST_GB = 100_000_000;

export function formatPercent(part: number, total: number | null | undefined): number {
  if (!total) return 0;
  return Math.round((part / total) * 100);
}

export function formatUptime(seconds: number): string {
  const d = Math.floor(seconds / 86400);
  const h = Math.floor((seconds % 86400) / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  return d > 0 ? `${d}d ${h}h` : `${h}h ${m}m`;
}
