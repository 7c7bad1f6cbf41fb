// Browser-mode scenarios of the shell, the settings screen and the update dialog.
const SIDEBAR = [
  "dashboard", "clean", "dev", "disk", "large", "duplicates", "privacy", "trash",
  "uninstall", "startup", "history", "optimize", "status", "settings",
];

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

async function shown(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll(".screen")].filter((el) => !el.hidden).map((el) => el.dataset.screen),
  );
}

async function calls(page, command) {
  return page.evaluate((c) => window.__nimbraCalls?.[c] ?? 0, command);
}

async function openSettings(page, base, hash = "#settings") {
  await page.goto(`${base}/${hash}`);
  await page.locator(".settings-page").waitFor();
}

export const shellTests = [
  [
    "each screen keeps its own scroll place when another is shown between",
    async (page, base) => {
      await page.setViewportSize({ width: 900, height: 600 });
      await page.goto(`${base}/#privacy`);
      await page.locator(".privacy-screen .privacy-group").first().waitFor({ timeout: 15_000 });
      const place = () => page.locator(".content").evaluate((el) => el.scrollTop);
      await page.locator('.nav-item[data-screen="clean"]').click();
      await page.locator('[data-testid="clean-row"]').first().waitFor({ timeout: 15_000 });
      await page.locator(".content").evaluate((el) => el.scrollTo(0, 300));
      expect((await place()) === 300, `clean scrolled to ${await place()}`);
      await page.locator('.nav-item[data-screen="privacy"]').click();
      expect((await place()) === 0, `privacy back at ${await place()}, left at 0`);
      await page.locator(".content").evaluate((el) => el.scrollTo(0, 120));
      await page.locator('.nav-item[data-screen="clean"]').click();
      expect((await place()) === 300, `clean back at ${await place()}, left at 300`);
      await page.locator('.nav-item[data-screen="privacy"]').click();
      expect((await place()) === 120, `privacy back at ${await place()}, left at 120`);
    },
  ],
  [
    "every sidebar section is reachable and stays mounted",
    async (page, base) => {
      await page.goto(`${base}/`);
      await page.locator(".sidebar .nav-item").first().waitFor();
      expect(new URL(page.url()).hash === "#dashboard", `start hash ${page.url()}`);
      for (const id of SIDEBAR) {
        await page.locator(`.nav-item[data-screen="${id}"]`).click();
        const now = await shown(page);
        expect(now.length === 1 && now[0] === id, `after ${id}: ${now}`);
        expect(new URL(page.url()).hash === `#${id}`, `hash after ${id}: ${page.url()}`);
        const current = await page.locator('.nav-item[aria-current="page"]').getAttribute("data-screen");
        expect(current === id, `current marker on ${current}`);
      }
      const mounted = await page.locator(".screen").count();
      expect(mounted === SIDEBAR.length, `mounted ${mounted}`);
      await page.goBack();
      expect((await shown(page))[0] === "status", `back shows ${await shown(page)}`);
      await page.goto(`${base}/#assistant`);
      await page.locator(".settings-page").waitFor();
      expect(new URL(page.url()).hash === "#settings", `assistant rewrote to ${page.url()}`);
      await page.locator(".settings-page .card-buttons .btn").first().click();
      expect((await shown(page))[0] === "doctor", "help card opens diagnostics");
      expect(await page.locator(".sidebar-foot .note").isVisible(), "browser-mode note");
    },
  ],
  [
    "language and theme switch and survive a reload",
    async (page, base) => {
      await openSettings(page, base);
      expect((await page.locator('.nav-item[data-screen="settings"]').innerText()).trim() === "Ajustes", "starts in Portuguese");
      await page.waitForFunction(() => window.__nimbraCalls?.set_tray_labels === 1);
      await page.locator("#settings-language").selectOption("en");
      await page.getByRole("heading", { name: "Settings", level: 1 }).waitFor();
      expect((await page.locator('.nav-item[data-screen="trash"]').innerText()).trim() === "Trash", "sidebar in English");
      await page.waitForFunction(() => window.__nimbraCalls?.set_tray_labels === 2);

      const theme = () => page.evaluate(() => document.documentElement.dataset.theme);
      expect((await theme()) === "dark", "dark by default");
      await page.getByRole("radio", { name: "Light" }).click();
      expect((await theme()) === "light", "light chosen");
      await page.reload();
      await page.locator(".settings-page").waitFor();
      expect((await theme()) === "light", "light after reload");
      expect((await page.locator("#settings-language").inputValue()) === "en", "English after reload");
      await page.getByRole("button", { name: "Restore defaults" }).click();
      expect((await theme()) === "dark", "dark after restore defaults");
      expect((await page.locator("#settings-language").inputValue()) === "en", "language kept by restore defaults");
    },
  ],
  [
    "a whitelist entry is added and removed",
    async (page, base) => {
      await openSettings(page, base);
      const input = page.getByRole("textbox", { name: "Caminhos" });
      await page.waitForFunction(() => !document.querySelector(".wl-input")?.disabled);
      await input.fill("  Library/Caches/com.example.keep  ");
      await input.press("Enter");
      const entry = page.locator(".wl-list code", { hasText: "Library/Caches/com.example.keep" });
      await entry.waitFor();
      expect((await input.inputValue()) === "", "input cleared");
      await page.waitForFunction(() => window.__nimbraCalls?.set_whitelist === 1);
      await page.getByRole("button", { name: "Remover: Library/Caches/com.example.keep" }).click();
      await entry.waitFor({ state: "detached" });
      await page.waitForFunction(() => window.__nimbraCalls?.set_whitelist === 2);
      expect((await page.locator(".wl-list").count()) === 0, "lists hidden when empty");
    },
  ],
  [
    "the sample update is offered, installed and checked by hand",
    async (page, base) => {
      await page.goto(`${base}/`);
      await page.evaluate(() => localStorage.setItem("nimbra.mock.appUpdate", "0.3.0"));
      await page.goto(`${base}/#settings`);
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor({ timeout: 8000 });
      expect((await calls(page, "app_update_check")) === 1, "one automatic check");
      const text = await dialog.innerText();
      expect(text.includes("0.3.0") && text.includes("0.1.4") && text.includes("Correções e melhorias."), text);
      const later = page.getByRole("button", { name: "Agora não" });
      expect(await later.evaluate((el) => el === document.activeElement), "focus on later");
      await page.getByRole("button", { name: "Atualizar e reiniciar" }).click();
      await page.waitForFunction(() => window.__nimbraCalls?.app_update_install === 1);
      await page.getByRole("button", { name: "Atualizar e reiniciar" }).waitFor();
      await later.click();
      await dialog.waitFor({ state: "detached" });

      await page.getByRole("button", { name: "Procurar agora" }).click();
      await dialog.waitFor();
      await page.getByText("Versão nova disponível.").waitFor();
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });

      await page.evaluate(() => localStorage.removeItem("nimbra.mock.appUpdate"));
      await page.getByRole("button", { name: "Procurar agora" }).click();
      await page.getByText("Você já tem a versão mais recente.").waitFor();
      expect((await dialog.count()) === 0, "no dialog when up to date");
    },
  ],
  [
    "screenshots in both themes and languages",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      for (const locale of ["pt-BR", "en"]) {
        for (const appearance of ["dark", "light"]) {
          await page.evaluate(
            ([l, a]) => {
              localStorage.setItem("locale", l);
              localStorage.setItem("nimbra.settings.v1", JSON.stringify({ appearance: a, checkUpdates: false }));
              localStorage.setItem("nimbra.mock.appUpdate", "0.3.0");
            },
            [locale, appearance],
          );
          await page.goto(`${base}/#settings`);
          await page.reload();
          await page.locator(".settings-page").waitFor();
          await page.waitForFunction(() => !document.querySelector(".wl-input")?.disabled);
          await page.waitForTimeout(400);
          const name = `${locale}-${appearance}`;
          await page.screenshot({ path: `${shots}/settings-${name}.png` });
          await page.locator(".content").evaluate((el) => el.scrollTo(0, el.scrollHeight));
          await page.waitForTimeout(300);
          await page.screenshot({ path: `${shots}/settings-bottom-${name}.png` });
          await page.getByRole("button", { name: locale === "en" ? "Check now" : "Procurar agora" }).click();
          await page.getByRole("alertdialog").waitFor();
          await page.waitForTimeout(400);
          await page.screenshot({ path: `${shots}/update-${name}.png` });
        }
      }
    },
  ],
];
