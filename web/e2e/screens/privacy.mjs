// The privacy screen in browser mode: a simulated clean, then a real one after the
// confirmation, which raises "nimbra:trashed".
import { VIEWS, holdNotice, open, settled } from "../views.mjs";
export const tests = [
  [
    "privacy screen: a clean is simulated, then confirmed and done",
    async (page, base, shots) => {
      await page.goto(`${base}/#privacy`);
      await page.waitForSelector(".privacy-screen .privacy-group .list-row", { timeout: 15_000 });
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
  [
    "privacy screen: every report line keeps its name after a partial clean, and an undo lists the traces again",
    async (page, base, shots) => {
      await page.clock.install();
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "privacy", view, { "nimbra.settings.v1": JSON.stringify({ dryRunDefault: false, confirmBeforeDelete: false }) });
        await page.waitForSelector('li[data-id="safari:cache"]', { timeout: 15_000 });
        // Chrome runs: its history is skipped while Safari's history goes.
        await page.click('li[data-id="safari:history"] input');
        await page.click('li[data-id="chrome:history"] input').catch(() => undefined);
        // The report, and the list read again without what went.
        const { undo } = await holdNotice(
          page,
          () => page.click(".privacy-screen .action-bar .btn.danger"),
          () => page.evaluate(() => !!document.querySelector(".privacy-report") && !document.querySelector('.privacy-group li[data-id="safari:cache"]')),
        );
        const names = await page.$$eval(".privacy-report li[data-id] .privacy-text > span:first-child", (spans) => spans.map((s) => s.textContent));
        if (names.some((n) => !n.includes(" · ") || /:/.test(n))) throw new Error(`${locale}: report lines ${names.join(" | ")}`);
        await page.locator(".privacy-report").scrollIntoViewIfNeeded();
        await page.waitForTimeout(600); // the rows fade in
        await page.screenshot({ path: `${shots}/privacy-report-${locale}-${width}.png` });
        await undo();
        await page.waitForSelector('.privacy-group li[data-id="safari:cache"]', { timeout: 15_000 });
        await page.waitForFunction(() => !document.querySelector(".privacy-report"), null, { timeout: 10_000 });
      }
    },
  ],
  [
    "privacy screen: the simulation banner is laid out as the clean screen's, at every size",
    async (page, base, shots) => {
      // Where the banner's text starts and how wide the toggle row is, within the banner.
      const layout = () =>
        page.$eval(".dry-banner", (banner) => {
          const box = banner.getBoundingClientRect();
          const label = banner.querySelector(".toggle-label").getBoundingClientRect();
          const row = banner.querySelector(".toggle-row").getBoundingClientRect();
          return { left: Math.round(label.left - box.left), spare: Math.round(box.right - row.right) };
        });
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "clean", view);
        await page.waitForSelector(".dry-banner .toggle-label", { timeout: 15_000 });
        await settled(page);
        const clean = await layout();
        await open(page, base, "privacy", view);
        await page.waitForSelector(".privacy-screen .dry-banner .toggle-label", { timeout: 15_000 });
        await settled(page);
        const privacy = await layout();
        await page.screenshot({ path: `${shots}/privacy-banner-${locale}-${width}.png` });
        if (privacy.left !== clean.left || privacy.spare !== clean.spare)
          throw new Error(`${locale} ${width}: privacy ${JSON.stringify(privacy)}, clean ${JSON.stringify(clean)}`);
      }
    },
  ],
];
