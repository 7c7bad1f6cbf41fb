import { act, configure, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

configure({ asyncUtilTimeout: 15_000 });
import { setLocale } from "../../i18n";

const backend = vi.hoisted(() => ({ findLargeFiles: vi.fn(), trashFiles: vi.fn() }));
vi.mock("../../api/api", () => ({ api: backend }));

import { largeFilesStore } from "../../lib/largeFilesStore";
import { LargeFilesScreen } from "./LargeFilesScreen";

const file = (name: string, size: number) => ({ path: `/h/${name}`, size_bytes: size, modified_secs: 1_700_000_000 });

beforeEach(() => {
  setLocale("en");
  vi.clearAllMocks();
  largeFilesStore.reset();
});
afterEach(() => setLocale("pt-BR"));

describe("LargeFilesScreen", () => {
  it("searches the default folders from the home folder with the minimum in bytes", async () => {
    backend.findLargeFiles.mockResolvedValueOnce([]);
    render(<LargeFilesScreen />);
    await screen.findByText("0 file(s) found");
    expect(backend.findLargeFiles).toHaveBeenCalledWith(
      ["~/Downloads", "~/Desktop", "~/Documents", "~/Movies", "~/Pictures"],
      52_428_800,
      undefined,
    );
  });

  it.each(["en", "pt-BR"] as const)("%s: a row names the file once and shows the folder it sits in", async (locale) => {
    setLocale(locale);
    const name = "Gravação da reunião de planejamento trimestral com toda a equipe de produto.mov";
    backend.findLargeFiles.mockResolvedValueOnce([{ path: `/h/Movies/Reuniões/${name}`, size_bytes: 300, modified_secs: 1_700_000_000 }]);
    render(<LargeFilesScreen />);
    const row = (await screen.findByText(name)).closest("li") as HTMLElement;
    expect(within(row).getAllByText(name, { exact: false })).toHaveLength(1);
    const folder = row.querySelector(".path-text") as HTMLElement;
    expect(folder).toHaveAttribute("title", "/h/Movies/Reuniões");
    expect(folder).toHaveTextContent("/h/Movies/Reuniões");
  });

  it("brings a first row that arrives under the sticky action bar above it, and leaves one in sight alone", async () => {
    // A short window: the list starts low, where the bar floats over the content.
    const at = (top: number, bottom: number) => ({ top, bottom, left: 0, right: 0, width: 0, height: bottom - top, x: 0, y: top, toJSON: () => ({}) });
    let rowBottom = 560;
    const rect = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this.classList.contains("action-bar")) return at(540, 584) as DOMRect;
      if (this.classList.contains("list-row")) return at(rowBottom - 55, rowBottom) as DOMRect;
      return at(0, 0) as DOMRect;
    });
    const scrollBy = vi.fn();
    backend.findLargeFiles.mockResolvedValue([file("a.iso", 300), file("b.mov", 200)]);
    const { container } = render(
      <main className="content">
        <LargeFilesScreen />
      </main>,
    );
    (container.querySelector(".content") as HTMLElement).scrollBy = scrollBy;
    await screen.findAllByText("a.iso");
    expect(scrollBy).toHaveBeenCalledWith({ top: 20 + 12 });
    // A row already above the bar is left where it is, also after the next search.
    scrollBy.mockClear();
    rowBottom = 500;
    await act(() => largeFilesStore.scan(true));
    expect(scrollBy).not.toHaveBeenCalled();
    rect.mockRestore();
  });

  it("trashes and counts only selected files that the list shows", async () => {
    backend.findLargeFiles.mockResolvedValueOnce([file("a.iso", 300), file("b.mov", 200)]);
    render(<LargeFilesScreen />);
    fireEvent.click((await screen.findAllByText("a.iso"))[0]);
    fireEvent.click(screen.getAllByText("b.mov")[0]);
    // A new search no longer lists a.iso: the selection keeps it, the request must not.
    backend.findLargeFiles.mockResolvedValueOnce([file("b.mov", 200), file("c.dmg", 100)]);
    await act(() => largeFilesStore.scan(true));
    backend.trashFiles.mockResolvedValueOnce({ trashed: ["/h/b.mov"], errors: [] });
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("1 file(s), 200 B");
    fireEvent.click(within(dialog).getByRole("button", { name: "Move to Trash" }));
    await screen.findByText("1 file(s) went to the Trash (200 B).");
    expect(backend.trashFiles).toHaveBeenCalledWith(["/h/b.mov"], false);
    expect(screen.queryAllByText("b.mov")).toHaveLength(0);
  });

  it("tells a refusal once, in the report, when nothing moved", async () => {
    backend.findLargeFiles.mockResolvedValueOnce([file("a.iso", 300)]);
    render(<LargeFilesScreen />);
    fireEvent.click((await screen.findAllByText("a.iso"))[0]);
    backend.trashFiles.mockResolvedValueOnce({ trashed: [], errors: ["/h/a.iso: refused"] });
    fireEvent.click(screen.getByRole("button", { name: "Move to Trash" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Move to Trash" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("/h/a.iso: refused");
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    expect(document.body.textContent?.split("refused")).toHaveLength(2);
    expect(screen.getAllByText("a.iso").length).toBeGreaterThan(0);
  });
});
