// The developer screen in browser mode: a project clean, a worktree removal and (advanced
// mode) a tool-cache clean, each with its confirmation.
import { open } from "../views.mjs";

const settle = (page) => page.waitForFunction(() => !document.querySelector(".dev-screen .spinner"), null, { timeout: 8000 });

export const tests = [
  [
    "developer screen: old build folders go to the Trash after the confirmation",
    async (page, base, shots) => {
      await page.goto(`${base}/#dev`);
      await page.waitForSelector(".dev-screen .list-row[data-path]", { timeout: 15_000 });
      await settle(page);
      await page.getByRole("button", { name: /^(Select old ones|Marcar as antigas)$/ }).click();
      const before = await page.locator(".dev-screen .list-row[data-path]").count();
      const selected = await page.locator(".dev-screen .list-row[data-path].selected").count();
      if (selected === 0 || selected === before) throw new Error(`old selection: ${selected} of ${before}`);
      await page.screenshot({ path: `${shots}/dev-projects.png`, fullPage: true });
      await page.locator(".dev-screen .dev-actions .btn.danger").last().click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await dialog.locator(".btn.danger").click();
      await page.waitForSelector(".dev-done.ok", { timeout: 8000 });
      await page.waitForFunction(
        (n) => document.querySelectorAll(".dev-screen .list-row[data-path]").length === n,
        before - selected,
        { timeout: 8000 },
      );
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls.trash_projects !== 1) throw new Error(`trash_projects calls: ${JSON.stringify(calls)}`);
    },
  ],
  [
    "developer screen: a worktree is removed after its dry run and confirmation",
    async (page, base, shots) => {
      await page.goto(`${base}/#dev`);
      const repo = page.locator(".dev-worktrees .dev-repo").first();
      await repo.waitFor({ timeout: 8000 });
      await page.getByRole("button", { name: /^(Select clean and merged|Marcar limpos e mesclados)$/ }).click();
      const chosen = await page.locator(".dev-worktrees .list-row.selected").count();
      if (chosen === 0) throw new Error("nothing clean and merged selected");
      await page.locator(".dev-worktrees .dev-actions .btn.danger").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await page.screenshot({ path: `${shots}/dev-worktree-confirm.png` });
      await dialog.locator(".btn.danger").click();
      await page.waitForSelector(".dev-worktrees .note.ok", { timeout: 8000 });
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls.remove_worktrees !== 2) throw new Error(`remove_worktrees calls: ${JSON.stringify(calls)}`);
      await page.screenshot({ path: `${shots}/dev-worktree-done.png`, fullPage: true });
    },
  ],
  [
    "developer screen: tool caches in advanced mode go to the Trash after a dry run and the confirmation",
    async (page, base, shots) => {
      await page.goto(`${base}/#dev`);
      await page.getByRole("switch", { name: /Advanced mode|Modo avançado/ }).click();
      const warn = page.getByRole("alertdialog");
      await warn.waitFor();
      await warn.locator(".btn.primary").click();
      const rows = page.locator(".dev-caches .clean-row");
      await rows.first().waitFor({ timeout: 8000 });
      const ids = await rows.evaluateAll((els) => els.map((el) => el.getAttribute("data-id")));
      if (ids.some((id) => id.startsWith("docker_") || id.startsWith("user_logs/"))) {
        throw new Error(`rows outside the developer caches: ${ids.join(", ")}`);
      }
      const sizes = await page.locator(".dev-caches .clean-row .cell-size").allTextContents();
      if (sizes.length < 2) throw new Error(`developer caches: ${ids.join(", ")}`);
      if ((await page.locator(".dev-caches .clean-row.selected").count()) !== 0) throw new Error("a cache came preselected");
      await rows.nth(0).click();
      await rows.nth(1).click();
      await rows.nth(0).getByRole("button", { name: /^(Details|Detalhes)$/ }).click();
      await page.locator(".dev-caches .explain-panel").waitFor();
      await page.locator(".dev-caches").screenshot({ path: `${shots}/dev-caches.png` });
      await page.locator(".dev-caches .dev-actions .btn.danger").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await page.screenshot({ path: `${shots}/dev-caches-confirm.png` });
      await dialog.locator(".btn.danger").click();
      await page.waitForSelector(".dev-caches .dev-done.ok", { timeout: 8000 });
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls.clean_selected_with_whitelist !== 2 || calls.clean_selected) {
        throw new Error(`cache clean calls: ${JSON.stringify(calls)}`);
      }
      // The whitelist is read for the first scan, the dry run, the real clean and the rescan.
      if ((calls.get_whitelist ?? 0) < 4) throw new Error(`whitelist reads: ${JSON.stringify(calls)}`);
      await page.locator(".dev-caches .dev-done").screenshot({ path: `${shots}/dev-caches-done.png` });
    },
  ],
  [
    "developer screen: a tool that failed is said so, not called missing, and offers no clean-up",
    async (page, base, shots) => {
      for (const [locale, width, height, words] of [
        ["en", 1100, 720, { failed: "Couldn't ask it: xcrun gave no answer in time", rows: true }],
        ["pt-BR", 1100, 720, { failed: "Não deu para consultar: xcrun", rows: true }],
        ["pt-BR", 900, 600, { failed: "Não deu para consultar: xcrun", rows: false }],
      ]) {
        await open(page, base, "dev", [locale, width, height], {
          "nimbra.projects.advanced.v1": "1",
          "nimbra.mock.devtoolsFail": "1",
        });
        const failed = page.getByTestId("tool-scan-failed");
        await failed.first().waitFor({ timeout: 8000 });
        if (!(await failed.first().textContent()).startsWith(words.failed))
          throw new Error(`${locale}: ${await failed.first().textContent()}`);
        if ((await failed.count()) !== 2) throw new Error(`${locale}: ${await failed.count()} failed tools shown`);
        await page.locator(".dev-tools").scrollIntoViewIfNeeded();
        await page.waitForTimeout(400);  // the rows fade in
        await page.locator(".dev-tools").screenshot({ path: `${shots}/dev-tools-failed-${locale}-${width}.png` });
        if (!words.rows) continue;
        // A tool whose scan failed offers no clean-up.
        const rows = page.locator(".dev-tools .list-row[data-id='brew_cleanup'] .btn");
        if ((await rows.count()) !== 0) throw new Error(`${locale}: a failed tool offers its clean-up`);
      }
      await page.setViewportSize({ width: 1100, height: 720 });
    },
  ],
];
