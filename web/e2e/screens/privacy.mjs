// The privacy screen in browser mode: a simulated clean, then a real one after the
// confirmation, which raises "nimbra:trashed".
export const tests = [
  [
    "privacy screen: a clean is simulated, then confirmed and done",
    async (page, base, shots) => {
      await page.goto(`${base}/#privacy`);
      await page.waitForSelector(".privacy-screen .privacy-group .list-row", { timeout: 8000 });
      const checked = await page.locator(".privacy-screen .privacy-group input[type=checkbox]:checked").count();
      if (checked === 0) throw new Error("no cache preselected");
      await page.locator(".privacy-screen .action-bar .btn.primary").click();
      await page.waitForSelector(".privacy-report", { timeout: 8000 });
      if ((await page.getByRole("alertdialog").count()) !== 0) throw new Error("a simulation asked for confirmation");
      await page.screenshot({ path: `${shots}/privacy-dry.png`, fullPage: true });
      await page.evaluate(() => {
        window.__trashed = [];
        window.addEventListener("nimbra:trashed", (e) => window.__trashed.push(e.detail.source));
      });
      await page.locator(".privacy-screen .dry-banner [role=switch]").click();
      await page.locator(".privacy-screen .action-bar .btn.danger").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await dialog.locator(".btn.danger").click();
      await page.waitForFunction(() => window.__trashed.length === 1, null, { timeout: 8000 });
      const sources = await page.evaluate(() => window.__trashed);
      if (sources[0] !== "privacy") throw new Error(`trashed event: ${JSON.stringify(sources)}`);
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls.clean_privacy !== 2 || calls.scan_privacy !== 2) throw new Error(`calls: ${JSON.stringify(calls)}`);
      await page.screenshot({ path: `${shots}/privacy-done.png`, fullPage: true });
    },
  ],
];
