// The settings screen in browser mode.
const PREFS_KEY = "nimbra.assistantPrefs.v1";
const STORED = { provider: "anthropic", model: "claude-haiku-5-5", effort: "high", persistTranscripts: true };

const SAID = {
  "pt-BR": { note: "Não deu para ler as escolhas salvas do assistente", retry: "Tentar de novo", hover: "Detalhes: Input/output error (os error 5)" },
  en: { note: "Couldn't read the assistant's saved choices", retry: "Try again", hover: "Details: Input/output error (os error 5)" },
};

export const tests = [
  [
    "assistant preferences that could not be read: the card says so, saves nothing, and Try again reads them",
    async (page, base, shots) => {
      for (const [locale, said] of Object.entries(SAID)) {
        await page.goto(`${base}/`);
        await page.evaluate(
          ([l, key, stored]) => {
            localStorage.clear();
            localStorage.setItem("locale", l);
            localStorage.setItem(key, JSON.stringify(stored));
            localStorage.setItem("nimbra.mock.failingCommands", "get_assistant_prefs");
          },
          [locale, PREFS_KEY, STORED],
        );
        await page.goto(`${base}/#settings`);
        await page.reload();
        const card = page.locator(".assistant-card");
        const note = card.locator("[data-testid=assistant-prefs-unread]");
        await note.waitFor({ timeout: 15_000 });
        const text = await note.innerText();
        if (!text.includes(said.note)) throw new Error(`${locale}: ${text}`);
        if ((await note.getAttribute("title")) !== said.hover) throw new Error(`${locale}: hover ${await note.getAttribute("title")}`);
        await note.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/assistant-prefs-unread-${locale}.png` });

        // Every choice is held; a change forced past the disabled controls still saves nothing.
        for (const id of ["#assistant-provider", "#assistant-model", "#assistant-effort", "#assistant-key"]) {
          if (!(await card.locator(id).isDisabled())) throw new Error(`${locale}: ${id} usable over unread choices`);
        }
        await page.evaluate(() => {
          const pick = (id, value) => {
            const select = document.querySelector(id);
            select.disabled = false;
            select.value = value;
            select.dispatchEvent(new Event("change", { bubbles: true }));
            select.disabled = true;
          };
          pick("#assistant-effort", "low");
          pick("#assistant-provider", "openrouter");
        });
        await page.waitForTimeout(400);
        const calls = await page.evaluate(() => window.__nimbraCalls?.set_assistant_prefs ?? 0);
        const kept = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), PREFS_KEY);
        if (calls !== 0 || JSON.stringify(kept) !== JSON.stringify(STORED)) {
          throw new Error(`${locale}: saved over unread choices (${calls} call(s)): ${JSON.stringify(kept)}`);
        }

        // Once the file reads again, the stored choices are shown and a change keeps them.
        await page.evaluate(() => localStorage.removeItem("nimbra.mock.failingCommands"));
        await note.getByRole("button", { name: said.retry }).click();
        await page.waitForFunction(() => !document.querySelector("#assistant-model").disabled, null, { timeout: 10_000 });
        if (await note.count()) throw new Error(`${locale}: note stays after the choices were read`);
        if ((await card.locator("#assistant-provider").inputValue()) !== "anthropic") throw new Error(`${locale}: provider not read again`);
        if ((await card.locator("#assistant-effort").inputValue()) !== "high") throw new Error(`${locale}: effort not read again`);
        await card.locator("#assistant-model").selectOption("claude-sonnet-5-5");
        await page.waitForFunction((key) => JSON.parse(localStorage.getItem(key)).model === "claude-sonnet-5-5", PREFS_KEY, { timeout: 10_000 });
        const saved = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), PREFS_KEY);
        if (JSON.stringify(saved) !== JSON.stringify({ ...STORED, model: "claude-sonnet-5-5" })) {
          throw new Error(`${locale}: saved ${JSON.stringify(saved)}`);
        }
      }
    },
  ],
];
