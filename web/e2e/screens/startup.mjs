// Browser-mode scenarios of the startup screen, on the sample data.
export const tests = [
  [
    "startup: a launch agent is switched off and on again",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      await page.evaluate(() => localStorage.setItem("locale", "en"));
      await page.goto(`${base}/#startup`);
      await page.reload();
      const row = page.locator(".startup-row", { hasText: "com.spotify.webhelper" });
      await row.getByRole("button", { name: "Turn off" }).click();
      await row.getByRole("button", { name: "Turn on" }).waitFor({ timeout: 5000 });
      await page.screenshot({ path: `${shots}/startup.png` });
      await row.getByRole("button", { name: "Turn on" }).click();
      await row.getByRole("button", { name: "Turn off" }).waitFor({ timeout: 5000 });
    },
  ],
];
