// Browser-mode scenarios, each run in a fresh page.
export const tests = [
  [
    "a sample call answers through the interface",
    async (page, base) => {
      await page.goto(`${base}/`);
      await page.waitForFunction(() => window.__nimbraCalls?.set_tray_labels === 1, null, { timeout: 5000 });
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls?.set_keep_in_menu_bar !== 1) throw new Error(`call not counted: ${JSON.stringify(calls)}`);
    },
  ],
];
