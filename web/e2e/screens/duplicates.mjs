// Browser-mode scenarios of the duplicates screen (exact copies and similar photos).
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
];
