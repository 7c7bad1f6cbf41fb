// Treemap benchmark: a disk map of 25,000 nodes (the back end's cap) drawn by the
// Treemap component in headless Chromium, from render to painted frame, against the
// 100 ms budget; and the squarified layout of 25,000 values on its own.
// Prints "name ours reference ratio" (milliseconds, median of the runs).
//   node web/bench/treemap_bench.mjs
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { build } from "vite";
import { serveDist } from "../e2e/server.mjs";

const NODES = 25_000;
const BUDGET_MS = 100;
const RUNS = 15;

const here = import.meta.dirname;
const out = await mkdtemp(join(tmpdir(), "nimbra-treemap-bench-"));
await build({
  root: resolve(here, "treemap"),
  configFile: false,
  logLevel: "warn",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: out,
    emptyOutDir: true,
    target: "es2022",
    modulePreload: false,
    rollupOptions: {
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
});
const server = await serveDist(out);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
});
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 720 } });
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => typeof window.benchTreemap === "function");
  await page.evaluate(() => window.benchTreemap(2000, 3)); // warm-up
  const drawn = median(await page.evaluate(([n, r]) => window.benchTreemap(n, r), [NODES, RUNS]));
  const layout = median(await page.evaluate(([n, r]) => window.benchSquarify(n, r), [NODES, RUNS]));
  if (problems.length) throw new Error(problems.join("; "));
  const line = (name, ours) => console.log(`${name} ${ours.toFixed(2)} ${BUDGET_MS} ${(ours / BUDGET_MS).toFixed(3)}`);
  line("treemap_25000_nodes_paint_ms", drawn);
  line("squarify_25000_values_ms", layout);
} finally {
  await browser.close();
  await server.close();
  await rm(out, { recursive: true, force: true });
}
