import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { DiskMapNode } from "../api/types";
import { setLocale } from "../i18n";
import { Treemap } from "./Treemap";
import { GATHERED_COLOR, OUTROS, isLightColor, labelMode, nameFits, squarify, tileColor, treemapTiles, type Rect } from "./treemapLayout";

beforeEach(() => setLocale("en"));
afterEach(() => setLocale("pt-BR"));

const texts = { otherItems: "Other items", othersCount: (n: number) => `${n} others` };
const node = (name: string, size: number, extra: Partial<DiskMapNode> = {}): DiskMapNode => ({
  name,
  path: `~/${name}`,
  size_bytes: size,
  ...extra,
});

describe("squarified layout", () => {
  const zero = (x: number, y: number): Rect => ({ x, y, w: 0, h: 0 });
  const cases: [string, number[], Rect, Rect[]][] = [
    [
      "the classic seven values in 6 × 4: rows grow while the worst ratio does not",
      [6, 6, 4, 3, 2, 2, 1],
      { x: 0, y: 0, w: 6, h: 4 },
      [
        { x: 0, y: 0, w: 3, h: 2 },
        { x: 0, y: 2, w: 3, h: 2 },
        { x: 3, y: 0, w: 12 / 7, h: 7 / 3 },
        { x: 3 + 12 / 7, y: 0, w: 3 - 12 / 7, h: 7 / 3 },
        { x: 3, y: 7 / 3, w: 1.2, h: 5 / 3 },
        { x: 4.2, y: 7 / 3, w: 1.2, h: 5 / 3 },
        { x: 5.4, y: 7 / 3, w: 0.6, h: 5 / 3 },
      ],
    ],
    [
      "unsorted values come back at their own index; a zero keeps an empty box at the corner",
      [1, 0, 3],
      { x: 10, y: 20, w: 100, h: 50 },
      [{ x: 85, y: 20, w: 25, h: 50 }, zero(10, 20), { x: 10, y: 20, w: 75, h: 50 }],
    ],
    ["one value fills the rectangle", [5], { x: 0, y: 0, w: 40, h: 90 }, [{ x: 0, y: 0, w: 40, h: 90 }]],
    ["no room: every box empty", [3, 2], { x: 1, y: 2, w: 0, h: 50 }, [zero(1, 2), zero(1, 2)]],
    ["nothing above zero", [0, -4], { x: 0, y: 0, w: 10, h: 10 }, [zero(0, 0), zero(0, 0)]],
    ["no values", [], { x: 0, y: 0, w: 10, h: 10 }, []],
  ];
  it.each(cases)("%s", (_name, values, rect, want) => {
    const got = squarify(values, rect);
    expect(got).toHaveLength(want.length);
    got.forEach((r, i) => {
      for (const k of ["x", "y", "w", "h"] as const) expect(r[k]).toBeCloseTo(want[i][k], 9);
    });
  });

  it("covers the rectangle exactly, without overlap, for many uneven values", () => {
    const values = Array.from({ length: 200 }, (_, i) => ((i * 7919) % 997) + 1);
    const rects = squarify(values, { x: 0, y: 0, w: 800, h: 360 });
    const area = rects.reduce((s, r) => s + r.w * r.h, 0);
    expect(area).toBeCloseTo(800 * 360, 3);
    for (const r of rects) {
      expect(r.x + r.w).toBeLessThanOrEqual(800 + 1e-6);
      expect(r.y + r.h).toBeLessThanOrEqual(360 + 1e-6);
    }
  });
});

describe("treemap tiles", () => {
  it("gives 11 tiles and gathers the rest of 20 equal children with 12 tiles at most", () => {
    const parent = node("p", 2000, { children: Array.from({ length: 20 }, (_, i) => node(`c${i}`, 100)) });
    const tiles = treemapTiles(parent, 12, 0.02, texts)!;
    expect(tiles).toHaveLength(12);
    const rest = tiles[11];
    expect(rest.node).toMatchObject({ name: "9 others", path: OUTROS, size_bytes: 900 });
    expect(rest.isOutros).toBe(true);
    expect(rest.color).toBe(GATHERED_COLOR);
    expect(tiles[0].share).toBeCloseTo(0.05);
  });

  it.each([
    ["a small child alone in the rest gets its own tile", [500, 490, 5], 0.02, ["a", "b", "c"]],
    ["two small children are gathered", [500, 490, 5, 5], 0.02, ["a", "b", "2 others"]],
    ["zero sizes are dropped and order is by size", [0, 10, 30], 0.02, ["c", "b"]],
  ])("%s", (_name, sizes, minShare, names) => {
    const letters = "abcd";
    const parent = node("p", 1, { children: sizes.map((s, i) => node(letters[i], s)) });
    expect(treemapTiles(parent, 12, minShare, texts)!.map((t) => t.node.name)).toEqual(names);
  });

  it("adds the node's loose bytes as other items, and a node without children is a leaf", () => {
    const parent = node("p", 1, { children: [node("a", 50)], other_bytes: 50 });
    const tiles = treemapTiles(parent, 12, 0.02, texts)!;
    expect(tiles.map((t) => [t.node.name, t.isOutros])).toEqual([["a", false], ["Other items", true]]);
    expect(treemapTiles(node("leaf", 5), 12, 0.02, texts)).toBeNull();
  });
});

