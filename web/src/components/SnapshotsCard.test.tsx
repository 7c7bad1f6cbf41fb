import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { api } from "../api";
import { setLocale } from "../i18n";
import { SnapshotsCard } from "./SnapshotsCard";

const settle = () => act(async () => {});
beforeEach(() => setLocale("en"));
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("snapshots card", () => {
  it("lists on request and offers deletion commands for Time Machine snapshots only", async () => {
    vi.spyOn(api, "listLocalSnapshots").mockResolvedValue({
      available: true,
      snapshots: [
        { name: "com.apple.TimeMachine.2024-03-05-141530.local", kind: "time_machine", date: "2024-03-05T14:15:30" },
        { name: "com.apple.TimeMachine.2024-03-04-100000.interim", kind: "time_machine", date: "2024-03-04T10:00:00" },
        { name: "com.apple.os.update-ABC", kind: "os_update", date: null },
        { name: "com.apple.other", kind: "other", date: null },
      ],
    });
    const { container } = render(<SnapshotsCard />);
    expect(api.listLocalSnapshots).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Check snapshots" }));
    await settle();
    expect(screen.getByText("4 snapshot(s)")).toBeInTheDocument();
    expect(screen.getByText(/2 from Time Machine/)).toBeInTheDocument();
    expect(screen.getByText("macOS update")).toBeInTheDocument();
    expect(screen.getByText("com.apple.other")).toBeInTheDocument();
    expect(container.querySelector(".snapshot-commands")!.textContent).toBe(
      "tmutil listlocalsnapshots /\nsudo tmutil deletelocalsnapshots 2024-03-05-141530",
    );
    expect(screen.getByRole("button", { name: "Check again" })).toBeInTheDocument();
  });

  it("says so in words when the tool is unavailable", async () => {
    vi.spyOn(api, "listLocalSnapshots").mockResolvedValue({ available: false, snapshots: [] });
    render(<SnapshotsCard />);
    fireEvent.click(screen.getByRole("button", { name: "Check snapshots" }));
    await settle();
    expect(screen.getByText("Couldn't list the snapshots on this Mac.")).toBeInTheDocument();
  });

  it.each([
    ["en", { kind: "timed_out" as const, tool: "tmutil" }, "Couldn't list the snapshots: tmutil gave no answer in time."],
    ["en", { kind: "tool_unavailable" as const, tool: "tmutil" }, "Couldn't list the snapshots: tmutil could not run (not installed or not allowed)."],
    ["pt-BR", { kind: "tool_failed" as const, tool: "tmutil" }, "Não deu para listar os snapshots: tmutil informou uma falha."],
  ] as const)("%s: a tmutil that is there and failed is named with why, its words on hover", async (locale, failure, want) => {
    setLocale(locale);
    vi.spyOn(api, "listLocalSnapshots").mockResolvedValue({
      available: false,
      snapshots: [],
      failure,
      error: "tmutil listlocalsnapshots: sem resposta em 30s",
    });
    render(<SnapshotsCard />);
    fireEvent.click(screen.getByRole("button", { name: locale === "en" ? "Check snapshots" : "Verificar snapshots" }));
    await settle();
    const note = screen.getByTestId("snapshots-failed");
    expect(note).toHaveTextContent(want);
    // The runner's words read in the language shown, the program named as it said.
    expect(note).toHaveAttribute("title", `tmutil listlocalsnapshots: ${locale === "en" ? "no answer in" : "sem resposta em"} 30s`);
    expect(screen.queryByText(/on this Mac|neste Mac/)).toBeNull();
  });
});

// A listing that worked, then one that failed: the note names the listing with the way to
// list again, and neither the earlier snapshots nor their Terminal commands stay shown.
describe("a listing that fails after one that worked", () => {
  it.each([
    ["en", "Check again", "Could not list the local snapshots: Read/write error: the system refused", "Try again"],
    ["pt-BR", "Verificar de novo", "Não foi possível listar os snapshots locais: Erro de leitura/gravação: o sistema recusou", "Tentar de novo"],
  ] as const)("%s", async (locale, again, said, retry) => {
    setLocale(locale);
    const list = vi.spyOn(api, "listLocalSnapshots").mockResolvedValue({
      available: true,
      snapshots: [{ name: "com.apple.TimeMachine.2024-03-05-141530.local", kind: "time_machine", date: "2024-03-05T14:15:30" }],
    });
    const { container } = render(<SnapshotsCard />);
    fireEvent.click(screen.getByRole("button", { name: locale === "en" ? "Check snapshots" : "Verificar snapshots" }));
    await settle();
    expect(container.querySelectorAll(".snapshot-list li")).toHaveLength(1);
    list.mockRejectedValue({ code: "io", message: "erro de E/S", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } });
    fireEvent.click(screen.getByRole("button", { name: again }));
    await settle();
    expect(screen.getByTestId("load-failed")).toHaveTextContent(said);
    expect(screen.getByTestId("load-failed")).toHaveAttribute("title", locale === "en" ? "Details: Input/output error (os error 5)" : "Detalhes: Input/output error (os error 5)");
    expect(container.querySelector(".snapshot-list")).toBeNull();
    expect(container.querySelector(".snapshot-commands")).toBeNull();
    expect(container.textContent).not.toMatch(/snapshot\(s\)/);

    list.mockResolvedValue({ available: true, snapshots: [] });
    fireEvent.click(screen.getByRole("button", { name: retry }));
    await settle();
    expect(screen.queryByTestId("load-failed")).toBeNull();
    expect(screen.getByText(locale === "en" ? "No local snapshots." : "Nenhum snapshot local.")).toBeInTheDocument();
  });
});
