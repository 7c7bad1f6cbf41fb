// Browser-mode scenario of the settings screen's assistant card (sample key store and
// preferences kept by the call layer).
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

export const assistantTests = [
  [
    "the assistant card stores and removes a key and switches the provider",
    async (page, base, shots) => {
      await page.goto(`${base}/#settings`);
      const card = page.locator(".assistant-card");
      await card.waitFor();
      await page.waitForFunction(() => window.__nimbraCalls?.get_assistant_prefs >= 1 && window.__nimbraCalls?.assistant_key_status >= 1);
      await card.getByText("Nenhuma chave salva").waitFor();
      const field = card.getByPlaceholder("Cole a chave aqui");
      await field.fill("   ");
      expect(await card.getByRole("button", { name: "Salvar" }).isDisabled(), "save enabled for a blank key");

      await field.fill("  sk-or-e2e-key  ");
      await field.press("Enter");
      // The key goes to the provider shown when it was saved: no other can be chosen meanwhile.
      expect(await page.locator("#assistant-provider").isDisabled(), "provider choosable while the key is saved");
      await card.getByText("Chave configurada").waitFor();
      await page.waitForFunction(() => !document.querySelector("#assistant-provider")?.disabled);
      expect((await field.inputValue()) === "", "field not emptied");
      expect(!(await page.content()).includes("sk-or-e2e-key"), "key left in the page");
      await card.scrollIntoViewIfNeeded();
      await card.screenshot({ path: `${shots}/assistant-card-pt-BR.png` });

      await card.getByRole("button", { name: "Remover", exact: true }).click();
      await card.getByText("Nenhuma chave salva").waitFor();
      expect((await card.getByRole("button", { name: "Remover", exact: true }).count()) === 0, "remove still shown");

      await page.locator("#assistant-provider").selectOption("anthropic");
      await card.getByText("Chave de API (Anthropic Claude)").waitFor();
      expect((await page.locator("#assistant-model").inputValue()) === "claude-haiku-5-5", "anthropic default model");
      await page.waitForFunction(() => window.__nimbraCalls?.set_assistant_prefs === 1);
      await page.locator("#assistant-effort").selectOption("high");
      // The sample store writes after its answer delay; reload only once the record is there.
      await page.waitForFunction(() => localStorage.getItem("nimbra.assistantPrefs.v1")?.includes('"high"'));

      await page.reload();
      await page.locator(".assistant-card").waitFor();
      await page.waitForFunction(() => document.querySelector("#assistant-provider")?.value === "anthropic");
      expect((await page.locator("#assistant-effort").inputValue()) === "high", "effort kept");
      expect((await page.locator("#assistant-model").inputValue()) === "claude-haiku-5-5", "model kept");
    },
  ],
  [
    "the assistant card in English and the light theme",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      await page.evaluate(() => {
        localStorage.setItem("locale", "en");
        localStorage.setItem("nimbra.settings.v1", JSON.stringify({ appearance: "light", checkUpdates: false }));
      });
      await page.goto(`${base}/#settings`);
      await page.reload();
      const card = page.locator(".assistant-card");
      await card.getByText("No key saved").waitFor();
      await card.getByPlaceholder("Paste your key here").fill("sk-typed");
      await card.scrollIntoViewIfNeeded();
      await card.screenshot({ path: `${shots}/assistant-card-en-light.png` });
    },
  ],
];
