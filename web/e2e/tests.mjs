// Browser-mode scenarios, each run in a fresh browser profile.
export const tests = [
  [
    "a sample call answers through the interface",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      // The texts are sent once the interface has started, which on a busy machine takes as
      // long as the first drawing of a screen does.
      await page.waitForFunction(() => window.__nimbraCalls?.set_tray_labels === 1, null, { timeout: 15_000 }).catch(async () => {
        throw new Error(`tray texts not sent once: ${JSON.stringify(await page.evaluate(() => window.__nimbraCalls))}`);
      });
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
  [
    "reduced motion shows rows at once and keeps busy states turning",
    async (page, base) => {
      await page.emulateMedia({ reducedMotion: "reduce" });
      await page.goto(`${base}/`);
      await page.waitForSelector(".content");
      const seen = await page.evaluate(async () => {
        const host = document.createElement("div");
        host.innerHTML =
          `<ul class="list">${'<li class="list-row">row</li>'.repeat(20)}</ul>` +
          '<span class="spinner"></span><div class="bar indeterminate"><div class="bar-fill"></div></div>' +
          '<div class="modal-backdrop"><div class="modal">m</div></div>';
        document.querySelector(".content").appendChild(host);
        // Once the first row has finished entering, every row must be in place: without
        // reduced motion the twelfth would still be on its way (198 ms later).
        await Promise.all(host.querySelector(".list-row").getAnimations().map((a) => a.finished));
        const rows = [...host.querySelectorAll(".list-row")].map((r) => getComputedStyle(r).opacity);
        const style = (sel) => getComputedStyle(host.querySelector(sel));
        const out = {
          rows: rows.every((o) => o === "1") || rows.join(" "),
          spinner: style(".spinner").animationDuration,
          bar: style(".bar-fill").animationDuration,
          modal: style(".modal").animationName,
          backdrop: style(".modal-backdrop").animationName,
        };
        host.remove();
        return out;
      });
      const want = { rows: true, spinner: "1.6s", bar: "2.4s", modal: "none", backdrop: "none" };
      if (JSON.stringify(seen) !== JSON.stringify(want)) throw new Error(`reduced motion: ${JSON.stringify(seen)}`);
    },
  ],
];
