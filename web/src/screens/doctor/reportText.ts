// The plain-text health report the user copies for support: no paths, no user name.
import type { CheckLevel, DoctorReport, HealthCheck } from "../../api";
import { dictionaries, fillPlaceholders, getLocale, lookupMessage, translate } from "../../i18n";

export function doctorReportText(report: DoctorReport, header: string, version: string): string {
  const lines = [
    `${header} ${version}`,
    `${report.os} · ${report.arch}`,
    new Date(report.generated_secs * 1000).toISOString(),
    "",
  ];
  for (const check of report.checks) {
    let line = `[${check.level.toUpperCase()}] ${check.id}`;
    if (check.value) line += `: ${check.value}`;
    else if (shownCheck(check, report).kind === "notRead") line += ": not read";
    lines.push(line);
  }
  return lines.join("\n");
}

export function showsFullDiskAccessButton(report: DoctorReport | null): boolean {
  return (report?.checks ?? []).some(
    (c) => (c.id === "full_disk_access" || c.id === "trash_access") && c.level === "warn",
  );
}

export interface ShownCheck {
  /** "notRead": the reading behind the check could not be made; "partial": access not whole. */
  kind: "read" | "notRead" | "partial";
  level: CheckLevel;
  text: string;
}

/**
 * How a check is drawn. A check whose sentence carries its value, answered with none, was
 * not read: it says so, never a sentence with a blank where the count goes. A level with no
 * sentence of its own says the same rather than a dictionary key. Full Disk Access is not
 * drawn as granted when the same report says the Trash could not be read.
 */
export function shownCheck(check: HealthCheck, report: DoctorReport): ShownCheck {
  const dictionary = dictionaries[getLocale()];
  const sentence = lookupMessage(dictionary, `doctor.checks.${check.id}.${check.level}`);
  const notRead = (): ShownCheck => ({
    kind: "notRead",
    level: "info",
    text: lookupMessage(dictionary, `doctor.checks.${check.id}.notRead`) ?? translate("doctor.notRead"),
  });
  if (sentence === undefined || (check.value === null && sentence.includes("{value}"))) return notRead();
  const trashRefused = report.checks.some((c) => c.id === "trash_access" && c.level === "warn");
  if (check.id === "full_disk_access" && check.level === "ok" && trashRefused)
    return { kind: "partial", level: "warn", text: translate("doctor.checks.full_disk_access.trashRefused") };
  return { kind: "read", level: check.level, text: fillPlaceholders(sentence, { value: check.value ?? "" }) };
}
