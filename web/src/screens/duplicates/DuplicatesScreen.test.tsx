import { act, configure, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

configure({ asyncUtilTimeout: 15_000 });
import { setLocale } from "../../i18n";

const backend = vi.hoisted(() => ({
  findDuplicates: vi.fn(),
  trashFiles: vi.fn(),
  findSimilarPhotos: vi.fn(),
  photoThumbnail: vi.fn(async () => "data:image/jpeg;base64,AA=="),
}));
vi.mock("../../api/api", () => ({ api: backend }));

import { DuplicatesScreen } from "./DuplicatesScreen";

const groups = () => [
  { hash: "aa", size_bytes: 10, paths: ["/h/a1", "/h/a2", "/h/a3"] },
  { hash: "size-only:9", size_bytes: 9, paths: ["/h/s1", "/h/s2"] },
];

beforeEach(() => {
  setLocale("en");
  vi.clearAllMocks();
});
afterEach(() => setLocale("pt-BR"));

const rows = () => [...document.querySelectorAll(".dup-group .list-row")].map((r) => r.getAttribute("data-path"));

async function searched() {
  backend.findDuplicates.mockResolvedValueOnce(groups());
  render(<DuplicatesScreen />);
  fireEvent.click(screen.getByRole("button", { name: "Find duplicates" }));
  await screen.findByText("2 group(s) of duplicates");
}

describe("DuplicatesScreen", () => {
  it("sends roots from the home folder and the hash bound in bytes", async () => {
    await searched();
    expect(backend.findDuplicates).toHaveBeenCalledWith(["~/Documents", "~/Downloads", "~/Pictures", "~/Movies"], 2 * 1_073_741_824);
    fireEvent.change(document.querySelector("#dup-dirs")!, { target: { value: "Music, /Volumes/Data" } });
    fireEvent.change(document.querySelector("#dup-max-hash")!, { target: { value: "1.5" } });
    backend.findDuplicates.mockResolvedValueOnce([]);
    fireEvent.click(screen.getByRole("button", { name: "Find duplicates" }));
    await screen.findByText("No duplicate files in these folders.");
    expect(backend.findDuplicates).toHaveBeenLastCalledWith(["~/Music", "/Volumes/Data"], 1_610_612_736);
  });

  it("leaves a size-only group unmarked and says why", async () => {
    await searched();
    fireEvent.click(screen.getByRole("button", { name: "Check the extra copies" }));
    const boxes = [...document.querySelectorAll<HTMLInputElement>(".dup-group input")].map((b) => b.checked);
    expect(boxes).toEqual([false, true, true, false, false]);
    expect(screen.getByText(/never checked for you/)).toBeInTheDocument();
    expect(document.querySelector(".action-bar")).toHaveTextContent("2 file(s) 20 B");
  });

  it("takes trashed copies out of the groups at once while the new search runs, and shows none if it fails", async () => {
    await searched();
    fireEvent.click(screen.getByRole("button", { name: "Check the extra copies" }));
    backend.trashFiles.mockResolvedValueOnce({ trashed: ["/h/a2", "/h/a3"], errors: [] });
    let fail!: (e: unknown) => void;
    backend.findDuplicates.mockReturnValueOnce(new Promise((_, reject) => (fail = reject)));
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("2 file(s), 20 B");
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    await screen.findByText("2 file(s) went to the Trash.");
    expect(backend.trashFiles).toHaveBeenCalledWith(["/h/a2", "/h/a3"], false);
    expect(rows()).toEqual(["/h/s1", "/h/s2"]);
    // The groups left were found before the move: once the search after it fails, they are
    // not what is there now. The move's report stays.
    await act(async () => fail({ code: "io", params: { detail: "busy" }, message: "x" }));
    expect(rows()).toEqual([]);
    expect(screen.getByRole("button", { name: "Move to Trash" })).toBeDisabled();
    expect(screen.getByText("2 file(s) went to the Trash.")).toBeInTheDocument();
  });

  it("searches again after a restore and drops the report of the move undone", async () => {
    await searched();
    fireEvent.click(screen.getByRole("button", { name: "Check the extra copies" }));
    backend.trashFiles.mockResolvedValueOnce({ trashed: ["/h/a2"], errors: ["/h/a3: Operation not permitted"] });
    backend.findDuplicates.mockResolvedValueOnce([{ hash: "aa", size_bytes: 10, paths: ["/h/a1", "/h/a3"] }]);
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Move to Trash" }));
    await screen.findByText("1 file(s) went to the Trash.");
    await screen.findByText("1 group(s) of duplicates");
    expect(rows()).toEqual(["/h/a1", "/h/a3"]);

    // The undo put /h/a2 back: the copy is listed again and the report is gone.
    backend.findDuplicates.mockResolvedValueOnce(groups());
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    await screen.findByText("2 group(s) of duplicates");
    expect(rows()).toEqual(["/h/a1", "/h/a2", "/h/a3", "/h/s1", "/h/s2"]);
    expect(screen.queryByText("1 file(s) went to the Trash.")).toBeNull();
    expect(screen.queryByTestId("removal-report")).toBeNull();
    expect(backend.findDuplicates).toHaveBeenCalledTimes(3);
  });

  it("leaves a search never run alone after a restore", async () => {
    render(<DuplicatesScreen />);
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    expect(backend.findDuplicates).not.toHaveBeenCalled();
  });

  it("finds the similar photos again after a restore", async () => {
    const photo = (name: string) => ({ path: `/h/${name}`, size_bytes: 5, modified_secs: 1, width: 2, height: 2 });
    const result = (names: string[]) => ({
      groups: [{ id: "g", photos: names.map(photo), suggested_keep: "/h/p1", max_distance: 2, reclaimable_bytes: 5 }],
      scanned: 3,
      unreadable: 0,
      truncated: false,
    });
    render(<DuplicatesScreen />);
    fireEvent.click(screen.getByRole("tab", { name: "Similar photos" }));
    backend.findSimilarPhotos.mockResolvedValueOnce(result(["p1", "p2", "p3"]));
    fireEvent.click(screen.getByRole("button", { name: "Find similar photos" }));
    await screen.findByText("1 group(s) of similar photos");
    fireEvent.click(document.querySelector('[data-path="/h/p2"] input') as Element);
    backend.trashFiles.mockResolvedValueOnce({ trashed: ["/h/p2"], errors: [] });
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: /Trash/ }));
    await screen.findByText(/went to the Trash/);
    expect(document.querySelector('[data-path="/h/p2"]')).toBeNull();

    backend.findSimilarPhotos.mockResolvedValueOnce(result(["p1", "p2", "p3"]));
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    await vi.waitFor(() => expect(document.querySelector('[data-path="/h/p2"]')).not.toBeNull());
    expect(screen.queryByText(/went to the Trash/)).toBeNull();
  });

  // Photos that could not be read may have their likes: no group found among the others is not none.
  it.each([
    ["en", "Similar photos", "Find similar photos", "No similar photos in what could be read", "2 couldn't be read", "No similar photos in these folders."],
    ["pt-BR", "Fotos parecidas", "Procurar fotos parecidas", "Nenhuma foto parecida no que pôde ser lido", "2 não pode(m) ser lida(s)", "Nenhuma foto parecida nessas pastas."],
  ] as const)("says no similar photo was found in what could be read, not none (%s)", async (locale, tab, start, said, unread, none) => {
    setLocale(locale);
    render(<DuplicatesScreen />);
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    backend.findSimilarPhotos.mockResolvedValueOnce({ groups: [], scanned: 40, unreadable: 2, truncated: false });
    fireEvent.click(screen.getByRole("button", { name: start }));
    await screen.findByText((_, element) => element?.tagName === "H3" && element.textContent?.startsWith(said) === true);
    expect(document.querySelector(".similar-counters")).toHaveTextContent(unread);
    expect(document.body.textContent).not.toContain(none);
    expect(document.body.textContent).not.toMatch(/^0 group|\b0 (group|grupo)/);
  });

  // A folder that could not be listed hides its photos: the tab names it and never says none.
  it.each([
    ["en", "Similar photos", "Find similar photos", "No similar photos in what could be read", "1 folder or file could not be read", "No similar photos in these folders."],
    ["pt-BR", "Fotos parecidas", "Procurar fotos parecidas", "Nenhuma foto parecida no que pôde ser lido", "Não foi possível ler 1 pasta ou arquivo", "Nenhuma foto parecida nessas pastas."],
  ] as const)("names the folders not read instead of no similar photos (%s)", async (locale, tab, start, said, note, none) => {
    setLocale(locale);
    render(<DuplicatesScreen />);
    fireEvent.click(screen.getByRole("tab", { name: tab }));
    backend.findSimilarPhotos.mockResolvedValueOnce({ groups: [], scanned: 40, unreadable: 0, truncated: false, not_read: ["/h/Pictures/Locked"] });
    fireEvent.click(screen.getByRole("button", { name: start }));
    await screen.findByText((_, element) => element?.tagName === "H3" && element.textContent?.startsWith(said) === true);
    const notRead = screen.getByTestId("not-read");
    expect(notRead).toHaveTextContent(note);
    expect(notRead).toHaveTextContent("/h/Pictures/Locked");
    expect(document.body.textContent).not.toContain(none);
  });
});