describe("tile colours and labels", () => {
  it.each([
    ["Containers", "~/x", 0, "#64d2ff"],
    ["CACHES", "~/x", 0, "#bf5af2"],
    ["node_modules", "~/x", 0, "#30d158"],
    ["Transferências", "~/x", 0, "#ff9f0a"],
    ["Xcode stuff", "block:xcode_derived", 0, "#0a84ff"],
    ["Logs", "block:system_logs", 0, "#ac8e68"],
    ["xcode words outside blocks", "~/xcode", 3, "#bf5af2"],
    ["plain", "~/plain", 12, "#ff9f0a"],
  ])("%s (%s, index %d) is %s", (name, path, index, color) => {
    expect(tileColor({ name, path }, index)).toBe(color);
  });

  it.each([
    ["#ffd60a", true],
    ["#64d2ff", true],
    ["#0a84ff", false],
    ["#8e8e93", false],
  ])("%s is light: %s", (hex, light) => expect(isLightColor(hex)).toBe(light));

  it.each([
    [72, 40, "full"],
    [60, 30, "name"],
    [56, 22, "name"],
    [20, 70, "vertical"],
    [40, 63, "none"],
    [10, 10, "none"],
  ])("%d × %d shows %s", (w, h, mode) => expect(labelMode({ x: 0, y: 0, w, h })).toBe(mode));

  // A label shows at least its first whole word, the rest cut with an ellipsis; else none.
  it.each([
    ["Caches", "name", 64, 30, true],
    ["Containers", "name", 60, 30, false],
    ["Outros 3 itens", "full", 80, 40, true],
    ["Outros 3 itens", "full", 70, 40, false],
    ["Developer", "vertical", 20, 90, true],
    ["Developer", "vertical", 20, 70, false],
    ["Mail", "name", 56, 22, true],
    ["   ", "full", 300, 300, false],
    ["Caches", "none", 300, 300, false],
  ] as const)("%s as %s in %d × %d: %s", (name, mode, w, h, fits) => {
    expect(nameFits(name, mode, { x: 0, y: 0, w, h })).toBe(fits);
  });
  it("counts the lock of an unreadable folder against the room", () => {
    expect(nameFits("Caches", "name", { x: 0, y: 0, w: 64, h: 30 })).toBe(true);
    expect(nameFits("Caches", "name", { x: 0, y: 0, w: 64, h: 30 }, true)).toBe(false);
  });
});

describe("Treemap", () => {
  const tree = node("Home", 1000, {
    path: "~",
    children: [
      node("Library", 600, { children: [node("Caches", 600)] }),
      node("Documents", 380),
      node("a", 8),
      node("b", 7),
      node("Mail", 0, { denied: true }),
    ],
  });

  it("opens a menu on a tile with open and trash, never on the gathered tile, and closes on Escape", () => {
    const onSelect = vi.fn();
    const onTrash = vi.fn();
    render(<Treemap node={tree} onSelect={onSelect} onTrash={onTrash} showPathInMenu />);
    const gathered = screen.getByRole("button", { name: /2 other item\(s\)/ });
    expect(gathered).toBeDisabled();
    fireEvent.contextMenu(gathered);
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.contextMenu(screen.getByRole("button", { name: /^Library,/ }));
    const menu = screen.getByRole("menu");
    expect(menu).toHaveTextContent("~/Library");
    expect(screen.queryByRole("menuitem", { name: "Show in Finder" })).toBeNull();
    fireEvent.click(screen.getByRole("menuitem", { name: "Open" }));
    expect(onSelect).toHaveBeenCalledWith(expect.objectContaining({ path: "~/Library" }));
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.contextMenu(screen.getByRole("button", { name: /^Documents,/ }));
    expect(screen.queryByRole("menuitem", { name: "Open" })).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(onTrash).not.toHaveBeenCalled();
  });

  it("names the gathered tile in the language now shown and leaves out a name that cannot show a whole word", () => {
    const { rerender, unmount } = render(<Treemap node={tree} />);
    expect(screen.getByRole("button", { name: /^2 other item\(s\),/ })).toBeInTheDocument();
    setLocale("pt-BR");
    rerender(<Treemap node={tree} />);
    expect(screen.getByRole("button", { name: /^2 outro\(s\) item\(ns\),/ })).toBeInTheDocument();
    setLocale("en");
    unmount();

    // A tall, narrow tile (48 × 90): "Applications" cannot show a whole word down it, and
    // the tile shows no label rather than a cut word or a size alone.
    const narrow = node("Wide", 1000, { path: "~", children: [node("Library", 940), node("Applications", 60)] });
    render(<Treemap node={narrow} height={90} />);
    const apps = screen.getByRole("button", { name: /^Applications,/ });
    expect(apps.className).toContain("label-none");
    expect(apps.querySelector(".tile-label")).toBeNull();
    expect(apps).toHaveAttribute("title", expect.stringContaining("Applications"));
    expect(screen.getByRole("button", { name: /^Library,/ }).querySelector(".tile-name")).toHaveTextContent("Library");
  });

  it("lists unreadable children under the map and offers to retry them", () => {
    const retry = vi.fn();
    render(<Treemap node={tree} onRetryDenied={retry} />);
    expect(screen.getByRole("note")).toHaveTextContent("1 folder(s) without read permission · Mail");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalledWith([expect.objectContaining({ name: "Mail" })]);
  });

  it("shows the leaf panel with its action for a node without children", () => {
    const deeper = vi.fn();
    render(<Treemap node={node("Developer", 5e9)} onLeafAction={deeper} />);
    fireEvent.click(screen.getByRole("button", { name: "Show more detail" }));
    expect(deeper).toHaveBeenCalled();
  });
});
