// End-to-end checks of the browser-mode build: the shape of dist/ that the desktop
// host embeds, and the page driven in Debian's headless Chromium.
import { mkdir, mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, relative, resolve } from "node:path";
import { chromium } from "playwright-core";
import { assistantTests } from "./assistant.mjs";
import { serveDist } from "./server.mjs";
import { shellTests } from "./shell.mjs";
import { tests } from "./tests.mjs";

const dist = resolve(import.meta.dirname, "..", "dist");
// Each screen's scenarios live in their own file under screens/, exporting `tests`.
const screenDir = resolve(import.meta.dirname, "screens");
const screenTests = [];
for (const file of (await readdir(screenDir).catch(() => [])).filter((f) => f.endsWith(".mjs")).sort()) {
  screenTests.push(...(await import(join(screenDir, file))).tests);
}
// Screenshots stay inside this checkout, so parallel runs elsewhere never overwrite them.
const shots = resolve(import.meta.dirname, "..", "test-results");

async function listFiles(dir) {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...(await listFiles(full)));
    else out.push("/" + relative(dist, full));
  }
  return out.sort();
}

const results = [];
async function check(name, fn) {
  try {
    await fn();
    results.push([name, null]);
    console.log(`  ✓ ${name}`);
  } catch (error) {
    results.push([name, error]);
    console.log(`  ✗ ${name}\n    ${String(error?.stack ?? error).split("\n").join("\n    ")}`);
  }
}

const allowed = new Set([
  "/index.html",
  "/logo.svg",
  "/assets/index.js",
  "/assets/index.css",
  "/assets/event.js",
  "/assets/window.js",
  "/assets/notification.js",
]);

await check("dist holds only the embeddable assets", async () => {
  const files = await listFiles(dist);
  const extra = files.filter((f) => !allowed.has(f));
  if (extra.length) throw new Error(`unexpected files in dist: ${extra.join(", ")}`);
  for (const f of ["/index.html", "/logo.svg", "/assets/index.js", "/assets/index.css"]) {
    if (!files.includes(f)) throw new Error(`missing ${f}`);
  }
});

await mkdir(shots, { recursive: true });
const server = await serveDist(dist);
const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
// Scenarios spend most of their time waiting on the page, not computing: a few run side by
// side (NIMBRA_E2E_JOBS, default 2), each in its own browser and profile.
const jobs = Math.max(1, Number.parseInt(process.env.NIMBRA_E2E_JOBS ?? "2", 10) || 1);
try {
  // `node e2e/run.mjs <pattern>` runs only the scenarios whose name matches.
  const only = process.argv[2] ? new RegExp(process.argv[2]) : null;
  const queue = [...tests, ...shellTests, ...assistantTests, ...screenTests].filter(([n]) => !only || only.test(n));
  const runOne = ([name, fn]) =>
    check(name, async () => {
      // A fresh profile per scenario, so local-storage switches never leak between them.
      const profile = await mkdtemp(join(tmpdir(), "nimbra-e2e-"));
      const context = await chromium.launchPersistentContext(profile, {
        executablePath: "/usr/bin/chromium",
        args: ARGS,
        locale: "pt-BR",
        viewport: { width: 1100, height: 720 },
      });
      const page = context.pages()[0] ?? (await context.newPage());
      const problems = [];
      page.on("pageerror", (e) => problems.push(String(e)));
      page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
      try {
        await fn(page, server.url, shots);
        if (problems.length) throw new Error(`page errors: ${problems.join("; ")}`);
      } finally {
        await context.close();
        await rm(profile, { recursive: true, force: true });
      }
    });
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) await runOne(next);
  };
  await Promise.all(Array.from({ length: jobs }, worker));
} finally {
  await server.close();
}

const failed = results.filter(([, e]) => e).length;
console.log(`e2e: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
