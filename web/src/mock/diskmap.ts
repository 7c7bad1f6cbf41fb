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

function build(spec: Spec, path: string, depth: number, maxDepth: number): DiskMapNode {
  const [name, gib, children, extra] = spec;
  const node: DiskMapNode = { name, path, size_bytes: Math.round(gib * GiB) };
  if (children && depth < maxDepth) {
    node.children = children.map((c) => build(c, `${path}/${c[0]}`, depth + 1, maxDepth));
    if (extra?.other_bytes) node.other_bytes = extra.other_bytes;
  }
  if (extra?.denied) node.denied = true;
  return node;
}

export function sampleDiskTree(maxDepth = 2): DiskMapNode {
  const root = build(tree, "~", 0, maxDepth);
  root.scanned = 48213;
  root.unreadable = 3;
  return root;
}

function progress(scanned: number, current: string): void {
  const detail: DiskMapProgress = { root: "~", scanned, unreadable: 0, current, elapsed_ms: scanned / 10 };
  window.dispatchEvent(new CustomEvent("nimbra:mock-disk-progress", { detail }));
}

export function sampleBuildDiskMap(maxDepth: number | undefined, force: boolean): DiskMapNode | Promise<DiskMapNode> {
  const depth = maxDepth ?? 2;
  if (mock.diskWalkDone && !force) return sampleDiskTree(depth);
  window.__nimbraDiskWalks = (window.__nimbraDiskWalks ?? 0) + 1;
  mock.diskWalkCancelled = false;
  if (flag("nimbra.mock.diskSlow") !== "1") {
    progress(48213, `${HOME}/Library/Caches`);
    mock.diskWalkDone = true;
    return sampleDiskTree(depth);
  }
  return new Promise((resolve) => {
    let scanned = 0;
    const timer = setInterval(() => {
      scanned += 1500;
      progress(scanned, `${HOME}/Library/Containers/app${scanned}`);
      if (mock.diskWalkCancelled || scanned > 300000) {
        clearInterval(timer);
        mock.diskWalkDone = true;
        const result = sampleDiskTree(depth);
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
