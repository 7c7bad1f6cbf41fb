// The treemap's arithmetic, kept apart from drawing: which children get a tile, the
// squarified layout of the tiles, their colours and how much label fits in each.
import type { DiskMapNode } from "../api/types";

export const OUTROS = "__outros__";
export const GATHERED_COLOR = "#8e8e93";

export interface TreemapNode {
  name: string;
  path: string;
  size_bytes: number;
  children?: DiskMapNode[];
  other_bytes?: number;
  denied?: boolean;
  /** Its size counts only what could be read (a list that may be short): drawn as "at least". */
  floor?: boolean;
  /** Something below it could not be read (the disk map's nodes): drawn as "at least". */
  unread_within?: boolean;
}

export interface Tile {
  node: TreemapNode;
  share: number;
  isOutros: boolean;
  color: string;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface TileTexts {
  otherItems: string;
  othersCount: (count: number) => string;
}

const PALETTE = ["#0a84ff", "#30d158", "#ff9f0a", "#bf5af2", "#64d2ff", "#ff375f", "#ffd60a", "#5e5ce6", "#66d4cf", "#ac8e68"];

const BY_NAME: [string[], string][] = [
  [["deriveddata", "xcode", "developer", "coresimulator", "archives", "ios devicesupport"], "#0a84ff"],
  [["docker", ".docker", "orbstack", ".orbstack", "container", "containers"], "#64d2ff"],
  [["homebrew", "cellar", ".homebrew"], "#ffd60a"],
  [["node_modules", ".npm", ".pnpm-store", ".yarn", ".bun", ".cargo", ".rustup", "target", ".gradle", ".m2", "go"], "#30d158"],
  [["caches", "library", "application support", "containers", "group containers"], "#bf5af2"],
  [["movies", "pictures", "music", "photos library.photoslibrary", "fotos"], "#ff375f"],
  [["downloads", "transferências"], "#ff9f0a"],
  [["documents", "desktop", "documentos", "mesa"], "#5e5ce6"],
  [["applications", "aplicativos"], "#66d4cf"],
];

const BY_BLOCK_WORD: [string[], string][] = [
  [["xcode", "derived", "simulator", "device_support", "devicesupport"], "#0a84ff"],
  [["docker", "orbstack"], "#64d2ff"],
  [["homebrew"], "#ffd60a"],
  [["npm", "pnpm", "yarn", "bun", "cargo", "pip", "uv_", "go_build", "gradle", "maven", "cocoapods", "node_modules", "dev_artifacts"], "#30d158"],
  [["chrome", "safari", "firefox", "edge", "brave", "arc_", "browser"], "#66d4cf"],
  [["large", "grandes"], "#ff375f"],
  [["installer", "forgotten"], "#ff9f0a"],
  [["ios_backup", "backup"], "#5e5ce6"],
  [["cursor", "vscode", "jetbrains", "ai_", "claude", "chatgpt", "copilot"], "#bf5af2"],
  [["user_caches", "caches"], "#bf5af2"],
  [["logs"], "#ac8e68"],
  [["trash"], "#8e8e93"],
];

export function tileColor(node: Pick<TreemapNode, "name" | "path">, index: number): string {
  const name = node.name.toLowerCase();
  for (const [names, color] of BY_NAME) if (names.includes(name)) return color;
  if (node.path.startsWith("block:")) {
    const path = node.path.toLowerCase();
    for (const [words, color] of BY_BLOCK_WORD) if (words.some((w) => path.includes(w))) return color;
  }
  return PALETTE[index % PALETTE.length];
}

function channel(c: number): number {
  const v = c / 255;
  return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}

export function isLightColor(hex: string): boolean {
  const n = Number.parseInt(hex.slice(1), 16);
  const r = channel((n >> 16) & 255);
  const g = channel((n >> 8) & 255);
  const b = channel(n & 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.42;
}

const UNNAMED: TileTexts = { otherItems: "", othersCount: () => "" };

/**
 * The tiles of a node, or null when it has no children (a leaf). Without texts the
 * gathered tiles are left unnamed, for a caller that names them when it shows them.
 */
export function treemapTiles(node: TreemapNode, maxTiles: number, minShare: number, texts: TileTexts = UNNAMED): Tile[] | null {
  if (!node.children) return null;
  const list: TreemapNode[] = [...node.children];
  if (node.children.length > 0 && (node.other_bytes ?? 0) > 0) {
    list.push({ name: texts.otherItems, path: OUTROS, size_bytes: node.other_bytes ?? 0 });
  }
  const entries = list.filter((e) => e.size_bytes > 0).sort((a, b) => b.size_bytes - a.size_bytes);
  if (entries.length === 0) return [];
  const total = entries.reduce((s, e) => s + e.size_bytes, 0);
  const own: TreemapNode[] = [];
  const rest: TreemapNode[] = [];
  const ownLimit = Math.max(1, maxTiles - 1);
  for (const e of entries) {
    if (own.length < ownLimit && e.size_bytes / total >= minShare) own.push(e);
    else rest.push(e);
  }
  let gathered: TreemapNode | null = null;
  if (rest.length === 1 && own.length < maxTiles) own.push(rest[0]);
  else if (rest.length > 0) {
    gathered = {
      name: texts.othersCount(rest.length),
      path: OUTROS,
      size_bytes: rest.reduce((s, e) => s + e.size_bytes, 0),
      children: rest as DiskMapNode[],
    };
  }
  const nodes = gathered ? [...own, gathered] : own;
  const tileTotal = nodes.reduce((s, e) => s + e.size_bytes, 0) || 1;
  return nodes.map((n, i) => ({
    node: n,
    share: n.size_bytes / tileTotal,
    isOutros: n.path === OUTROS,
    color: n === gathered ? GATHERED_COLOR : tileColor(n, i),
  }));
}

function worstRatio(sum: number, max: number, min: number, side: number): number {
  if (sum <= 0 || side <= 0) return Infinity;
  const side2 = side * side;
  return Math.max((side2 * max) / (sum * sum), (sum * sum) / (side2 * min));
}

const nonNegative = (v: number) => (v > 0 ? v : 0);

/** Squarified layout: each value's rectangle at its own index. */
export function squarify(values: readonly number[], rect: Rect): Rect[] {
  const out: Rect[] = values.map(() => ({ x: rect.x, y: rect.y, w: 0, h: 0 }));
  const items = values
    .map((value, index) => ({ value, index }))
    .filter((it) => it.value > 0)
    .sort((a, b) => b.value - a.value);
  const sum = items.reduce((s, it) => s + it.value, 0);
  if (items.length === 0 || rect.w <= 0 || rect.h <= 0 || sum <= 0) return out;
  const scale = (rect.w * rect.h) / sum;
  const areas = items.map((it) => it.value * scale);
  const free = { ...rect };
  let start = 0;
  while (start < items.length) {
    const side = Math.min(free.w, free.h);
    let end = start + 1;
    let rowSum = areas[start];
    let rowMax = areas[start];
    let rowMin = areas[start];
    while (end < items.length) {
      const a = areas[end];
      const with_ = worstRatio(rowSum + a, Math.max(rowMax, a), Math.min(rowMin, a), side);
      if (with_ > worstRatio(rowSum, rowMax, rowMin, side)) break;
      rowSum += a;
      rowMax = Math.max(rowMax, a);
      rowMin = Math.min(rowMin, a);
      end += 1;
    }
    const all = end === items.length;
    if (free.w >= free.h) {
      const width = nonNegative(all ? free.w : Math.min(free.w, rowSum / free.h));
      let y = free.y;
      for (let k = start; k < end; k++) {
        const h = nonNegative(k === end - 1 ? free.y + free.h - y : width > 0 ? areas[k] / width : 0);
        out[items[k].index] = { x: free.x, y, w: width, h };
        y += h;
      }
      free.x += width;
      free.w = nonNegative(free.w - width);
    } else {
      const height = nonNegative(all ? free.h : Math.min(free.h, rowSum / free.w));
      let x = free.x;
      for (let k = start; k < end; k++) {
        const w = nonNegative(k === end - 1 ? free.x + free.w - x : height > 0 ? areas[k] / height : 0);
        out[items[k].index] = { x, y: free.y, w, h: height };
        x += w;
      }
      free.y += height;
      free.h = nonNegative(free.h - height);
    }
    start = end;
  }
  return out;
}

export type LabelMode = "full" | "name" | "vertical" | "none";

// Tile labels are 12 px bold; a character is taken at its wider average so a word judged
// to fit does fit. The padding and the ellipsis come off the room.
const CHAR_PX = 7.5;
const ELLIPSIS_PX = 10;
const ICON_PX = 14;

/**
 * Whether a tile of this size can show its name from the start to at least the end of its
 * first word (the rest cut with an ellipsis); a label that cannot is better left out than
 * cut inside a word. A vertical label runs along the tile's height.
 */
export function nameFits(name: string, mode: LabelMode, r: Rect, withIcon = false): boolean {
  if (mode === "none") return false;
  const room = mode === "vertical" ? r.h - 12 : r.w - 16;
  const words = name.trim().split(/\s+/);
  const first = words[0] ?? "";
  if (first === "") return false;
  const need = first.length * CHAR_PX + (words.length > 1 ? ELLIPSIS_PX : 0) + (withIcon ? ICON_PX : 0);
  return need <= room;
}

export function labelMode(r: Rect): LabelMode {
  if (r.w >= 72 && r.h >= 40) return "full";
  if (r.w >= 56 && r.h >= 22) return "name";
  if (r.w >= 18 && r.h >= 64 && r.h >= 1.6 * r.w) return "vertical";
  return "none";
}
