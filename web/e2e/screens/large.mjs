// Browser-mode scenarios of the large-files screen.
import { VIEWS, answeredWhileAway, clearOfBar, holdNotice, open, settled } from "../views.mjs";
export const tests = [
  [
    "large files: select two and move them to the Trash",
    async (page, base, shots) => {
      await page.goto(`${base}/#large`);
      await page.waitForSelector(".large-list .list-row", { timeout: 20000 });
      const rows = page.locator(".large-list .list-row");
      if ((await rows.count()) !== 4) throw new Error(`rows ${await rows.count()}`);
      await rows.filter({ hasText: "ubuntu" }).click();
      await rows.filter({ hasText: "backup-antigo" }).click();
      await page.screenshot({ path: `${shots}/large.png` });
      await page.click("#large-trash");
      const body = await page.locator(".modal-body").textContent();
      if (!body.includes("2")) throw new Error(`dialog: ${body}`);
      await page.click(".modal .btn.danger");
      await page.waitForSelector(".large-report .note.ok", { timeout: 20000 });
      if ((await rows.count()) !== 2) throw new Error(`rows after trash ${await rows.count()}`);
      if (!(await page.isDisabled("#large-trash"))) throw new Error("selection not emptied");
    },
  ],
  [
    "large files: each row names its file once and shows the folder it sits in",
    async (page, base, shots) => {
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "large", view);
        await page.waitForSelector(".large-list .list-row", { timeout: 20_000 });
        await page.waitForTimeout(200);
        const bad = await page.$$eval(".large-list .list-row", (rows) =>
          rows
            .map((row) => {
              const name = row.querySelector(".file-name").textContent;
              const folder = row.querySelector(".path-text");
              const tail = folder?.querySelector(".path-tail");
              const times = row.innerText.split(name).length - 1;
              const shown = tail && tail.getBoundingClientRect().width > 0 && folder.title && !folder.title.endsWith(name);
              return times === 1 && shown ? null : `${name}: ${times} time(s), folder ${folder?.title ?? "none"}`;
            })
            .filter((problem) => problem !== null),
        );
        if (bad.length) throw new Error(`${locale} ${width}: ${bad.join("; ")}`);
        await page.locator(".large-list .list-row").last().scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/large-rows-${locale}-${width}.png` });
      }
    },
  ],
  [
    "large files: the first row never opens under the action bar",
    async (page, base, shots) => {
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "large", view);
        const first = page.locator(".large-list .list-row").first();
        await first.waitFor({ timeout: 20_000 });
        await clearOfBar(page, ".large-list .list-row", ".large-page .action-bar", `${locale} ${width}`);
        await page.screenshot({ path: `${shots}/large-first-row-${locale}-${width}.png` });
      }
    },
  ],
  [
    "large files: a list that came while the screen was away is clear of the action bar when it shows",
    async (page, base, shots) => {
      await page.clock.install();
      for (const view of VIEWS.filter(([, width]) => width === 900)) {
        const [locale, width] = view;
        await open(page, base, "history", view);
        await page.getByTestId("history-row").first().waitFor({ timeout: 10_000 });
        // Away while the search runs: the list is drawn on a hidden screen.
        await answeredWhileAway(page, { screen: "large", away: "history", drawn: ".large-list .list-row" });
        const first = page.locator(".large-list .list-row").first();
        await first.waitFor({ timeout: 20_000 });
        await clearOfBar(page, ".large-list .list-row", ".large-page .action-bar", `${locale} ${width}`);
        await page.screenshot({ path: `${shots}/large-away-${locale}-${width}.png` });
      }
    },
  ],
  [
    "large files: a list brought clear of the action bar is still clear when the screen shows again",
    async (page, base, shots) => {
      for (const view of VIEWS.filter(([, width]) => width === 900)) {
        const [locale, width] = view;
        await open(page, base, "large", view);
        const first = page.locator(".large-list .list-row").first();
        await first.waitFor({ timeout: 20_000 });
        await settled(page);
        // The list came while the screen was shown and was brought above the bar.
        const place = await page.locator(".content").evaluate((el) => el.scrollTop);
        if (place <= 0) throw new Error(`${locale} ${width}: the list was not brought clear of the bar`);
        // Elsewhere the content is scrolled to the top, then the screen shows again.
        await page.evaluate(() => (location.hash = "history"));
        await page.getByTestId("history-row").first().waitFor({ timeout: 10_000 });
        await page.locator(".content").evaluate((el) => el.scrollTo(0, 0));
        await page.evaluate(() => (location.hash = "large"));
        await first.waitFor();
        await clearOfBar(page, ".large-list .list-row", ".large-page .action-bar", `${locale} ${width}`);
        const back = await page.locator(".content").evaluate((el) => el.scrollTop);
        await page.screenshot({ path: `${shots}/large-back-${locale}-${width}.png` });
        if (back !== place) throw new Error(`${locale} ${width}: scrolled ${place} before, ${back} back`);
      }
    },
  ],
  [
    "large files: a move where nothing went tells the refusal once",
    async (page, base, shots) => {
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "large", view, { "nimbra.mock.trashFilesFails": "backup-antigo.dmg" });
        const row = page.locator(".large-list .list-row", { hasText: "backup-antigo.dmg" });
        await row.waitFor({ timeout: 20_000 });
        await row.click();
        await page.click("#large-trash");
        await page.click(".modal .btn.danger");
        await page.waitForSelector('.large-report [data-state="none"]', { timeout: 15_000 });
        const text = await page.locator(".large-page").innerText();
        // The reason as the page writes it in its language, from the kind of the refusal.
        const reason = locale === "en" ? "(no permission)" : "(sem permissão)";
        const times = text.split(reason).length - 1;
        if (times !== 1) throw new Error(`${locale}: the failure is told ${times} times`);
        await page.locator(".large-report").scrollIntoViewIfNeeded();
        await page.waitForTimeout(300);
        await page.screenshot({ path: `${shots}/large-none-${locale}-${width}.png` });
      }
    },
  ],
  [
    "large files: an undo from the notice gives the size moved and lists the file again",
    async (page, base, shots) => {
      await page.clock.install();
      await open(page, base, "large", ["pt-BR", 1100, 720]);
      const row = page.locator(".large-list .list-row", { hasText: "backup-antigo.dmg" });
      await row.waitFor({ timeout: 20_000 });
      await row.click();
      await page.click("#large-trash");
      const { toast, undo } = await holdNotice(page, () => page.click(".modal .btn.danger"));
      if (!/1[,.]7 GB/.test(await toast.innerText())) throw new Error(`notice: ${await toast.innerText()}`);
      await page.screenshot({ path: `${shots}/large-notice-pt-BR-1100.png` });
      await undo();
      await row.waitFor({ timeout: 20_000 });
      await page.goto(`${base}/#history`);
      const first = page.getByTestId("history-row").first();
      await first.waitFor({ timeout: 10_000 });
      if (/—/.test(await first.locator(".cell-size").innerText())) throw new Error("history without the session's size");
    },
  ],
];
