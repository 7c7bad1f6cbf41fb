// Pure operations on disk-map trees. None changes its input: each returns new nodes
// along the changed path and shares the rest.
import type { DiskMapNode } from "../api/types";

export function findNode(root: DiskMapNode, path: string): DiskMapNode | null {
  if (root.path === path) return root;
  for (const child of root.children ?? []) {
    const hit = findNode(child, path);
    if (hit) return hit;
  }
  return null;
}

/** Whether a value read back from storage has the shape of a map node, all the way down. */
export function isDiskMapNode(value: unknown): value is DiskMapNode {
  if (typeof value !== "object" || value === null) return false;
  const node = value as Partial<DiskMapNode>;
  if (typeof node.name !== "string" || typeof node.path !== "string" || typeof node.size_bytes !== "number") return false;
  return node.children === undefined || (Array.isArray(node.children) && node.children.every(isDiskMapNode));
}

/** True when the node or any node below it is partial (a cancelled or timed-out walk). */
export function holdsPartial(node: DiskMapNode): boolean {
  return node.partial === true || (node.children ?? []).some(holdsPartial);
}

/**
 * True when something below this node could not be read (a folder not listed, an entry not
 * looked at, below the levels drawn too): its size counts only what was read.
 */
export function holdsDenied(node: { children?: DiskMapNode[]; unread_within?: boolean }): boolean {
  return node.unread_within === true || (node.children ?? []).some((child) => child.denied === true || holdsDenied(child));
}

/**
 * Whether a node's size is a floor: a folder below it could not be listed, or the walk of
 * the map was stopped early; for the map's root, also entries the walk could not read.
 */
export function sizeIsFloor(node: DiskMapNode, root: DiskMapNode): boolean {
  if (holdsDenied(node) || root.partial === true) return true;
  return node.path === root.path && (root.unreadable ?? 0) > 0;
}

const lowered = (size: number, by: number) => Math.max(0, size - by);

export interface Removal {
  tree: DiskMapNode;
  removed: DiskMapNode | null;
  parent: DiskMapNode | null;
}

export function removeNode(root: DiskMapNode, path: string): Removal {
  const walk = (node: DiskMapNode): Removal | null => {
    const children = node.children;
    if (!children) return null;
    const at = children.findIndex((c) => c.path === path);
    if (at >= 0) {
      const removed = children[at];
      const parent = {
        ...node,
        size_bytes: lowered(node.size_bytes, removed.size_bytes),
        children: children.filter((_, i) => i !== at),
      };
      return { tree: parent, removed, parent };
    }
    for (let i = 0; i < children.length; i++) {
      const hit = walk(children[i]);
      if (hit?.removed) {
        const next = [...children];
        next[i] = hit.tree;
        return {
          tree: { ...node, size_bytes: lowered(node.size_bytes, hit.removed.size_bytes), children: next },
          removed: hit.removed,
          parent: hit.parent,
        };
      }
    }
    return null;
  };
  return walk(root) ?? { tree: root, removed: null, parent: null };
}

export function replaceNode(root: DiskMapNode, path: string, replacement: DiskMapNode): DiskMapNode {
  if (root.path === path) return replacement;
  const walk = (node: DiskMapNode): { node: DiskMapNode; delta: number } | null => {
    const children = node.children;
    if (!children) return null;
    for (let i = 0; i < children.length; i++) {
      const child = children[i];
      let hit: { node: DiskMapNode; delta: number } | null;
      if (child.path === path) hit = { node: replacement, delta: replacement.size_bytes - child.size_bytes };
      else hit = walk(child);
      if (hit) {
        const next = [...children];
        next[i] = hit.node;
        return { node: { ...node, size_bytes: Math.max(0, node.size_bytes + hit.delta), children: next }, delta: hit.delta };
      }
    }
    return null;
  };
  return walk(root)?.node ?? root;
}

export function breadcrumb(root: DiskMapNode, path: string): DiskMapNode[] {
  const walk = (node: DiskMapNode): DiskMapNode[] | null => {
    if (node.path === path) return [node];
    for (const child of node.children ?? []) {
      const trail = walk(child);
      if (trail) return [node, ...trail];
    }
    return null;
  };
  return walk(root) ?? [root];
}

export function parentOf(root: DiskMapNode, path: string): DiskMapNode {
  const walk = (node: DiskMapNode): DiskMapNode | null => {
    for (const child of node.children ?? []) {
      if (child.path === path) return node;
      const hit = walk(child);
      if (hit) return hit;
    }
    return null;
  };
  return walk(root) ?? root;
}
