// The home screen in browser mode: the smart scan, the safe clean after its dry run and
// confirmation, undo from the notice, a clean refused without a readable whitelist, and
// a partial removal from the forgotten panel.
const en = (page) => page.addInitScript(() => localStorage.setItem("locale", "en"));
const calls = (page, command) => page.evaluate((c) => window.__nimbraCalls?.[c] ?? 0, command);
const waitCalls = (page, command, count, timeout = 15_000) =>
  page.waitForFunction(([c, n]) => (window.__nimbraCalls?.[c] ?? 0) >= n, [command, count], { timeout });

export const tests = [
  [
    "dashboard: a Trash item read in part makes every Trash figure of Home 'at least'",
    async (page, base, shots) => {
      for (const [locale, atLeast] of [
        ["en", "at least"],
        ["pt-BR", "pelo menos"],
      ]) {
        await page.goto(`${base}/`);
        await page.evaluate((l) => {
          localStorage.clear();
          localStorage.setItem("locale", l);
          localStorage.setItem("nimbra.mock.trashSizeUnread", "1");
        }, locale);
        await page.goto(`${base}/#dashboard`);
        await page.reload();
        await page.getByTestId("home-scan").click();
        await page.getByTestId("home-clean").waitFor({ timeout: 15_000 });
        await page.waitForFunction(
          (word) => (document.querySelector('[data-testid="quick-trash"] .quick-value')?.textContent ?? "").startsWith(word),
          atLeast,
          { timeout: 15_000 },
        );
        const row = await page.locator('[data-row="trash"] .cell-size').innerText();
        if (!row.startsWith(atLeast)) throw new Error(`review row: ${row}`);
        const block = await page.locator('.treemap-tile[data-path="block:user_trash"]').getAttribute("aria-label");
        if (!block?.includes(atLeast)) throw new Error(`map block: ${block}`);
        await page.screenshot({ path: `${shots}/dashboard-trash-floor-${locale}.png`, fullPage: true });
      }
    },
  ],
  [
    "dashboard: smart scan, safe clean after the dry run and the confirmation, undo from the notice",
    async (page, base, shots) => {
      await en(page);
      await page.goto(`${base}/#dashboard`);
      const hero = page.getByTestId("home-hero");
      await hero.getByTestId("home-available").waitFor({ timeout: 10_000 });
      // Never cleaned here: the reminder asks for a first scan.
      await page.getByTestId("home-reminder").getByText("You haven't cleaned up here yet").waitFor();
      await page.screenshot({ path: `${shots}/dashboard.png`, fullPage: true });

      // The smart scan: three loads together, then the projects and the applications.
      await page.getByTestId("home-scan").click();
      await page.getByTestId("home-clean").waitFor({ timeout: 15_000 });
      await waitCalls(page, "scan_projects", 1);
      await waitCalls(page, "list_apps", 1);
      for (const command of ["scan_caches_with_whitelist", "find_orphans", "scan_forgotten"]) {
        if ((await calls(page, command)) < 1) throw new Error(`smart scan did not call ${command}`);
      }
      const safe = await page.getByTestId("home-safe-bytes").innerText();
      if (!/GB$/.test(safe) || safe === "0.0 GB") throw new Error(`safe figure: ${safe}`);
      if (await page.getByTestId("home-reminder").count()) throw new Error("reminder after a smart scan");
      await page.getByTestId("home-review").waitFor();
      await page.locator('[data-testid="home-map"] .treemap-tile').first().waitFor();
      await page.screenshot({ path: `${shots}/dashboard-scanned.png`, fullPage: true });

      // Clean: a dry run first, nothing moved, then the confirmation lists what goes.
      const dryBefore = await calls(page, "clean_selected_with_whitelist");
      await page.getByTestId("home-clean").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor({ timeout: 10_000 });
      if ((await calls(page, "clean_selected_with_whitelist")) !== dryBefore + 1) throw new Error("no dry run before the dialog");
      if (await page.getByTestId("undo-toast").count()) throw new Error("notice after the dry run");
      const listed = await dialog.getByTestId("home-confirm-items").locator("li").count();
      if (listed === 0) throw new Error("the confirmation lists nothing");
      await page.screenshot({ path: `${shots}/dashboard-confirm.png` });

      // Cancel keeps everything; confirming runs the real clean, records it, rescans.
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await dialog.waitFor({ state: "detached" });
      if ((await calls(page, "clean_selected_with_whitelist")) !== dryBefore + 1) throw new Error("cancel ran a clean");
      await page.getByTestId("home-clean").click();
      await dialog.waitFor({ timeout: 10_000 });
      const scansBefore = await calls(page, "scan_caches_with_whitelist");
      await dialog.getByRole("button", { name: "Move to Trash" }).click();
      const toast = page.getByTestId("undo-toast");
      await toast.waitFor({ timeout: 15_000 });
      await page.getByTestId("home-clean-result").waitFor({ timeout: 15_000 });
      if ((await calls(page, "scan_caches_with_whitelist")) <= scansBefore) throw new Error("no rescan after the clean");
      const stamp = await page.evaluate(() => localStorage.getItem("nimbra.lastClean.v1"));
      if (!stamp || Math.abs(Date.now() - Number(stamp)) > 120_000) throw new Error(`last clean not stored: ${stamp}`);
      await page.getByText("Last cleanup 0 day(s) ago").waitFor();
      await toast.hover();
      await page.screenshot({ path: `${shots}/dashboard-cleaned.png`, fullPage: true });

      // Undo from the notice; the history shows the clean restored.
      await toast.getByRole("button", { name: "Undo" }).click();
      await toast.getByText("Everything is back in place.").waitFor({ timeout: 10_000 });
      await page.goto(`${base}/#history`);
      const row = page.getByTestId("history-row").first();
      await row.waitFor({ timeout: 10_000 });
      const text = await row.innerText();
      if (!/Cleanup/.test(text) || !/restored/.test(text)) throw new Error(`history row: ${text}`);
    },
  ],
  [
    "dashboard: the clean refuses to run when the whitelist cannot be read",
    async (page, base) => {
      await en(page);
      await page.goto(`${base}/#dashboard`);
      await page.getByTestId("home-scan").click();
      await page.getByTestId("home-clean").waitFor({ timeout: 15_000 });
      await page.getByTestId("home-clean").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor({ timeout: 10_000 });
      // The list becomes unreadable between the dry run and the confirmation.
      await page.evaluate(() => localStorage.setItem("nimbra.mock.whitelistUnreadable", "1"));
      const before = await calls(page, "clean_selected_with_whitelist");
      await dialog.getByRole("button", { name: "Move to Trash" }).click();
      await page.locator(".note.error").getByText(/whitelist/i).waitFor({ timeout: 10_000 });
      if ((await calls(page, "clean_selected_with_whitelist")) !== before) throw new Error("cleaned without a whitelist");
      if (await page.getByTestId("undo-toast").count()) throw new Error("notice without a clean");
    },
  ],
  [
    "dashboard: a partial removal of forgotten installers says what stayed and keeps it selected",
    async (page, base, shots) => {
      await en(page);
      await page.addInitScript(() => localStorage.setItem("nimbra.mock.forgottenFails", "Docker.dmg"));
      await page.goto(`${base}/#dashboard`);
      await page.getByTestId("home-scan").click();
      await page.getByTestId("home-clean").waitFor({ timeout: 15_000 });

      const review = page.getByTestId("home-review");
      await review.locator('[data-row="installers"] button').click();
      const panel = page.getByTestId("forgotten-panel");
      await panel.locator('[data-testid="forgotten-row"]').first().waitFor();
      await panel.locator('[data-testid="forgotten-row"][data-path$="/Xcode_15.4.xip"]').click();
      await panel.locator('[data-testid="forgotten-row"][data-path$="/Docker.dmg"]').click();
      await panel.getByTestId("forgotten-trash").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await dialog.getByRole("button", { name: "Move to Trash" }).click();
      const outcome = panel.getByTestId("forgotten-outcome");
      await outcome.waitFor({ timeout: 15_000 });
      const text = await outcome.innerText();
      if (!/1 of 2/.test(text) || !/Docker\.dmg/.test(text)) throw new Error(`outcome: ${text}`);
      // After the rescan: the moved installer is gone, the one left stays selected.
      await panel.locator('[data-testid="forgotten-row"][data-path$="/Xcode_15.4.xip"]').waitFor({ state: "detached", timeout: 15_000 });
      const docker = panel.locator('[data-testid="forgotten-row"][data-path$="/Docker.dmg"] input');
      if (!(await docker.isChecked())) throw new Error("the installer left in place is not selected");
      await page.screenshot({ path: `${shots}/dashboard-forgotten.png`, fullPage: true });
    },
  ],
  [
    "dashboard: a Trash macOS would not let be read draws no size on the tile or in the review, which offers nothing on it",
    async (page, base, shots) => {
      await page.addInitScript(() => {
        localStorage.setItem("locale", "en");
        localStorage.setItem("nimbra.mock.trashBlocked", "1");
      });
      await page.goto(`${base}/#dashboard`);
      await page.getByTestId("home-scan").click();
      const row = page.locator('[data-testid="home-review"] [data-row="trash"]');
      await row.getByText("The Trash could not be read").waitFor({ timeout: 15_000 });
      const tile = page.getByTestId("quick-trash");
      await tile.getByText("Needs Full Disk Access").waitFor();
      if ((await tile.locator(".quick-value").innerText()).trim() !== "—") throw new Error(`tile: ${await tile.innerText()}`);
      if ((await row.locator(".cell-size").innerText()).trim() !== "—") throw new Error(`row: ${await row.innerText()}`);
      if (!(await row.getByRole("button").isDisabled())) throw new Error("Review offered on a Trash not read");
      await page.screenshot({ path: `${shots}/dashboard-trash-blocked.png`, fullPage: true });
    },
  ],
];

