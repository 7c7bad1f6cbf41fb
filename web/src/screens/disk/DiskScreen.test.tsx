import { act, fireEvent, render, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../../api";
import { setLocale } from "../../i18n";
import { diskMapStore } from "../../lib/diskMapStore";
import { DiskScreen } from "./DiskScreen";

const settle = () => act(async () => {});

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
});
afterEach(() => {
  diskMapStore.reset();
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

  // [language, the note, the confirmation's warning]
  it.each([
    ["en", /^Couldn't read your “Never clean” list: Read\/write error: the system refused\. Folders it protects may show in the map: look twice before moving one to the Trash\. Try again$/, "Folders it protects may show in the map"],
    ["pt-BR", /^Não foi possível ler a sua lista “Nunca limpar”: Erro de leitura\/gravação: o sistema recusou\. Pastas que ela protege podem aparecer no mapa: confira bem antes de mover alguma para a Lixeira\. Tentar de novo$/, "Pastas que ela protege podem aparecer no mapa"],
  ])("%s: says the whitelist could not be read, warns before a move, and reads it again", async (locale, note, warn) => {
    setLocale(locale as "en" | "pt-BR");
    vi.mocked(api.getWhitelist).mockRejectedValue({ code: "io", message: "x", params: { detail: "Input/output error (os error 5)", reason_kind: "other" } });
    const home = { name: "ana", path: "/Users/ana", size_bytes: 1000, children: [{ name: "Library", path: "/Users/ana/Library", size_bytes: 1000 }] };
    diskMapStore.setState({ root: "~", tree: home, currentNode: home.children[0], scannedRoot: "~" });
    const { getByTestId, queryByTestId, container } = render(<DiskScreen />);
    await settle();
    const said = getByTestId("whitelist-unread");
    expect(said).toHaveTextContent(note);
    expect(within(said).getByTestId("load-failed")).toHaveAttribute("title", expect.stringContaining("Input/output error (os error 5)"));
    fireEvent.click(container.querySelector("#disk-trash")!);
    expect(getByTestId("disk-confirm-whitelist")).toHaveTextContent(warn);
    fireEvent.click(within(document.querySelector(".modal")! as HTMLElement).getAllByRole("button")[0]);

    vi.mocked(api.getWhitelist).mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: ["Library"] });
    const build = vi.spyOn(api, "buildDiskMap").mockResolvedValue({ name: "ana", path: "/Users/ana", size_bytes: 0 });
    fireEvent.click(within(said).getByRole("button"));
    await settle();
    expect(queryByTestId("whitelist-unread")).toBeNull();
    expect(build).toHaveBeenCalledWith("~", 2, { excluded_target_ids: [], excluded_rel_paths: ["Library"] }, true);
  });
});
