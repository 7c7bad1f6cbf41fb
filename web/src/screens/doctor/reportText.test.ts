import { describe, expect, it } from "vitest";
import type { DoctorReport } from "../../api";
import { doctorReportText, showsFullDiskAccessButton } from "./reportText";

const report = (checks: DoctorReport["checks"]): DoctorReport => ({
  checks,
  os: "Darwin 15.1",
  arch: "aarch64",
  generated_secs: 1_700_000_000,
});

describe("doctor report", () => {
  it("is plain text with the header, system line, UTC time and one line per check", () => {
    const text = doctorReportText(
      report([
        { id: "full_disk_access", level: "warn", value: null },
        { id: "disk", level: "ok", value: "64%" },
        { id: "crashes_all", level: "info", value: "" },
      ]),
      "Nimbra Pro report",
      "0.2.2",
    );
    expect(text).toBe(
      [
        "Nimbra Pro report 0.2.2",
        "Darwin 15.1 · aarch64",
        "2023-11-14T22:13:20.000Z",
        "",
        "[WARN] full_disk_access",
        "[OK] disk: 64%",
        "[INFO] crashes_all",
      ].join("\n"),
    );
  });

  it.each([
    [[{ id: "full_disk_access", level: "warn", value: null }], true],
    [[{ id: "trash_access", level: "warn", value: null }], true],
    [[{ id: "full_disk_access", level: "info", value: null }, { id: "disk", level: "error", value: "97%" }], false],
    [[{ id: "trash_access", level: "error", value: null }], false],
  ] as const)("Full Disk Access button for %j: %s", (checks, shown) => {
    expect(showsFullDiskAccessButton(report([...checks]))).toBe(shown);
  });
});