// Every tile label shows at least its first whole word, and a cut name ends in an ellipsis.
async function tileLabelProblems(page, scope) {
  return page.evaluate((sel) => {
    const problems = [];
    for (const tile of document.querySelectorAll(`${sel} .treemap-tile`)) {
      const label = tile.querySelector(".tile-label");
      if (!label) continue;
      const name = label.querySelector(".tile-name");
      if (!name) {
        problems.push(`${tile.dataset.path}: no name box`);
        continue;
      }
      const text = name.firstChild;
      const first = (name.textContent ?? "").split(/\s+/)[0];
      const vertical = getComputedStyle(label).writingMode.startsWith("vertical");
      const range = document.createRange();
      range.setStart(text, 0);
      range.setEnd(text, first.length);
      const word = range.getBoundingClientRect();
      const box = name.getBoundingClientRect();
      const tileBox = tile.getBoundingClientRect();
      const wordEnd = vertical ? word.bottom : word.right;
      const boxEnd = Math.min(vertical ? box.bottom : box.right, vertical ? tileBox.bottom : tileBox.right);
      if (wordEnd > boxEnd + 0.5) problems.push(`${name.textContent}: first word cut`);
      const cut = vertical ? name.scrollHeight > name.clientHeight : name.scrollWidth > name.clientWidth;
      if (cut && getComputedStyle(name).textOverflow !== "ellipsis") problems.push(`${name.textContent}: cut without an ellipsis`);
      if (!name.textContent) problems.push(`${tile.dataset.path}: a size without a name`);
    }
    return problems;
  }, scope);
}

