// Browser-mode scenarios, each run in a fresh browser profile.
export const tests = [
  [
    "a sample call answers through the interface",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      await page.getByRole("button", { name: "volume_space" }).click();
      const text = await page.getByTestId("volume-available").textContent({ timeout: 5000 });
      if (text !== "98,9 GB / 494 GB") throw new Error(`unexpected figures: ${text}`);
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls?.volume_space !== 1) throw new Error(`call not counted: ${JSON.stringify(calls)}`);
      await page.getByText("Atualizado agora mesmo").waitFor({ timeout: 5000 });
      await page.screenshot({ path: `${shots}/volume.png` });
    },
  ],
  [
    "the stored appearance is applied before the first frame",
    async (page, base, shots) => {
      const primary = () =>
        page.getByRole("button", { name: "volume_space" }).evaluate((b) => getComputedStyle(b).backgroundColor);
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
