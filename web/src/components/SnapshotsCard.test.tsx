import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.setConfig({ testTimeout: 30_000 });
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