tests.push([
  "dashboard: the map and the confirmation follow a language switch, and tile labels never cut a word",
  async (page, base, shots) => {
    await page.goto(`${base}/#dashboard`);
    await page.getByTestId("home-scan").click();
    await page.getByTestId("home-clean").waitFor({ timeout: 15_000 });
    await page.locator('[data-testid="home-map"] .treemap-tile').first().waitFor();
    const tileNames = () => page.locator('[data-testid="home-map"] .treemap-tile').evaluateAll((ts) => ts.map((t) => t.getAttribute("aria-label")));
    if (!(await tileNames()).some((n) => n.startsWith("Instaladores esquecidos,"))) throw new Error(`pt map: ${await tileNames()}`);
    for (const [w, h] of [
      [1100, 720],
      [900, 600],
    ]) {
      await page.setViewportSize({ width: w, height: h });
      const problems = await tileLabelProblems(page, '[data-testid="home-map"]');
      if (problems.length) throw new Error(`pt ${w}: ${problems.join("; ")}`);
      await page.getByTestId("home-map").scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${shots}/dashboard-map-pt-BR-${w}.png` });
    }
    await page.setViewportSize({ width: 1100, height: 720 });

    // Switch the language in the settings and come back: nothing stays in Portuguese.
    await page.goto(`${base}/#settings`);
    await page.selectOption("#settings-language", "en");
    await page.goto(`${base}/#dashboard`);
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[data-testid="home-map"] .treemap-tile')].some((t) => t.getAttribute("aria-label")?.startsWith("Forgotten installers,")),
    null, { timeout: 5000 });
    if ((await tileNames()).some((n) => /^(Outros|Instaladores|Pastas|Caches de|Caches dentro|Arquivos do)/.test(n))) throw new Error(`en map: ${await tileNames()}`);
    await page.getByTestId("home-clean").click();
    const dialog = page.getByRole("alertdialog");
    await dialog.waitFor({ timeout: 10_000 });
    const rows = await dialog.getByTestId("home-confirm-items").locator("li > span:first-child").allInnerTexts();
    const twice = rows.filter((r, i) => rows.indexOf(r) !== i);
    if (twice.length) throw new Error(`the confirmation names rows alike: ${twice.join(", ")}`);
    if (rows.some((r) => /caches internos|Outros apps/.test(r))) throw new Error(`confirmation in Portuguese: ${rows.join(", ")}`);
    for (const [w, h] of [
      [1100, 720],
      [900, 600],
    ]) {
      await page.setViewportSize({ width: w, height: h });
      await page.screenshot({ path: `${shots}/dashboard-confirm-en-${w}.png` });
    }
    await dialog.getByRole("button", { name: "Cancel" }).click();
    for (const [w, h] of [
      [1100, 720],
      [900, 600],
    ]) {
      await page.setViewportSize({ width: w, height: h });
      const problems = await tileLabelProblems(page, '[data-testid="home-map"]');
      if (problems.length) throw new Error(`en ${w}: ${problems.join("; ")}`);
      await page.getByTestId("home-map").scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${shots}/dashboard-map-en-${w}.png` });
    }
  },
]);
