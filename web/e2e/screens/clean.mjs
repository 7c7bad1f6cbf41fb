// The clean screen in browser mode: scan, simulate, confirm and clean, undo from the
// notice, and the history showing what came back.
import { VIEWS, holdNotice, open, settled } from "../views.mjs";

const en = (page) => page.addInitScript(() => localStorage.setItem("locale", "en"));
const waitCalls = (page, command, count, timeout = 10_000) =>
  page.waitForFunction(([c, n]) => (window.__nimbraCalls?.[c] ?? 0) >= n, [command, count], { timeout });

export const tests = [
  [
    "clean: scan, simulate, clean for real after confirming, undo from the notice, history shows the restore",
    async (page, base, shots) => {
      await page.clock.install();
      await en(page);
      await page.goto(`${base}/#clean`);
      await page.locator('[data-testid="clean-row"]').first().waitFor({ timeout: 10_000 });
      await page.screenshot({ path: `${shots}/clean.png`, fullPage: true });

      // Only safe, closed, non-sensitive rows come preselected: the running browser does not.
      const checked = (id) => page.locator(`[data-testid="clean-row"][data-id="${id}"] input[type=checkbox]`).isChecked();
      if (!(await checked("user_caches/com.spotify.client"))) throw new Error("safe row not preselected");
      if (await checked("user_caches/Google")) throw new Error("running app preselected");
      if (await checked("xcode_device_support")) throw new Error("review row preselected");

      // An explanation opens under its row and does not toggle it.
      const spotify = page.locator('[data-testid="clean-row"][data-id="user_caches/com.spotify.client"]');
      await spotify.getByRole("button", { name: "Details" }).click();
      await spotify.getByTestId("explain-panel").waitFor();
      if (!(await checked("user_caches/com.spotify.client"))) throw new Error("opening details toggled the row");
      await page.screenshot({ path: `${shots}/clean-explain.png` });

      // Simulation: runs without a dialog, reports, moves nothing.
      await page.getByTestId("clean-main").click();
      await page.locator('[data-testid="clean-report"][data-dry="true"]').waitFor({ timeout: 10_000 });
      if (await page.getByRole("alertdialog").count()) throw new Error("dialog on a simulation");
      if (await page.getByTestId("undo-toast").count()) throw new Error("notice after a simulation");

      // Real run: the switch off, a confirmation, then the report and the undo notice.
      await page.locator(".dry-banner [role=switch]").click();
      await page.getByTestId("clean-main").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await page.screenshot({ path: `${shots}/clean-confirm.png` });
      // The last clean is stored once the clean has answered and the rescan after it is done.
      const report = page.locator('[data-testid="clean-report"][data-dry="false"]');
      const { toast, undo } = await holdNotice(
        page,
        () => dialog.getByRole("button", { name: "Move to Trash" }).click(),
        async () => (await report.isVisible()) && (await page.evaluate(() => localStorage.getItem("nimbra.lastClean.v1") !== null)),
      );
      if (!/moved to the Trash/.test(await toast.innerText())) throw new Error(`notice: ${await toast.innerText()}`);
      const stamp = await page.evaluate(() => localStorage.getItem("nimbra.lastClean.v1"));
      if (!stamp || Math.abs(Date.now() - Number(stamp)) > 120_000) throw new Error(`last clean not stored: ${stamp}`);
      await page.screenshot({ path: `${shots}/clean-done.png` });

      await undo();
      await toast.getByText("Everything is back in place.").waitFor({ timeout: 10_000 });

      // The history lists the clean with everything restored.
      await page.goto(`${base}/#history`);
      const row = page.getByTestId("history-row").first();
      await row.waitFor({ timeout: 10_000 });
      const text = await row.innerText();
      if (!/Cleanup/.test(text) || !/restored/.test(text)) throw new Error(`history row: ${text}`);
      if (!(await row.getByRole("button", { name: "Undo" }).isDisabled())) throw new Error("undo still offered");
      await page.screenshot({ path: `${shots}/history.png`, fullPage: true });
    },
  ],
  [
    "clean: a hidden medium-risk row is never sent, and confirmations off runs at once",
    async (page, base) => {
      await en(page);
      await page.addInitScript(() => {
        if (localStorage.getItem("nimbra.settings.v1")) return;
        localStorage.setItem(
          "nimbra.settings.v1",
          JSON.stringify({ dryRunDefault: true, confirmBeforeDelete: false, showMediumRisk: true }),
        );
      });
      await page.goto(`${base}/#clean`);
      const review = page.locator('[data-testid="clean-row"][data-id="xcode_device_support"]');
      await review.waitFor({ timeout: 10_000 });
      await review.click();
      // Turning medium risk off hides the row; the clean sends only what is shown.
      await page.evaluate(() => {
        const s = JSON.parse(localStorage.getItem("nimbra.settings.v1"));
        s.showMediumRisk = false;
        localStorage.setItem("nimbra.settings.v1", JSON.stringify(s));
      });
      await page.reload();
      await page.locator('[data-testid="clean-row"]').first().waitFor({ timeout: 10_000 });
      if (await page.locator('[data-testid="clean-row"][data-id="xcode_device_support"]').count()) {
        throw new Error("medium-risk row shown");
      }
      await page.getByTestId("clean-main").click();
      await page.locator('[data-testid="clean-report"]').waitFor({ timeout: 10_000 });
      const ids = await page.locator('[data-testid="clean-report-item"]').allInnerTexts();
      if (ids.some((t) => t.includes("DeviceSupport"))) throw new Error("hidden row was cleaned");
    },
  ],
  [
    "clean: the undo notice never covers the action bar, and an undo drops the clean's report",
    async (page, base, shots) => {
      await page.clock.install();
      for (const [locale, width, height] of [
        ["en", 1100, 720],
        ["en", 900, 600],
        ["pt-BR", 1100, 720],
        ["pt-BR", 900, 600],
      ]) {
        await page.setViewportSize({ width, height });
        await page.evaluate((l) => {
          localStorage.clear();
          localStorage.setItem("locale", l);
        }, locale).catch(() => undefined);
        await page.goto(`${base}/?${locale}-${width}#clean`);
        await page.evaluate((l) => localStorage.setItem("locale", l), locale);
        await page.reload();
        await page.locator('[data-testid="clean-row"]').first().waitFor({ timeout: 10_000 });
        await page.locator(".dry-banner [role=switch]").click();
        await page.getByTestId("clean-main").click();
        const report = page.locator('[data-testid="clean-report"][data-dry="false"]');
        const { toast, undo } = await holdNotice(page, () => page.getByRole("alertdialog").locator(".btn.danger").click(), () => report.isVisible());
        const box = await toast.boundingBox();
        for (const selector of ['[data-testid="clean-main"]', ".clean-screen .action-bar"]) {
          const other = await page.locator(selector).boundingBox();
          const apart = box.y >= other.y + other.height || other.y >= box.y + box.height || box.x >= other.x + other.width || other.x >= box.x + box.width;
          if (!apart) throw new Error(`${locale} ${width}: the notice covers ${selector}`);
        }
        await page.screenshot({ path: `${shots}/clean-notice-${locale}-${width}.png` });
        await undo();
        await toast.locator(".undo-toast-icon.ok").waitFor({ timeout: 10_000 });
        // What the clean reported is undone: the report goes and the list is read again.
        await page.waitForFunction(() => !document.querySelector('[data-testid="clean-report"]'), null, { timeout: 10_000 });
        await page.screenshot({ path: `${shots}/clean-undone-${locale}-${width}.png` });
      }
    },
  ],
  [
    "clean: the Trash card keeps its icon, text, button and size on one line",
    async (page, base, shots) => {
      for (const view of VIEWS) {
        const [locale, width] = view;
        await open(page, base, "clean", view);
        const card = page.locator(".clean-trash-row");
        await card.waitFor({ timeout: 15_000 });
        await card.scrollIntoViewIfNeeded();
        // Boxes read once the screen's rise and the rows' fade have ended, however long they take.
        await settled(page);
        const box = async (selector) => card.locator(selector).first().boundingBox();
        const [icon, text, button, size] = await Promise.all([box(".item-ico"), box(".clean-row-text"), box(".btn"), box(".cell-size")]);
        const middle = (b) => b.y + b.height / 2;
        for (const [name, other] of [["text", text], ["button", button], ["size", size]]) {
          if (Math.abs(middle(other) - middle(icon)) > icon.height / 2) throw new Error(`${locale} ${width}: the ${name} is not on the icon's line`);
        }
        if (!(icon.x < text.x && text.x + text.width <= button.x + 1 && button.x < size.x)) throw new Error(`${locale} ${width}: out of order`);
        await card.screenshot({ path: `${shots}/clean-trash-card-${locale}-${width}.png` });
      }
    },
  ],
  [
    "clean: the Trash row follows an emptying done on the Trash screen, without a rescan, in both languages",
    async (page, base, shots) => {
      for (const locale of ["en", "pt-BR"]) {
        await open(page, base, "clean", [locale, 1100, 720]);
        const row = page.locator(".clean-trash-row");
        await row.waitFor({ timeout: 10_000 });
        // The row reads the Trash as it is, which the Trash screen lists.
        await page.waitForFunction(() => (window.__nimbraCalls?.scan_trash_bin ?? 0) >= 1, null, { timeout: 10_000 });
        await row.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/clean-trash-row-${locale}.png` });
        const scans = await page.evaluate(() => window.__nimbraCalls.scan_caches_with_whitelist);

        await page.evaluate(() => (window.location.hash = "#trash"));
        await page.getByTestId("trash-row").first().waitFor({ timeout: 10_000 });
        // The clean screen stays mounted, hidden, with a switch of its own.
        await page.locator(".trash-screen .dry-banner [role=switch]").click();
        await page.getByTestId("trash-empty-all").click();
        await page.getByRole("alertdialog").locator(".btn.danger").last().click();
        await page.getByTestId("trash-empty-state").waitFor({ timeout: 10_000 });

        await page.evaluate(() => (window.location.hash = "#clean"));
        await page.waitForFunction(() => !document.querySelector(".clean-trash-row"), null, { timeout: 10_000 });
        if ((await page.evaluate(() => window.__nimbraCalls.scan_caches_with_whitelist)) !== scans) throw new Error(`${locale}: rescanned`);
        // The bottom of the page, where the row stood.
        await page.mouse.move(600, 400);
        await page.mouse.wheel(0, 100_000);
        await page.waitForTimeout(300);
        await page.screenshot({ path: `${shots}/clean-trash-emptied-${locale}.png` });
      }
    },
  ],
];
