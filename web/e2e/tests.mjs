// Browser-mode scenarios, each run in a fresh browser profile.
export const tests = [
  [
    "a sample call answers through the interface",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      await page.waitForFunction(() => window.__nimbraCalls?.set_tray_labels === 1, null, { timeout: 5000 });
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls?.set_keep_in_menu_bar !== 1) throw new Error(`call not counted: ${JSON.stringify(calls)}`);
      await page.screenshot({ path: `${shots}/shell.png` });
    },
  ],
  [
    "the stored appearance is applied before the first frame",
    async (page, base, shots) => {
      const primary = () =>
        page.locator(".nav-item.active").evaluate((b) => getComputedStyle(b).backgroundColor);
      await page.goto(`${base}/`);
      if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== "dark") throw new Error("not dark");
      if ((await primary()) !== "rgb(10, 132, 255)") throw new Error(`dark primary: ${await primary()}`);
      await page.evaluate(() => localStorage.setItem("nimbra.settings.v1", JSON.stringify({ appearance: "light" })));
      await page.reload();
      if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== "light") throw new Error("not light");
      if ((await primary()) !== "rgb(0, 122, 255)") throw new Error(`light primary: ${await primary()}`);
      await page.screenshot({ path: `${shots}/light.png` });
    },
  ],
];
