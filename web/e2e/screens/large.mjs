// Browser-mode scenarios of the large-files screen.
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
];
