// Browser-mode scenarios of the duplicates screen (exact copies and similar photos).
import { VIEWS, answeredWhileAway, clearOfBar, holdNotice, open } from "../views.mjs";
const row = (name) => `.dup-group .list-row[data-path$="${name}"]`;

export const tests = [
  [
    "duplicates: extra copies marked, size-only groups left alone, one copy kept, trash",
    async (page, base, shots) => {
      await page.goto(`${base}/#duplicates`);
      await page.click("#dup-scan");
      await page.waitForSelector(".dup-group", { timeout: 20000 });
      await page.click("#dup-mark-extras");
      const checked = await page.$$eval(".dup-group", (groups) =>
        groups.map((g) => [...g.querySelectorAll("input")].map((i) => (i.checked ? 1 : 0)).join("")),
      );
      if (checked.join(" ") !== "011 01 00") throw new Error(`marks ${checked.join(" ")}`);
      // The last unmarked copy cannot be marked.
      await page.click(row("Movies/aniversario.mp4"));
      if (await page.isChecked(`${row("Movies/aniversario.mp4")} input`)) throw new Error("only copy marked");
      const keep = await page.locator(".dup-group").first().locator(".badge.ok").count();
      if (keep !== 1) throw new Error("no keep badge");
      await page.screenshot({ path: `${shots}/duplicates.png` });
      await page.click("#dup-trash");
      const body = await page.locator(".modal-body").textContent();
      if (!body.includes("3")) throw new Error(`dialog: ${body}`);
      await page.click(".modal .btn.danger");
      await page.waitForSelector(".dup-report .note.ok", { timeout: 20000 });
      await page.waitForFunction(() => document.querySelectorAll(".dup-group").length === 1, null, { timeout: 20000 });
      if (!(await page.isVisible(".dup-group .badge.warn"))) throw new Error("size-only group gone");
    },
  ],
  [
    "similar photos: trash the suggested photo and the next one is suggested",
    async (page, base, shots) => {
      await page.goto(`${base}/#duplicates`);
      await page.click("#dup-tab-similar");
      await page.click("#similar-scan");
      await page.waitForSelector(".similar-group img.photo-thumb", { timeout: 20000 });
      await page.click('.photo-card[data-path$="IMG_3101.jpg"]');
      await page.screenshot({ path: `${shots}/similar.png` });
      await page.click("#similar-trash");
      await page.click(".modal .btn.danger");
      await page.waitForFunction(
        () => !document.querySelector('.photo-card[data-path$="IMG_3101.jpg"]'),
        null,
        { timeout: 20000 },
      );
      const suggested = await page.locator('.photo-card[data-path$="IMG_3102.jpg"] .badge.ok').count();
      if (suggested !== 1) throw new Error("the next photo is not suggested");
    },
  ],
  [
    "duplicates: a partial move and an undo from the notice bring the copy back and drop the report",
    async (page, base, shots) => {
      await page.clock.install();
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "duplicates", view, { "nimbra.mock.trashFilesFails": "IMG_2041 cópia.jpg" });
        await page.click("#dup-scan");
        await page.waitForSelector(".dup-group", { timeout: 20000 });
        await page.click("#dup-mark-extras");
        await page.click("#dup-trash");
        const partial = page.locator('.dup-report [data-state="partial"]');
        const { toast, undo } = await holdNotice(page, () => page.click(".modal .btn.danger"), () => partial.isVisible());
        // The notice gives the size of what moved, as the clean's does.
        if (!/\d(\.\d)? ?(MB|GB)/.test(await toast.innerText())) throw new Error(`notice without a size: ${await toast.innerText()}`);
        await page.screenshot({ path: `${shots}/duplicates-partial-${locale}-${width}.png` });
        await undo();
        await toast.locator(".undo-toast-icon.ok").waitFor({ timeout: 10_000 });
        await page.waitForFunction(() => !document.querySelector(".dup-report"), null, { timeout: 10_000 });
        await page.waitForSelector(`.dup-group .list-row[data-path$="Downloads/IMG_2041.jpg"]`, { timeout: 10_000 });
        if ((await page.locator(".dup-group").count()) !== 3) throw new Error(`${locale}: groups after the undo`);
        await page.screenshot({ path: `${shots}/duplicates-undone-${locale}-${width}.png` });
      }
    },
  ],
  [
    "duplicates and similar photos: the first result never opens under the action bar",
    async (page, base, shots) => {
      const clear = (what, first, bar) => clearOfBar(page, first, bar, what);
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "duplicates", view);
        await page.click("#dup-scan");
        await page.waitForSelector(".dup-group", { timeout: 20000 });
        await clear(`${locale} ${width} exact`, ".dup-group .list-row", ".dup-page > div:not([hidden]) .action-bar");
        await page.screenshot({ path: `${shots}/duplicates-first-${locale}-${width}.png` });
        await page.click("#dup-tab-similar");
        await page.click("#similar-scan");
        await page.waitForSelector(".similar-group", { timeout: 20000 });
        await clear(`${locale} ${width} similar`, ".similar-group .photo-card", ".dup-page > .action-bar");
        await page.screenshot({ path: `${shots}/similar-first-${locale}-${width}.png` });
        // The other language takes other room above the photos: back from the switch, the
        // first one is still clear of the bar.
        const other = locale === "en" ? "pt-BR" : "en";
        await page.evaluate(() => (location.hash = "settings"));
        await page.selectOption("#settings-language", other);
        await page.waitForFunction((l) => document.documentElement.lang === l, other, { timeout: 10_000 });
        await page.evaluate(() => (location.hash = "duplicates"));
        await clear(`${locale} ${width} similar after switching to ${other}`, ".similar-group .photo-card", ".dup-page > .action-bar");
      }
    },
  ],
  [
    "duplicates: a result that came while the screen was away is clear of the action bar when it shows",
    async (page, base, shots) => {
      await page.clock.install();
      for (const view of VIEWS.filter(([, width]) => width === 900)) {
        const [locale, width] = view;
        await open(page, base, "history", view);
        await page.getByTestId("history-row").first().waitFor({ timeout: 10_000 });
        // Away while the scan runs: the result is drawn on a hidden screen.
        await answeredWhileAway(page, { screen: "duplicates", away: "history", start: () => page.click("#dup-scan"), drawn: ".dup-group .list-row" });
        await page.waitForSelector(".dup-group .list-row", { timeout: 20000 });
        await clearOfBar(page, ".dup-group .list-row", ".dup-page > div:not([hidden]) .action-bar", `${locale} ${width}`);
        await page.screenshot({ path: `${shots}/duplicates-away-${locale}-${width}.png` });
      }
    },
  ],
  [
    "similar photos: an undo puts the photo back in its group",
    async (page, base) => {
      await open(page, base, "duplicates", ["en", 1100, 720]);
      await page.click("#dup-tab-similar");
      await page.click("#similar-scan");
      await page.waitForSelector('.photo-card[data-path$="IMG_3102.jpg"]', { timeout: 20000 });
      await page.click('.photo-card[data-path$="IMG_3102.jpg"]');
      await page.click("#similar-trash");
      await page.click(".modal .btn.danger");
      await page.waitForFunction(() => !document.querySelector('.photo-card[data-path$="IMG_3102.jpg"]'), null, { timeout: 20000 });
      const toast = page.getByTestId("undo-toast");
      await toast.locator(".btn.primary").click();
      await page.waitForSelector('.photo-card[data-path$="IMG_3102.jpg"]', { timeout: 20000 });
    },
  ],
];
