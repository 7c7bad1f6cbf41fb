// The page the treemap benchmark drives: draws the disk map's treemap for a map of the
// back end's largest size and reports how long layout and paint took.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { DiskMapNode } from "../../src/api/types";
import { Treemap } from "../../src/components/Treemap";
import { squarify } from "../../src/components/treemapLayout";
import "../../src/styles.css";

declare global {
  interface Window {
    benchTreemap: (nodes: number, runs: number) => Promise<number[]>;
    benchSquarify: (values: number, runs: number) => number[];
  }
}

/** A map of `count` nodes: a root whose children each hold a few more, sizes uneven. */
function makeMap(count: number, seed: number): DiskMapNode {
  let next = seed;
  const rand = () => {
    next = (next * 1103515245 + 12345) % 2147483648;
    return next / 2147483648;
  };
  const top: DiskMapNode[] = [];
  let made = 1;
  while (made < count) {
    const kids: DiskMapNode[] = [];
    const want = Math.min(count - made - 1, Math.floor(rand() * 4));
    for (let k = 0; k < want; k++) kids.push({ name: `f${made}-${k}`, path: `/m/${made}/${k}`, size_bytes: Math.floor(rand() ** 3 * 1e10) + 1 });
    const size = kids.reduce((s, c) => s + c.size_bytes, 0) + Math.floor(rand() ** 3 * 1e10) + 1;
    top.push({ name: `d${made}`, path: `/m/${made}`, size_bytes: size, children: kids });
    made += 1 + kids.length;
  }
  return { name: "m", path: "/m", size_bytes: top.reduce((s, c) => s + c.size_bytes, 0), children: top };
}

const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));

window.benchTreemap = async (nodes, runs) => {
  const host = document.getElementById("root")!;
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const map = makeMap(nodes, i + 1);
    const root = createRoot(host);
    await frame();
    const start = performance.now();
    flushSync(() => root.render(<Treemap node={map} height={360} onSelect={() => undefined} onTrash={() => undefined} />));
    // Forces style and layout, then waits for the frame that paints it.
    host.getBoundingClientRect();
    await frame();
    times.push(performance.now() - start);
    root.unmount();
  }
  return times;
};

window.benchSquarify = (count, runs) => {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const values = Array.from({ length: count }, (_, k) => ((k * 7919 + i) % 100_003) + 1);
    const start = performance.now();
    squarify(values, { x: 0, y: 0, w: 800, h: 360 });
    times.push(performance.now() - start);
  }
  return times;
};
