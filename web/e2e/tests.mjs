// Browser-mode scenarios, each run in a fresh page.
export const tests = [
  [
    "a sample call answers through the interface",
    async (page, base) => {
      await page.goto(`${base}/`);
      await page.getByRole("button", { name: "volume_space" }).click();
      const text = await page.getByTestId("volume-available").textContent({ timeout: 5000 });
      if (text !== "98,9 GB / 494 GB") throw new Error(`unexpected figures: ${text}`);
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls?.volume_space !== 1) throw new Error(`call not counted: ${JSON.stringify(calls)}`);
      await page.screenshot({ path: "/tmp/nimbra-e2e-volume.png" });
    },
  ],
];
