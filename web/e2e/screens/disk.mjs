// Browser-mode scenarios of the disk map screen.
import { open, settled } from "../views.mjs";
const tile = (path) => `.treemap-tile[data-path="${path}"]`;

export const tests = [
  [
    "disk map: live progress, cancel, and a partial map is never stored",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      await page.evaluate(() => localStorage.setItem("nimbra.mock.diskSlow", "1"));
      await page.goto(`${base}/#disk`);
      await page.click("#disk-scan");
      await page.waitForFunction(
        () => /\d/.test(document.querySelector(".disk-status")?.textContent ?? "") &&
          (document.querySelector(".disk-status")?.textContent ?? "").includes("app"),
        null,
        { timeout: 20000 },
      );
      await page.screenshot({ path: `${shots}/disk-progress.png` });
      await page.click("#disk-cancel");
      await page.waitForSelector(".disk-partial", { timeout: 20000 });
      await page.waitForSelector(tile("~/Library"));
      if (await page.evaluate(() => localStorage.getItem("nimbra.diskmap.v1")) !== null) {
        throw new Error("a partial map was stored");
      }
      if (!(await page.isVisible("#disk-rescan"))) throw new Error("no rescan after the cancel");
    },
  ],
  [
    "disk map: drill down, read a folder deeper, trash a folder and see it leave the map",
    async (page, base, shots) => {
      await page.goto(`${base}/#disk`);
      await page.click("#disk-scan");
      await page.waitForSelector(tile("~/Library"), { timeout: 20000 });
      await page.click(tile("~/Library"));
      await page.waitForSelector(tile("~/Library/Caches"));
      const crumbs = await page.locator(".disk-crumbs .crumb").allTextContents();
      if (crumbs.join("/") !== "Home/Library") throw new Error(`breadcrumb ${crumbs}`);

      // A folder whose children were not read shows the leaf panel; reading deeper fills it in.
      await page.click(tile("~/Library/Developer"));
      await page.waitForSelector(".treemap-leaf");
      await page.click(".treemap-leaf .btn.primary");
      await page.waitForSelector(tile("~/Library/Developer/Xcode"), { timeout: 20000 });
      await page.click('.disk-crumbs .crumb:has-text("Library")');

      const sizeOf = () => page.locator(".disk-toolbar strong").first().textContent();
      const before = await sizeOf();
      await page.click(tile("~/Library/Caches"), { button: "right" });
      await page.waitForSelector(".ctx-menu");
      const menu = await page.locator(".ctx-menu").textContent();
      if (!menu.includes("~/Library/Caches")) throw new Error(`menu without the path: ${menu}`);
      if (await page.locator(".ctx-menu .ctx-item", { hasText: "Finder" }).count()) {
        throw new Error("the menu offers a reveal that can only fail");
      }
      await page.screenshot({ path: `${shots}/disk-menu.png` });
      await page.click(".ctx-menu .ctx-item.danger");
      await page.waitForSelector(".modal");
      await page.click(".modal .btn.danger");
      await page.waitForSelector(tile("~/Library/Caches"), { state: "detached", timeout: 20000 });
      const after = await sizeOf();
      if (after === before) throw new Error(`Library still ${after}`);
      const stored = await page.evaluate(() => localStorage.getItem("nimbra.diskmap.v1") ?? "");
      if (!stored.includes("~/Library/Developer") || stored.includes("~/Library/Caches")) {
        throw new Error("the stored map does not match the one shown");
      }
      await page.screenshot({ path: `${shots}/disk-map.png` });
    },
  ],
  [
    "disk map: a refused move to the Trash is told beside the map, in view, and the map stays",
    async (page, base, shots) => {
      for (const [locale, word] of [
        ["en", "macOS did not allow it (no permission)"],
        ["pt-BR", "o macOS não permitiu (sem permissão)"],
      ]) {
        await page.goto(`${base}/`);
        await page.evaluate((l) => {
          localStorage.setItem("locale", l);
          localStorage.setItem("nimbra.mock.trashFilesFails", "Caches");
        }, locale);
        await page.goto(`${base}/#disk`);
        await page.reload();
        await page.click("#disk-scan");
        await page.waitForSelector(tile("~/Library"), { timeout: 20000 });
        await page.click(tile("~/Library"));
        await page.waitForSelector(tile("~/Library/Caches"));
        // The user is down at the map, the top of the page out of sight.
        await page.locator(".disk-map-card .treemap").scrollIntoViewIfNeeded();
        await page.evaluate(() => document.querySelector(".disk-map-card .treemap").scrollIntoView({ block: "end" }));
        await page.click(tile("~/Library/Caches"), { button: "right" });
        await page.click(".ctx-menu .ctx-item.danger");
        await page.click(".modal .btn.danger");
        const note = page.locator(".disk-map-card [role=alert]");
        await note.waitFor({ timeout: 10_000 });
        if (!(await note.innerText()).includes(word)) throw new Error(`${locale}: note ${await note.innerText()}`);
        await page.waitForFunction(() => {
          const r = document.querySelector(".disk-map-card [role=alert]").getBoundingClientRect();
          return r.top >= 0 && r.bottom <= window.innerHeight;
        }, null, { timeout: 5000 });
        if (!(await page.isVisible(tile("~/Library/Caches")))) throw new Error(`${locale}: the refused folder left the map`);
        for (const [w, h] of [
          [1100, 720],
          [900, 600],
        ]) {
          await page.setViewportSize({ width: w, height: h });
          await note.scrollIntoViewIfNeeded();
          await page.screenshot({ path: `${shots}/disk-trash-refused-${locale}-${w}.png` });
        }
        await page.setViewportSize({ width: 1100, height: 720 });
      }
    },
  ],
  [
    "disk map: the map fills its box, also when the screen shows again",
    async (page, base, shots) => {
      // How far the tiles reach against the map's own width, both as laid out.
      const reach = () =>
        page.$eval(".disk-map-card .treemap", (map) => ({
          box: map.offsetWidth,
          tiles: Math.max(...[...map.querySelectorAll(".treemap-tile")].map((t) => t.offsetLeft + t.offsetWidth)),
        }));
      for (const view of [["en", 1100, 720], ["pt-BR", 900, 600]]) {
        const [locale, width] = view;
        await open(page, base, "disk", view);
        await page.click("#disk-scan");
        await page.waitForSelector(tile("~/Library"), { timeout: 20_000 });
        await settled(page);
        const first = await reach();
        if (first.box <= 0 || first.tiles !== first.box) throw new Error(`${locale} ${width}: first drawn ${JSON.stringify(first)}`);
        await page.evaluate(() => (location.hash = "history"));
        await page.getByTestId("history-row").first().waitFor({ timeout: 10_000 });
        await page.evaluate(() => (location.hash = "disk"));
        await settled(page);
        const back = await reach();
        await page.locator(".disk-map-card .treemap").screenshot({ path: `${shots}/disk-map-back-${locale}-${width}.png` });
        if (back.tiles !== back.box) throw new Error(`${locale} ${width}: shown again ${JSON.stringify(back)}`);
      }
    },
  ],
  [
    "disk map: the local-snapshots card at the foot lists on request",
    async (page, base, shots) => {
      await page.goto(`${base}/#disk`);
      const card = page.locator(".disk-page > .card.snapshots-card");
      await card.waitFor({ timeout: 10_000 });
      const last = await page.evaluate(() => [...document.querySelectorAll(".disk-page > .card")].pop()?.classList.contains("snapshots-card"));
      if (!last) throw new Error("the snapshots card is not the last card of the disk map screen");
      await card.locator(".btn").first().click();
      await card.locator(".snapshot-list").waitFor({ timeout: 10_000 });
      const calls = await page.evaluate(() => window.__nimbraCalls);
      if (calls.list_local_snapshots !== 1) throw new Error(`snapshot calls: ${JSON.stringify(calls)}`);
      await card.screenshot({ path: `${shots}/disk-snapshots.png` });
    },
  ],
  [
    "disk map: a folder not read shows no size, share or Move to Trash; the totals over it say 'at least'",
    async (page, base, shots) => {
      for (const [locale, atLeast, notRead, everything] of [
        ["en", "at least", "not read", "counting everything inside"],
        ["pt-BR", "pelo menos", "não lido", "somando tudo"],
      ]) {
        await page.goto(`${base}/`);
        await page.evaluate((l) => {
          localStorage.clear();
          localStorage.setItem("locale", l);
        }, locale);
        await page.goto(`${base}/#disk`);
        await page.reload();
        await page.click("#disk-scan");
        await page.waitForSelector(tile("~/Library"), { timeout: 20000 });
        // The home holds Library, which holds Mail, a folder that could not be listed.
        const size = () => page.getByTestId("disk-size").innerText();
        const meaning = () => page.getByTestId("disk-size-meaning").innerText();
        if (!(await size()).startsWith(atLeast)) throw new Error(`home total: ${await size()}`);
        if ((await meaning()).includes(everything)) throw new Error(`home says: ${await meaning()}`);
        await page.click(tile("~/Library"));
        await page.waitForSelector(tile("~/Library/Caches"));
        if (!(await size()).startsWith(atLeast)) throw new Error(`Library total: ${await size()}`);
        const toolbar = await page.locator(".disk-toolbar").innerText();
        if (/%/.test(toolbar)) throw new Error(`a share over a total not read whole: ${toolbar}`);
        const shares = await page.locator(".treemap-tile .tile-size, .disk-top-row").allInnerTexts();
        if (shares.some((text) => /%/.test(text))) throw new Error(`shares over a total not read whole: ${shares}`);
        await page.screenshot({ path: `${shots}/disk-floor-${locale}.png` });
        await page.click('.disk-top-row[data-unread="true"]');
        await page.waitForFunction((word) => document.querySelector('[data-testid="disk-size"]')?.textContent === word, notRead);
        const opened = await page.locator(".disk-toolbar").innerText();
        if (/\d/.test(opened.replace(/~\/Library\/Mail/, ""))) throw new Error(`a figure on a folder not read: ${opened}`);
        if (await page.locator("#disk-trash").count()) throw new Error("Move to Trash offered on a folder not read");
        if ((await meaning()).includes(everything)) throw new Error(`Mail says: ${await meaning()}`);
        await page.screenshot({ path: `${shots}/disk-not-read-${locale}.png` });
      }
    },
  ],
];
