// The plain-text health report the user copies for support: no paths, no user name.
import type { DoctorReport } from "../../api";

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
    lines.push(line);
  }
  return lines.join("\n");
}

export function showsFullDiskAccessButton(report: DoctorReport | null): boolean {
  return (report?.checks ?? []).some(
    (c) => (c.id === "full_disk_access" || c.id === "trash_access") && c.level === "warn",
  );
}
