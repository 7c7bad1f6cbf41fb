import { act, fireEvent, render, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import { setLocale } from "../../i18n";
import { diskMapStore } from "../../lib/diskMapStore";
import { DiskScreen } from "./DiskScreen";

vi.setConfig({ testTimeout: 30_000 });
const settle = () => act(async () => {});

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
});
afterEach(() => {
  diskMapStore.setState({ tree: null, currentNode: null, scannedRoot: null });
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("disk map screen", () => {
  it.each([
    ["en", "Your files", "Your user folder"],
    ["pt-BR", "Arquivos seus", "Sua pasta de usuário"],
  ])("%s: a map of the home folder names it as such, not as a folder of no known kind", async (locale, risk, blurb) => {
    setLocale(locale as "en" | "pt-BR");
    const home = { name: "ana", path: "/Users/ana", size_bytes: 1000, children: [{ name: "Documents", path: "/Users/ana/Documents", size_bytes: 1000 }] };
    diskMapStore.setState({ root: "~", tree: home, currentNode: null, scannedRoot: "~" });
    const { container } = render(<DiskScreen />);
    await settle();
    const hint = container.querySelector(".disk-kind") as HTMLElement;
    expect(hint).toHaveTextContent(risk);
    expect(hint).toHaveTextContent(blurb);
    expect(hint).not.toHaveClass("caution");
  });

  it("ends with the local-snapshots card, which lists only when asked", async () => {
    vi.spyOn(api, "listLocalSnapshots").mockResolvedValue({ available: true, snapshots: [] });
    const { container } = render(<DiskScreen />);
    await settle();
    const cards = [...container.querySelectorAll(".page > .card")];
    const last = cards[cards.length - 1] as HTMLElement;
    expect(last).toHaveTextContent("Local snapshots");
    expect(cards.indexOf(container.querySelector(".disk-config")!)).toBeLessThan(cards.length - 1);
    expect(api.listLocalSnapshots).not.toHaveBeenCalled();
    fireEvent.click(within(last).getByRole("button", { name: "Check snapshots" }));
    await settle();
    expect(api.listLocalSnapshots).toHaveBeenCalledTimes(1);
    expect(within(last).getByText("No local snapshots.")).toBeInTheDocument();
  });
});
