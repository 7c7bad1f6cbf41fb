// The sample disk map, with an optional slow walk that sends live progress.
import type { DiskMapNode, DiskMapProgress } from "../api/types";
import { GiB, HOME, flag, mock } from "./state";

declare global {
  interface Window {
    __nimbraDiskWalks?: number;
  }
}

type Spec = [name: string, gib: number, children?: Spec[], extra?: Partial<DiskMapNode>];

const tree: Spec = [
  "Home",
  85.3,
  [
    [
      "Library",
      42,
      [
        ["Developer", 18, [["Xcode", 12.8], ["CoreSimulator", 5.2]]],
        ["Application Support", 11],
        ["Caches", 9, [["com.spotify.client", 1.9], ["Google", 1.4]], { other_bytes: Math.round(5.7 * GiB) }],
        ["Containers", 4],
        ["Mail", 0, undefined, { denied: true }],
      ],
    ],
    ["Documents", 12],
    ["Downloads", 9.5],
    ["Projects", 8.6, [["api-pagamentos/target", 3.2], ["loja-online/node_modules", 1.4]], { other_bytes: Math.round(4 * GiB) }],
    ["Pictures", 7.2],
    ["Movies", 6],
  ],
];

/** Bytes of sample folders below this one that went to the Trash. */
function trashedBelow(spec: Spec, path: string): number {
  let gone = 0;
  for (const c of spec[2] ?? []) {
    const p = `${path}/${c[0]}`;
    gone += mock.trashedPaths.has(p) ? Math.round(c[1] * GiB) : trashedBelow(c, p);
  }
  return gone;
}

function build(spec: Spec, path: string, depth: number, maxDepth: number): DiskMapNode | null {
  if (mock.trashedPaths.has(path)) return null;
  const [name, gib, children, extra] = spec;
  const node: DiskMapNode = { name, path, size_bytes: Math.round(gib * GiB) };
  node.size_bytes = Math.max(0, node.size_bytes - trashedBelow(spec, path));
  if (children && depth < maxDepth) {
    node.children = children
      .map((c) => build(c, `${path}/${c[0]}`, depth + 1, maxDepth))
      .filter((c): c is DiskMapNode => c !== null);
    if (extra?.other_bytes) node.other_bytes = extra.other_bytes;
  }
  if (extra?.denied) node.denied = true;
  return node;
}

/** The sample folder at a path ("~" or below it), with its own path. */
function specAt(root: string): [Spec, string] | null {
  if (root === "~" || root === "" || root === HOME) return [tree, "~"];
  const rel = root.startsWith("~/") ? root.slice(2) : root.startsWith(`${HOME}/`) ? root.slice(HOME.length + 1) : null;
  if (rel === null) return null;
  let spec: Spec = tree;
  let path = "~";
  // Sample names may hold a "/" ("api-pagamentos/target"): match the longest name first.
  let rest = rel;
  while (rest) {
    const next = (spec[2] ?? []).filter((c) => rest === c[0] || rest.startsWith(`${c[0]}/`)).sort((a, b) => b[0].length - a[0].length)[0];
    if (!next) return null;
    spec = next;
    path = `${path}/${next[0]}`;
    rest = rest.slice(next[0].length + 1);
  }
  return [spec, path];
}

export function sampleDiskTree(maxDepth = 2, root = "~"): DiskMapNode {
  const found = specAt(root);
  const node = found ? build(found[0], found[1], 0, maxDepth) : null;
  const result = node ?? { name: root.split("/").pop() || root, path: root, size_bytes: 0, children: [] };
  result.scanned = found && found[1] === "~" ? 48213 : 812;
  result.unreadable = found && found[1] === "~" ? 3 : 0;
  return result;
}

function progress(scanned: number, current: string): void {
  const detail: DiskMapProgress = { root: "~", scanned, unreadable: 0, current, elapsed_ms: scanned / 10 };
  window.dispatchEvent(new CustomEvent("nimbra:mock-disk-progress", { detail }));
}

export function sampleBuildDiskMap(
  root: string,
  maxDepth: number | undefined,
  force: boolean,
): DiskMapNode | Promise<DiskMapNode> {
  const depth = maxDepth ?? 2;
  if ((mock.diskWalkDone && !force) || specAt(root)?.[1] !== "~") return sampleDiskTree(depth, root);
  window.__nimbraDiskWalks = (window.__nimbraDiskWalks ?? 0) + 1;
  mock.diskWalkCancelled = false;
  if (flag("nimbra.mock.diskSlow") !== "1") {
    progress(48213, `${HOME}/Library/Caches`);
    mock.diskWalkDone = true;
    return sampleDiskTree(depth, root);
  }
  return new Promise((resolve) => {
    let scanned = 0;
    const timer = setInterval(() => {
      scanned += 1500;
      progress(scanned, `${HOME}/Library/Containers/app${scanned}`);
      if (mock.diskWalkCancelled || scanned > 300000) {
        clearInterval(timer);
        mock.diskWalkDone = true;
        const result = sampleDiskTree(depth, root);
        if (mock.diskWalkCancelled) result.partial = true;
        resolve(result);
      }
    }, 100);
  });
}

export function sampleCancelDiskMap(): undefined {
  mock.diskWalkCancelled = true;
  return undefined;
}
