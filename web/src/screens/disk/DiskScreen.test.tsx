import { act, fireEvent, render, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import { setLocale } from "../../i18n";
import { DiskScreen } from "./DiskScreen";

vi.setConfig({ testTimeout: 30_000 });
const settle = () => act(async () => {});

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
});
afterEach(() => {
  vi.restoreAllMocks();
  setLocale("pt-BR");
});

describe("disk map screen", () => {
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
