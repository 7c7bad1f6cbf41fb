// The Trash screen in browser mode: the list, a simulated empty, a confirmed real empty,
// and the Full Disk Access card.
import { open } from "../views.mjs";

const en = (page) => page.addInitScript(() => localStorage.setItem("locale", "en"));

export const tests = [
  [
    "trash: lists the items, simulates emptying, empties after confirming",
    async (page, base, shots) => {
      await en(page);
      await page.goto(`${base}/#trash`);
      await page.getByTestId("trash-row").first().waitFor({ timeout: 10_000 });
      const before = await page.getByTestId("trash-row").count();
      await page.screenshot({ path: `${shots}/trash.png`, fullPage: true });

      await page.getByTestId("trash-empty-all").click();
      const simulated = page.locator('[data-testid="trash-empty-report"][data-outcome="simulated"]');
      await simulated.waitFor({ timeout: 10_000 });
      if ((await page.getByTestId("trash-row").count()) !== before) throw new Error("simulation changed the list");

      await page.locator(".dry-banner [role=switch]").click();
      await page.getByTestId("trash-empty-all").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      if (!/will be deleted forever/.test(await dialog.innerText())) throw new Error("no permanent warning");
      await page.screenshot({ path: `${shots}/trash-confirm.png` });
      await dialog.getByRole("button", { name: "Empty forever" }).click();
      await page.locator('[data-testid="trash-empty-report"][data-outcome="done"]').waitFor({ timeout: 10_000 });
      await page.getByTestId("trash-empty-state").waitFor({ timeout: 10_000 });
      if (!(await page.getByTestId("trash-empty-all").isDisabled())) throw new Error("empty still offered");
      if (!(await page.getByTestId("trash-delete-selected").isDisabled())) throw new Error("delete still offered");
      await page.screenshot({ path: `${shots}/trash-emptied.png` });
    },
  ],
  [
    "trash: without Full Disk Access only the access card shows",
    async (page, base, shots) => {
      await en(page);
      await page.addInitScript(() => localStorage.setItem("nimbra.mock.trashBlocked", "1"));
      await page.goto(`${base}/#trash`);
      await page.getByTestId("trash-fda").waitFor({ timeout: 10_000 });
      if (await page.getByTestId("trash-row").count()) throw new Error("items shown while blocked");
      await page.screenshot({ path: `${shots}/trash-fda.png` });
      await page.evaluate(() => localStorage.removeItem("nimbra.mock.trashBlocked"));
      const scans = await page.evaluate(() => window.__nimbraCalls.scan_trash_bin);
      await page.getByRole("button", { name: "Try again" }).click();
      await page.getByTestId("trash-row").first().waitFor({ timeout: 10_000 });
      if ((await page.evaluate(() => window.__nimbraCalls.scan_trash_bin)) !== scans + 1) throw new Error("no rescan");
    },
  ],
  [
    "trash: the home screen's Trash tile follows an emptying done on the Trash screen",
    async (page, base, shots) => {
      await en(page);
      await page.goto(`${base}/#dashboard`);
      const tile = page.getByTestId("quick-trash");
      await page.waitForFunction(() => /\d/.test(document.querySelector('[data-testid="quick-trash"] .quick-value')?.textContent ?? ""), null, { timeout: 10_000 });
      const before = await tile.locator(".quick-value").innerText();
      await page.evaluate(() => (window.location.hash = "#trash"));
      await page.getByTestId("trash-row").first().waitFor({ timeout: 10_000 });
      await page.locator(".dry-banner [role=switch]").click();
      await page.getByTestId("trash-empty-all").click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Empty forever" }).click();
      await page.getByTestId("trash-empty-state").waitFor({ timeout: 10_000 });
      await page.evaluate(() => (window.location.hash = "#dashboard"));
      await page.waitForFunction((b) => document.querySelector('[data-testid="quick-trash"] .quick-value')?.textContent !== b, before, { timeout: 10_000 });
      await page.screenshot({ path: `${shots}/home-trash-emptied.png` });
    },
  ],
  [
    "trash: deleting only an item in use deletes nothing and says so, in both languages",
    async (page, base, shots) => {
      for (const [locale, nothing, zero] of [
        ["en", "Nothing was deleted.", /0 B freed|Done/],
        ["pt-BR", "Nada foi apagado.", /0 B liberados|Pronto/],
      ]) {
        await open(page, base, "trash", [locale, 1100, 720], { "nimbra.mock.emptyTrashFails": "Install macOS Sequoia.dmg" });
        const busy = page.getByTestId("trash-row").filter({ hasText: "Install macOS Sequoia.dmg" });
        await busy.waitFor({ timeout: 10_000 });
        await page.locator(".dry-banner [role=switch]").click();
        await busy.getByRole("checkbox").check();
        await page.getByTestId("trash-delete-selected").click();
        await page.getByRole("alertdialog").locator(".btn.danger").last().click();
        const report = page.locator('[data-testid="trash-empty-report"][data-outcome="failed"]');
        await report.waitFor({ timeout: 10_000 });
        const text = await report.innerText();
        if (!text.includes(nothing) || zero.test(text)) throw new Error(`${locale}: report reads ${text}`);
        if (!(await report.evaluate((e) => e.classList.contains("error")))) throw new Error(`${locale}: reads as done`);
        await page.screenshot({ path: `${shots}/trash-nothing-deleted-${locale}.png` });
      }
    },
  ],
  [
    "trash: an item a restore would refuse keeps its origin but offers no Put Back, in both languages",
    async (page, base, shots) => {
      for (const [locale, width, height, note, putBack] of [
        ["en", 1100, 720, "can't be put back from here", "Put Back"],
        ["pt-BR", 900, 600, "não dá para devolver por aqui", "Devolver"],
      ]) {
        await open(page, base, "trash", [locale, width, height], { "nimbra.mock.trashNotRestorable": "Figma.app" });
        const refused = page.getByTestId("trash-row").filter({ hasText: "Figma.app" });
        await refused.waitFor({ timeout: 10_000 });
        const text = await refused.innerText();
        if (!text.includes(note)) throw new Error(`${locale}: the refused row reads ${text}`);
        if (await refused.getByRole("button", { name: putBack }).count()) throw new Error(`${locale}: Put Back offered`);
        const offered = page.getByTestId("trash-row").filter({ hasText: "com.figma.Desktop" });
        if (!(await offered.getByRole("button", { name: putBack }).isEnabled())) throw new Error(`${locale}: no Put Back where it works`);
        if (await offered.getByTestId("trash-not-restorable").count()) throw new Error(`${locale}: a restorable row marked`);
        await page.screenshot({ path: `${shots}/trash-not-restorable-${locale}-${width}.png`, fullPage: true });
      }
    },
  ],
];
