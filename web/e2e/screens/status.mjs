// The status screen in browser mode: live figures, sorting, pinning and quitting a process.
import { open } from "../views.mjs";

export const tests = [
  [
    "status: sort, pin and quit a process with confirmation",
    async (page, base, shots) => {
      await page.goto(`${base}/#status`);
      const rows = page.locator(".proc-table tbody tr");
      await page.waitForFunction(() => document.querySelectorAll(".status-page polyline").length > 0, null, {
        timeout: 15_000,
      });
      await page.screenshot({ path: `${shots}/status-tiles.png` });
      await rows.first().waitFor({ timeout: 10_000 });
      const names = () => page.locator(".proc-table tbody .proc-name").allTextContents();

      await page.locator(".sort-col").first().click();
      const byName = await names();
      const sorted = await page.evaluate((n) => [...n].sort((a, b) => a.localeCompare(b)), byName);
      if (JSON.stringify(byName) !== JSON.stringify(sorted)) throw new Error(`not by name: ${byName.join(", ")}`);

      // Pin the last row: it comes to the top and survives a reload.
      const last = byName[byName.length - 1];
      await rows.last().locator(".pin-btn").click();
      if ((await names())[0] !== last) throw new Error(`pinned ${last} not on top: ${(await names()).join(", ")}`);
      const stored = await page.evaluate(() => localStorage.getItem("nimbra.status.pinned.v1"));
      if (stored !== JSON.stringify([last])) throw new Error(`stored pins: ${stored}`);

      // Rates appear from the second tick (the sample counters grow).
      await page.waitForFunction(() => document.querySelector('[data-rate="netIn"]')?.textContent?.endsWith("/s"), null, {
        timeout: 15_000,
      });

      // Quit one of the user's own processes after confirming.
      const own = page.locator(".proc-table tbody tr", { has: page.locator("td.num .btn") }).first();
      const name = await own.locator(".proc-name").textContent();
      await own.locator("td.num .btn").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await page.screenshot({ path: `${shots}/status-quit-confirm.png` });
      await dialog.locator(".btn.danger").click();
      await page.locator(".quit-note.ok").waitFor({ timeout: 5000 });
      await page.waitForFunction(
        (gone) => ![...document.querySelectorAll(".proc-table .proc-name")].some((c) => c.textContent === gone),
        name,
        { timeout: 10_000 },
      );
      await page.screenshot({ path: `${shots}/status.png`, fullPage: true });
    },
  ],
];

tests.push([
  "status: the load averages fit their tile in both languages",
  async (page, base, shots) => {
    for (const locale of ["pt-BR", "en"]) {
      await page.goto(`${base}/`);
      await page.evaluate((l) => localStorage.setItem("locale", l), locale);
      await page.goto(`${base}/#status`);
      await page.reload();
      const fact = page.getByTestId("fact-stacked");
      await page.waitForFunction(() => /\d/.test(document.querySelector('[data-testid="fact-stacked"] > span:last-child')?.textContent ?? ""), null, {
        timeout: 15_000,
      });
      for (const [w, h] of [
        [1100, 720],
        [900, 600],
      ]) {
        await page.setViewportSize({ width: w, height: h });
        const box = await fact.evaluate((el) => {
          const card = el.closest(".card").getBoundingClientRect();
          const [label, value] = [...el.children].map((c) => c.getBoundingClientRect());
          const line = parseFloat(getComputedStyle(el.children[0]).lineHeight) || 16;
          return { cardRight: card.right, valueRight: value.right, labelLines: Math.round(label.height / line) };
        });
        // The card's padding is 16 px: the figures end inside it.
        if (box.valueRight > box.cardRight - 12) throw new Error(`${locale} ${w}: the figures run to the edge: ${JSON.stringify(box)}`);
        if (box.labelLines > 2) throw new Error(`${locale} ${w}: the label takes ${box.labelLines} lines`);
        await fact.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/status-load-${locale}-${w}.png` });
      }
      await page.setViewportSize({ width: 1100, height: 720 });
    }
  },
]);

tests.push([
  "status: readings the back end could not make show as unavailable in both languages",
  async (page, base, shots) => {
    const texts = {
      "pt-BR": { header: "Sistema operacional: Indisponível · Nome do Mac: Indisponível", none: "Sem nota", ac: "Tomada" },
      en: { header: "Operating system: Unavailable · Mac name: Unavailable", none: "No score", ac: "Power adapter" },
    };
    for (const locale of ["pt-BR", "en"]) {
      await open(page, base, "status", [locale, 1100, 720], { "nimbra.mock.statusUnread": "1" });
      const t = texts[locale];
      await page.getByText(t.header).waitFor({ timeout: 15_000 });
      await page.locator(".health-none").getByText(t.none).waitFor();
      // The rates of the network counters, read in no tick, never appear.
      await page.waitForFunction(() => document.querySelector('[data-rate="diskRead"]')?.textContent?.endsWith("/s"), null, {
        timeout: 15_000,
      });
      const tiles = await page.locator(".status-tiles").textContent();
      for (const neutral of [t.ac, "0,00", "0.00", "0h 0m"])
        if (tiles.includes(neutral)) throw new Error(`${locale}: a neutral value shows as a figure: ${neutral}`);
      const net = await page.locator('[data-rate="netIn"]').textContent();
      if (net.endsWith("/s")) throw new Error(`${locale}: a network rate from counters never read: ${net}`);
      for (const [w, h] of [
        [1100, 720],
        [900, 600],
      ]) {
        await page.setViewportSize({ width: w, height: h });
        // Every "Unavailable" ends inside its tile (the card's padding is 16 px).
        const over = await page.evaluate(() =>
          [...document.querySelectorAll(".status-tiles .fact > span:last-child, .status-tiles [data-rate]")]
            .filter((el) => el.getBoundingClientRect().right > el.closest(".card").getBoundingClientRect().right - 12)
            .map((el) => el.textContent),
        );
        if (over.length) throw new Error(`${locale} ${w}: past the tile's edge: ${over.join(", ")}`);
        await page.screenshot({ path: `${shots}/status-unread-${locale}-${w}.png`, fullPage: true });
      }
      await page.setViewportSize({ width: 1100, height: 720 });
    }
  },
]);
