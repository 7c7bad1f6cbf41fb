// The optimize screen in browser mode: a maintenance run with confirmation.
import { open } from "../views.mjs";

export const tests = [
  [
    "optimize: a maintenance run moves the broken agent and reloads the status",
    async (page, base, shots) => {
      await page.goto(`${base}/#optimize`);
      const agents = page.locator('[data-task="broken_agents"]');
      await agents.waitFor({ timeout: 10_000 });
      // The title is clicked: the row's middle may be its explanation link, which never ticks.
      await agents.locator("strong").first().click();
      await page.locator('[data-task="quick_look"] strong').first().click();
      await page.locator(".optimize-page .card .btn.primary").click();
      const dialog = page.getByRole("alertdialog");
      await dialog.waitFor();
      await dialog.locator(".btn.primary, .btn.danger").last().click();
      await page.locator(".optimize-done").waitFor({ timeout: 10_000 });
      const text = await page.locator(".optimize-done").textContent();
      if (!/2/.test(text)) throw new Error(`run note: ${text}`);
      // The moved agent is no longer offered.
      await page.waitForFunction(() => !document.querySelector('[data-task="broken_agents"] details'), null, { timeout: 10_000 });
      await page.screenshot({ path: `${shots}/optimize.png`, fullPage: true });
    },
  ],
  [
    "optimize: a task's explanation opens without ticking it",
    async (page, base, shots) => {
      await page.goto(`${base}/#optimize`);
      const agents = page.locator('[data-task="broken_agents"]');
      await agents.waitFor({ timeout: 10_000 });
      await agents.getByRole("button", { name: /^(Details|Detalhes)$/ }).click();
      await agents.locator(".explain-panel").waitFor();
      if (await agents.evaluate((el) => el.classList.contains("selected"))) throw new Error("opening the explanation ticked the task");
      await agents.screenshot({ path: `${shots}/optimize-explain.png` });
    },
  ],
  [
    "optimize: the machine's state it could not read is said so in both languages",
    async (page, base, shots) => {
      const texts = {
        "pt-BR": { unknown: ["Fonte de energia desconhecida", "VPN desconhecida"], ac: "Na tomada" },
        en: { unknown: ["Power source unknown", "VPN unknown"], ac: "On power adapter" },
      };
      for (const locale of ["pt-BR", "en"]) {
        await open(page, base, "optimize", [locale, 1100, 720], { "nimbra.mock.statusUnread": "1" });
        const env = page.getByTestId("optimize-env");
        for (const text of texts[locale].unknown) await env.getByText(text).waitFor({ timeout: 10_000 });
        if ((await env.textContent()).includes(texts[locale].ac)) throw new Error(`${locale}: a power source it never read`);
        await page.screenshot({ path: `${shots}/optimize-unread-${locale}.png` });
      }
    },
  ],
];
