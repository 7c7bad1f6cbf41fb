// The diagnostics screen in browser mode: the six checks and the report.
export const tests = [
  [
    "doctor: the six checks are listed with their sentences",
    async (page, base, shots) => {
      await page.goto(`${base}/#doctor`);
      await page.locator(".doctor-list li").first().waitFor({ timeout: 10_000 });
      const count = await page.locator(".doctor-list li").count();
      if (count !== 6) throw new Error(`${count} checks`);
      await page.screenshot({ path: `${shots}/doctor.png`, fullPage: true });
    },
  ],
];
