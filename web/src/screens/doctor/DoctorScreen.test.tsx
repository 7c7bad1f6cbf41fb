import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api, type DoctorReport } from "../../api";
import { setLocale } from "../../i18n";
import { DoctorScreen } from "./DoctorScreen";

const report = (fda: "ok" | "warn"): DoctorReport => ({
  checks: [
    { id: "full_disk_access", level: fda, value: null },
    { id: "disk", level: "error", value: "97%" },
    { id: "memory_pressure", level: "ok", value: "normal" },
    { id: "crashes_app", level: "ok", value: "0" },
    { id: "crashes_all", level: "info", value: "2" },
    { id: "trash_access", level: "ok", value: null },
  ],
  os: "Darwin 15.1",
  arch: "x86_64",
  generated_secs: 1_700_000_000,
});
const settle = () => act(async () => {});

beforeEach(() => setLocale("en"));
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("diagnostics screen", () => {
  it("runs the checks when shown, fills the sentences and copies the report", async () => {
    vi.spyOn(api, "runDoctor").mockResolvedValue(report("warn"));
    const write = vi.fn().mockResolvedValue(undefined);
    Object.assign(navigator, { clipboard: { writeText: write } });
    const go = vi.fn();
    const { rerender } = render(<DoctorScreen active={false} go={go} />);
    expect(api.runDoctor).not.toHaveBeenCalled();
    rerender(<DoctorScreen active go={go} />);
    await settle();
    expect(screen.getByText("97% used — the disk is almost full and your Mac may slow down.")).toBeInTheDocument();
    expect(screen.getByText("2 crash report(s) in the last 7 days.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Open Full Disk Access" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Copy report" }));
    await settle();
    expect(write.mock.calls[0][0]).toContain("[ERROR] disk: 97%");
    expect(screen.getByText("Report copied.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Back to Settings" }));
    expect(go).toHaveBeenCalledWith("settings");
  });

  it("names the copy when the report could not be copied", async () => {
    vi.spyOn(api, "runDoctor").mockResolvedValue(report("ok"));
    Object.assign(navigator, { clipboard: { writeText: vi.fn().mockRejectedValue(new Error("not allowed")) } });
    render(<DoctorScreen active go={() => {}} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Copy report" }));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Could not copy the report: not allowed");
    expect(screen.queryByText("Report copied.")).toBeNull();
  });

  it("offers no Full Disk Access button when the only problem is elsewhere", async () => {
    vi.spyOn(api, "runDoctor").mockResolvedValue(report("ok"));
    render(<DoctorScreen active go={() => {}} />);
    await settle();
    expect(screen.queryByRole("button", { name: "Open Full Disk Access" })).toBeNull();
  });

  // Checks that ran, then a run that failed: the note names the checks, the earlier badges
  // are gone (no OK stands for a check that did not run), and checking again brings them back.
  it.each([
    ["en", "Check again", "The health checks could not run: Read/write error: the system refused"],
    ["pt-BR", "Verificar de novo", "Não foi possível fazer as verificações: Erro de leitura/gravação: o sistema recusou"],
  ] as const)("a run that fails after one that worked shows no earlier result (%s)", async (locale, again, said) => {
    setLocale(locale);
    const run = vi.spyOn(api, "runDoctor").mockResolvedValue(report("warn"));
    const { container } = render(<DoctorScreen active go={() => {}} />);
    await settle();
    expect(container.querySelectorAll("[data-check]")).toHaveLength(6);
    expect(container.querySelectorAll(".badge.ok").length).toBeGreaterThan(0);
    run.mockRejectedValue({ code: "io", message: "erro de E/S", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } });
    fireEvent.click(screen.getByRole("button", { name: again }));
    await settle();
    expect(screen.getByTestId("load-failed")).toHaveTextContent(said);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(container.querySelectorAll("[data-check]")).toHaveLength(0);
    expect(container.querySelector(".badge")).toBeNull();
    // Nothing is offered on the checks that did not run: no report to copy, no way to a
    // permission the run did not find missing.
    expect(screen.getByRole("button", { name: locale === "en" ? "Copy report" : "Copiar relatório" })).toBeDisabled();
    expect(container.querySelector(".btn.primary")).toBeNull();
    run.mockResolvedValue(report("ok"));
    fireEvent.click(screen.getByRole("button", { name: again }));
    await settle();
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(container.querySelectorAll("[data-check]")).toHaveLength(6);
  });

  // A first run that fails ends the wait: what failed, the reason in the language shown and
  // the system's words only on hover.
  it.each([
    ["en", "The health checks could not run: Read/write error: the system refused", "Details: No space left on device (os error 28)"],
    ["pt-BR", "Não foi possível fazer as verificações: Erro de leitura/gravação: o sistema recusou", "Detalhes: No space left on device (os error 28)"],
  ] as const)("says what failed when the first run fails (%s)", async (locale, text, hover) => {
    setLocale(locale);
    vi.spyOn(api, "runDoctor").mockRejectedValue({
      code: "io",
      message: "erro de E/S: No space left on device (os error 28)",
      params: { detail: "No space left on device (os error 28)", reason_kind: "other" },
    });
    const { container } = render(<DoctorScreen active go={() => {}} />);
    await settle();
    expect(screen.getByTestId("load-failed")).toHaveTextContent(text);
    expect(screen.getByTestId("load-failed")).toHaveAttribute("title", hover);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(container.querySelector(".spinner")).toBeNull();
  });
});
