// Browser-mode turns of the inline assistant against a stand-in provider: the page's
// requests to the provider are answered here with scripted streamed replies, and every
// request body is kept so the scenario can read what the screen told the model.
function expect(condition, message) {
  if (!condition) throw new Error(message);
}

const PROVIDER = "https://openrouter.ai/api/v1/chat/completions";

// Each provider's endpoint and a streamed reply of the given text in its own wire shape.
const PROVIDERS = {
  openrouter: {
    url: PROVIDER,
    prefs: null,
    reply: (text) => `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\ndata: ${JSON.stringify({ choices: [{ delta: {}, finish_reason: "stop" }] })}\n\ndata: [DONE]\n\n`,
  },
  anthropic: {
    url: "https://api.anthropic.com/v1/messages",
    prefs: { provider: "anthropic", model: "claude-haiku-5-5", effort: "medium", persistTranscripts: false },
    reply: (text) =>
      [
        { type: "content_block_start", index: 0, content_block: { type: "text", text: "" } },
        { type: "content_block_delta", index: 0, delta: { type: "text_delta", text } },
        { type: "content_block_stop", index: 0 },
        { type: "message_delta", delta: { stop_reason: "end_turn" } },
        { type: "message_stop" },
      ]
        .map((e) => `event: ${e.type}\ndata: ${JSON.stringify(e)}\n\n`)
        .join(""),
  },
};
const streamed = (body) => ({ status: 200, headers: { "content-type": "text/event-stream", "access-control-allow-origin": "*" }, body });

/** The events of a reply: text streamed in small pieces, or the events given as they are. */
function replyEvents(reply) {
  if (typeof reply !== "string") return reply.events;
  const pieces = reply.match(/[\s\S]{1,12}/g) ?? [];
  return [...pieces.map((content) => ({ choices: [{ delta: { content } }] })), { choices: [{ delta: {}, finish_reason: "stop" }] }];
}

/** A reply that calls a tool and says nothing. */
const toolsOnly = {
  events: [
    { choices: [{ delta: { tool_calls: [{ index: 0, id: "c1", function: { name: "select_items", arguments: '{"ids":["user_caches"]}' } }] } }] },
    { choices: [{ delta: {}, finish_reason: "tool_calls" }] },
  ],
};

/** Answers each provider request with the next scripted reply. */
async function standInProvider(page) {
  const bodies = [];
  const replies = [];
  await page.route(PROVIDER, async (route) => {
    bodies.push(JSON.parse(route.request().postData() ?? "{}"));
    const events = replyEvents(replies.shift() ?? "OK.");
    await route.fulfill({
      status: 200,
      headers: { "content-type": "text/event-stream", "access-control-allow-origin": "*" },
      body: events.map((e) => `data: ${JSON.stringify(e)}\n\n`).join("") + "data: [DONE]\n\n",
    });
  });
  return { bodies, reply: (text) => replies.push(text), system: (i) => bodies[i].messages[0].content, user: (i) => bodies[i].messages[1].content };
}

/** Stores a key through the Settings card (browser mode keeps it in memory for this page). */
async function storeKey(page) {
  await page.evaluate(() => (location.hash = "settings"));
  const card = page.locator(".assistant-card");
  await card.waitFor();
  await card.getByPlaceholder("Cole a chave aqui").fill("sk-or-v1-e2e");
  await card.getByPlaceholder("Cole a chave aqui").press("Enter");
  await card.getByText("Chave configurada").waitFor();
}

const open = async (page, id) => {
  await page.evaluate((hash) => (location.hash = hash), id);
  const view = page.locator(`div.screen[data-screen="${id}"]`);
  await view.locator(".smart-chip-bar").waitFor();
  return view;
};

/** The stand-in provider, a stored key, and the screen `id` open. */
async function openWithKey(page, base, id) {
  const provider = await standInProvider(page);
  await page.goto(`${base}/`);
  await storeKey(page);
  return { provider, view: await open(page, id) };
}

const NO_ANSWER = "A IA encontrou um problema. Tente de novo daqui a pouco.";
const CARD_ACTIONS = /^(Marcar|Explicar melhor|Mover para a Lixeira…|Desligar…|Desinstalar…)$/;

/** The card shows the provider-error text, Try again, and none of the card actions. */
async function expectNoAnswer(card) {
  await card.getByText(NO_ANSWER).waitFor();
  await card.getByRole("button", { name: "Tentar de novo" }).waitFor();
  const labels = (await card.getByRole("button").allTextContents()).map((t) => t.trim());
  expect(!labels.some((label) => CARD_ACTIONS.test(label)), `card actions on an empty answer: ${labels.join(", ")}`);
}

export const tests = [
  [
    "inline assistant: Close while it thinks ends the request at once, and the reply selects nothing",
    async (page, base) => {
      // The provider holds the request: only Close can end it.
      let arrived;
      const held = new Promise((resolve) => (arrived = resolve));
      let answered = 0;
      await page.route(PROVIDER, async (route) => {
        if (answered++ === 0) return arrived(route);
        await route.fulfill({
          status: 200,
          headers: { "content-type": "text/event-stream", "access-control-allow-origin": "*" },
          body: replyEvents("Os caches se refazem sozinhos.").map((e) => `data: ${JSON.stringify(e)}\n\n`).join("") + "data: [DONE]\n\n",
        });
      });
      await page.goto(`${base}/`);
      await storeKey(page);
      const view = await open(page, "clean");
      await view.locator('[data-testid="clean-row"]').first().waitFor();
      const npm = view.locator('[data-testid="clean-row"][data-id="npm_cache"] input[type=checkbox]');
      expect(!(await npm.isChecked()), "the npm cache was selected before the turn");
      const bar = view.locator(".assistant-bar .inline-ai-card");

      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("Pensando…").waitFor();
      const route = await held;
      const ended = page.waitForEvent("requestfailed", (request) => request.url() === PROVIDER);
      await bar.getByRole("button", { name: "Fechar" }).click();
      await ended;
      await bar.waitFor({ state: "detached" });
      // The reply, had it still been awaited, would select the npm cache.
      await route
        .fulfill({
          status: 200,
          headers: { "content-type": "text/event-stream", "access-control-allow-origin": "*" },
          body: `data: ${JSON.stringify({ choices: [{ delta: { content: '{"summary":"Marquei o npm.","ids":["npm_cache"]}' } }] })}\n\ndata: [DONE]\n\n`,
        })
        .catch(() => {});
      // The next turn is answered; the closed one never shows or selects anything.
      await view.getByRole("button", { name: "O que posso limpar?" }).click();
      await bar.getByText("Os caches se refazem sozinhos.").waitFor();
      expect(!(await bar.getByText("Marquei o npm.").count()), "the closed turn's card came back");
      expect(!(await npm.isChecked()), "the closed turn's reply selected the npm cache");
    },
  ],
  // Screens stay mounted when the user leaves them, hidden: the turn must end on leaving all
  // the same, or its reply lands on a screen the user no longer sees.
  ...Object.entries(PROVIDERS).map(([name, provider]) => [
    `inline assistant (${name}): leaving the screen mid-turn ends the turn, and coming back finds the selection as it was`,
    async (page, base, shots) => {
      let arrived;
      const held = new Promise((resolve) => (arrived = resolve));
      let answered = 0;
      await page.route(provider.url, async (route) => {
        if (answered++ === 0) return arrived(route);
        await route.fulfill(streamed(provider.reply("Os caches se refazem sozinhos.")));
      });
      await page.goto(`${base}/`);
      if (provider.prefs) await page.evaluate((prefs) => localStorage.setItem("nimbra.assistantPrefs.v1", JSON.stringify(prefs)), provider.prefs);
      await storeKey(page);
      const view = await open(page, "clean");
      await view.locator('[data-testid="clean-row"]').first().waitFor();
      const checked = () =>
        view.locator('[data-testid="clean-row"]:has(input[type="checkbox"]:checked)').evaluateAll((rows) => rows.map((row) => row.dataset.id));
      const before = await checked();
      expect(before.length > 1 && !before.includes("npm_cache"), `the sample's selection: ${before.join(", ")}`);
      const bar = view.locator(".assistant-bar .inline-ai-card");

      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("Pensando…").waitFor();
      const route = await held;
      const ended = page.waitForEvent("requestfailed", (request) => request.url() === provider.url);
      // Read at the end; a check failing before then leaves it unread.
      ended.catch(() => {});
      await open(page, "large");
      // The reply comes while the user is away; were it still awaited, it would select the
      // npm cache alone.
      await route.fulfill(streamed(provider.reply('{"summary":"Marquei o npm.","ids":["npm_cache"]}'))).catch(() => {});
      await open(page, "clean");
      // A next turn is answered: the one left behind shows and selects nothing.
      await view.getByRole("button", { name: "O que posso limpar?" }).click();
      await bar.getByText("Os caches se refazem sozinhos.").waitFor();
      expect(!(await bar.getByText("Marquei o npm.").count()), "the left turn's card came back");
      const after = await checked();
      expect(JSON.stringify(after) === JSON.stringify(before), `the selection changed while away: ${before.length} rows, now ${after.join(", ")}`);
      await ended;
      await page.screenshot({ path: `${shots}/assistant-inline-left-mid-turn-${name}.png` });
    },
  ]),
  [
    "inline assistant on the clean screen: a card from the provider, Safe Docker and select safe",
    async (page, base, shots) => {
      const { provider, view } = await openWithKey(page, base, "clean");
      await view.locator('[data-testid="clean-row"]').first().waitFor();
      const bar = view.locator(".assistant-bar .inline-ai-card");

      provider.reply("Os caches de apps e do npm se refazem sozinhos.\nRisco: baixo\nSugestão: marque os itens seguros.");
      await view.getByRole("button", { name: "O que posso limpar?" }).click();
      await bar.getByText("Os caches de apps e do npm se refazem sozinhos.").waitFor();
      await bar.getByText("baixo").waitFor();
      expect(provider.bodies[0].model === "deepseek/deepseek-chat", "model of the preferences");
      expect(provider.bodies[0].tools === undefined, "inline turns offer no tools");
      expect(provider.system(0).includes("Current screen: clean\nUI locale: pt-BR"), "screen lines");
      expect(provider.system(0).includes("1. path="), "top items");
      expect(provider.user(0).startsWith("Com base no contexto da tela"), provider.user(0));
      await bar.screenshot({ path: `${shots}/assistant-inline-clean-card.png` });

      // Docker rows are not among what the clean screen selects on its own.
      await view.getByRole("button", { name: "Docker seguro" }).click();
      await bar.getByText("Não consegui marcar o cache de build").waitFor();
      await bar.getByRole("button", { name: "Mover para a Lixeira…" }).click();
      await bar.getByText("Marque algo primeiro.").waitFor();
      expect((await page.getByRole("alertdialog").count()) === 0, "a dialog opened for a card with nothing selected");

      provider.reply('```json\n{"summary":"Marquei o cache do npm.","ids":["npm_cache","xcode_device_support"]}\n```');
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("Marquei o cache do npm.").waitFor();
      await bar.getByText("1 de 2 marcado(s)", { exact: false }).waitFor();
      provider.reply("O cache do npm guarda pacotes baixados.");
      await view.getByRole("button", { name: "Explicar o que marquei" }).click();
      await bar.getByText("O cache do npm guarda pacotes baixados.").waitFor();
      expect(provider.system(2).includes("Current selection: ids=[npm_cache]"), provider.system(2).split("\n").slice(-2).join(" | "));
      await bar.getByRole("button", { name: "Mover para a Lixeira…" }).click();
      await page.getByRole("alertdialog").waitFor();
      expect(provider.bodies.length === 3, `requests: ${provider.bodies.length}`);
    },
  ],
  [
    "inline assistant on the large-files screen: user files stay out, What is this? after adding a key",
    async (page, base, shots) => {
      const provider = await standInProvider(page);
      await page.goto(`${base}/`);
      const view = await open(page, "large");
      const rows = view.locator(".large-list li");
      await rows.first().waitFor();

      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await view.getByText("Nesta tela não marco arquivos seus sozinho", { exact: false }).waitFor();
      expect((await view.locator(".large-list li.selected").count()) === 0, "a user file was selected");

      // Without a key the link leads to Settings; a key stored there works at once.
      await rows.first().getByRole("button", { name: "O que é isto?" }).click();
      await page.waitForFunction(() => location.hash === "#settings");
      await storeKey(page);
      await open(page, "large");
      const path = await rows.first().locator(".path-text, [title]").first().getAttribute("title").catch(() => null);
      provider.reply('{"summary":"Uma imagem de disco baixada.","risk":"baixo","suggestion":"Apague se já instalou."}');
      await rows.first().getByRole("button", { name: "O que é isto?" }).click();
      const card = rows.first().locator(".what-is-this .inline-ai-card");
      await card.getByText("Uma imagem de disco baixada.").waitFor();
      expect(provider.system(0).includes("Focused item: path="), "focused item in the pack");
      expect(provider.user(0) === "O que é o item focado? Texto curto.", provider.user(0));
      expect(path === null || provider.system(0).includes(path), "focused path");
      await card.scrollIntoViewIfNeeded();
      await rows.first().screenshot({ path: `${shots}/assistant-inline-large-row.png` });

      // Asked again, the card comes back without a request; Explain more fills the bar card.
      await card.getByRole("button", { name: "Fechar" }).click();
      await rows.first().getByRole("button", { name: "O que é isto?" }).click();
      await card.waitFor();
      expect(provider.bodies.length === 1, "a second request for the same card");
      provider.reply("Imagens de disco servem só para instalar o sistema.");
      await card.getByRole("button", { name: "Explicar melhor" }).click();
      await view.locator(".assistant-bar .inline-ai-card").getByText("Imagens de disco servem só").waitFor();
      expect(provider.user(1).includes("Resumo anterior: Uma imagem de disco baixada."), provider.user(1));
      await card.getByRole("button", { name: "Mover para a Lixeira…" }).click();
      await view.getByText("Nesta tela não marco arquivos seus sozinho", { exact: false }).waitFor();
      expect((await page.getByRole("alertdialog").count()) === 0, "a dialog opened for a user file");
    },
  ],
  [
    "inline assistant on the startup screen: the card selects an agent, and its Turn off asks first",
    async (page, base, shots) => {
      const { provider, view } = await openWithKey(page, base, "startup");
      const keystone = view.locator(".startup-row", { hasText: "com.google.keystone.agent" });
      await keystone.waitFor();
      const bar = view.locator(".assistant-bar .inline-ai-card");

      provider.reply('{"summary":"O Keystone só procura atualizações do Google.","ids":["launch_agent_com.google.keystone.agent","launch_agent_sumiu"]}');
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("O Keystone só procura atualizações do Google.").waitFor();
      const system = provider.system(0);
      expect(system.includes("Current screen: startup"), "screen line");
      // Items go in list order, not by size.
      const spotify = system.indexOf("com.spotify.webhelper.plist");
      expect(spotify > 0 && spotify < system.indexOf("com.google.keystone.agent.plist"), "list order");
      expect(/selected/.test((await keystone.getAttribute("class")) ?? ""), "the named agent is not selected");
      expect((await view.locator(".startup-row.selected").count()) === 1, "more than the named agent selected");
      await bar.getByText("1 de 2 marcado(s)", { exact: false }).waitFor();
      await view.locator(".assistant-bar").screenshot({ path: `${shots}/assistant-inline-startup-card.png` });

      // The card only proposes; the screen's own dialog turns the agent off.
      await bar.getByRole("button", { name: "Desligar…" }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("com.google.keystone.agent", { exact: false }).waitFor();
      await page.screenshot({ path: `${shots}/assistant-inline-startup-confirm.png` });
      await dialog.getByRole("button", { name: "Desligar", exact: true }).click();
      await keystone.getByRole("button", { name: "Ligar", exact: true }).waitFor({ timeout: 5000 });
      await view.locator(".startup-row", { hasText: "com.spotify.webhelper" }).getByRole("button", { name: "Desligar", exact: true }).waitFor();

      // Now off, the agent is no longer something to propose.
      await bar.getByRole("button", { name: "Desligar…" }).click();
      await bar.getByText("Marque algo primeiro.").waitFor();
      expect((await page.getByRole("alertdialog").count()) === 0, "a dialog for an agent already off");

      const dropbox = view.locator(".startup-row", { hasText: "Dropbox" });
      provider.reply("O Dropbox abre ao entrar para sincronizar seus arquivos.");
      await dropbox.getByRole("button", { name: "O que é isto?" }).click();
      await dropbox.locator(".what-is-this .inline-ai-card").getByText("O Dropbox abre ao entrar").waitFor();
      expect(provider.system(1).includes("Focused item: path=/Applications/Dropbox.app"), "focused item");
      await dropbox.screenshot({ path: `${shots}/assistant-inline-startup-row.png` });
    },
  ],
  [
    "inline assistant on the uninstall screen: the card chooses an app, its plan is shown, and Uninstall asks first",
    async (page, base, shots) => {
      const provider = await standInProvider(page);
      await page.goto(`${base}/`);
      await page.evaluate(() => localStorage.setItem("nimbra.settings.v1", JSON.stringify({ confirmBeforeDelete: false })));
      await storeKey(page);
      const view = await open(page, "uninstall");
      await view.locator(".apps-list .app-row").first().waitFor();
      const bar = view.locator(".assistant-bar .inline-ai-card");

      provider.reply('{"summary":"O Figma ocupa bastante e pode ser baixado de novo.","risk":"baixo","paths":["/Applications/Figma.app"]}');
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("O Figma ocupa bastante").waitFor();
      expect(provider.system(0).includes("Current screen: uninstall"), "screen line");
      expect(provider.system(0).includes("/Applications/Figma.app"), "apps in the pack");
      await view.locator(".apps-list .app-row.selected", { hasText: "Figma" }).waitFor();
      await view.locator(".plan-list").waitFor({ timeout: 5000 });
      await page.screenshot({ path: `${shots}/assistant-inline-uninstall.png` });

      // Confirmations are off in the settings, yet the card's Uninstall opens the dialog.
      await bar.getByRole("button", { name: "Desinstalar…" }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("Desinstalar Figma?").waitFor();
      await dialog.getByRole("button", { name: /Cancelar/ }).click();
      expect((await page.getByTestId("undo-toast").count()) === 0, "something ran");

      const row = view.locator(".apps-list .app-row").first();
      provider.reply("Um aplicativo instalado por você.");
      await row.getByRole("button", { name: "O que é isto?" }).click();
      await row.locator(".what-is-this .inline-ai-card").getByText("Um aplicativo instalado por você.").waitFor();
      expect(provider.system(1).includes("Focused item: path=/Applications/"), "focused app");
      await row.screenshot({ path: `${shots}/assistant-inline-uninstall-row.png` });

      // The chip row stays on the applications tab; the leftover groups have their links.
      await view.getByRole("tab", { name: "Sobras de apps removidos" }).click();
      const group = view.locator(".orphans-list .orphan-row").first();
      await group.waitFor({ timeout: 5000 });
      expect((await view.locator(".smart-chip-bar").count()) === 0, "chips on the leftovers tab");
      provider.reply("Sobras de um app que você já apagou.");
      await group.getByRole("button", { name: "O que é isto?" }).click();
      await group.locator(".what-is-this .inline-ai-card").getByText("Sobras de um app que você já apagou.").waitFor();
      await group.locator(".what-is-this .inline-ai-card").getByRole("button", { name: "Desinstalar…" }).click();
      await view.getByText("Marque algo primeiro.").waitFor();
      expect((await page.getByRole("alertdialog").count()) === 0, "a dialog from the leftovers tab");
      await page.screenshot({ path: `${shots}/assistant-inline-uninstall-leftovers.png` });
    },
  ],
  [
    "inline assistant on the clean screen: a reply cannot reach a row the screen hides, and a tools-only reply offers nothing",
    async (page, base, shots) => {
      const { provider, view } = await openWithKey(page, base, "clean");
      await view.locator('[data-testid="clean-row"]').first().waitFor();
      const bar = view.locator(".assistant-bar .inline-ai-card");
      const checked = () => view.locator('[data-testid="clean-row"] input[type="checkbox"]:checked').count();
      const before = await checked();
      expect(before > 0, "the sample preselects some rows");
      // The Trash row is never listed on this screen.
      provider.reply('{"summary":"A Lixeira pode ir.","ids":["user_trash"]}');
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("A Lixeira pode ir.").waitFor();
      await bar.getByText("Não consegui marcar estes itens aqui", { exact: false }).waitFor();
      expect(!provider.system(0).includes("id=user_trash"), "the hidden row was in the pack");
      expect((await checked()) === before, "the selection changed for a row the screen hides");

      provider.reply(toolsOnly);
      await view.getByRole("button", { name: "O que posso limpar?" }).click();
      await expectNoAnswer(bar);
      await bar.screenshot({ path: `${shots}/assistant-inline-clean-no-answer.png` });
      expect((await checked()) === before, "a tools-only reply selected something");
      expect((await page.getByRole("alertdialog").count()) === 0, "a dialog opened");
    },
  ],
  [
    "inline assistant on the large-files screen: unlisted caches, an empty answer and an endless one",
    async (page, base, shots) => {
      const { provider, view } = await openWithKey(page, base, "large");
      const rows = view.locator(".large-list li");
      await rows.first().waitFor();
      const bar = view.locator(".assistant-bar .inline-ai-card");

      provider.reply('{"summary":"Um cache que se refaz.","paths":["/Users/voce/Library/Caches/com.spotify.client/Data/a.bin"]}');
      await view.getByRole("button", { name: "O que posso limpar?" }).click();
      await bar.getByText("Um cache que se refaz.").waitFor();
      await bar.getByRole("button", { name: "Marcar" }).click();
      await view.getByText("Nesta tela não marco arquivos seus sozinho", { exact: false }).waitFor();
      expect((await view.locator(".large-list li.selected").count()) === 0, "an unlisted path was selected");

      provider.reply("");
      await rows.first().getByRole("button", { name: "O que é isto?" }).click();
      await expectNoAnswer(rows.first().locator(".what-is-this .inline-ai-card"));

      // Far more text than any card: the request is cut and the card says the AI failed.
      provider.reply({ events: Array.from({ length: 80 }, () => ({ choices: [{ delta: { content: "x".repeat(4096) } }] })) });
      await view.getByRole("button", { name: "O que posso limpar?" }).click();
      await expectNoAnswer(bar);
      await page.screenshot({ path: `${shots}/assistant-inline-large-no-answer.png` });
    },
  ],
  [
    "inline assistant on the large-files screen: a home folder outside /Users, with no cache scan yet",
    async (page, base, shots) => {
      await page.goto(`${base}/`);
      await page.evaluate(() => {
        localStorage.setItem("nimbra.mock.home", "/home/ana");
        localStorage.setItem(
          "nimbra.mock.largeExtra",
          JSON.stringify(["Documents/thesis/Library/Caches/chapter-drafts.zip", "Library/Caches/com.spotify.client/Data/a.bin"]),
        );
      });
      // Started on the large-files screen: nothing has scanned the caches.
      await page.goto(`${base}/#large`);
      await page.reload();
      const view = page.locator('div.screen[data-screen="large"]');
      await view.locator(".smart-chip-bar").waitFor();
      const rows = view.locator(".large-list li");
      await rows.filter({ hasText: "chapter-drafts.zip" }).waitFor();
      await page.waitForFunction(() => window.__nimbraCalls?.trash_history >= 1);

      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await view.getByText("1 marcado(s)", { exact: false }).waitFor();
      const selected = await view.locator(".large-list li.selected").allTextContents();
      expect(selected.length === 1 && selected[0].includes("a.bin"), `selected: ${selected.join(" | ")}`);
      const calls = await page.evaluate(() => window.__nimbraCalls);
      expect(!calls.scan_caches && !calls.scan_caches_with_whitelist, `a cache scan ran: ${JSON.stringify(calls)}`);
      await view.locator(".assistant-bar").screenshot({ path: `${shots}/assistant-inline-large-home-outside-users.png` });

      // Should the host not answer, the home folder stays unknown and nothing is selected.
      await page.evaluate(() => localStorage.setItem("nimbra.mock.trashHistoryFails", "1"));
      await page.reload();
      await rows.filter({ hasText: "chapter-drafts.zip" }).waitFor();
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await view.getByText("Nesta tela não marco arquivos seus sozinho", { exact: false }).waitFor();
      expect((await view.locator(".large-list li.selected").count()) === 0, "a file was selected with the home folder unknown");
      const asked = await page.evaluate(() => window.__nimbraCalls.trash_history);
      expect(asked >= 2, `the host was not asked again: ${asked}`);
    },
  ],
  [
    "inline assistant on the large-files screen: the user's files under cache-looking folders are never selected",
    async (page, base, shots) => {
      const mine = [
        "Library/CloudStorage/Dropbox/Library/Caches/contract.pdf",
        "Projects/app/Library/Caches/report.pdf",
        "work/go-build/design.sketch",
      ];
      await page.goto(`${base}/`);
      await page.evaluate((names) => localStorage.setItem("nimbra.mock.largeExtra", JSON.stringify(names)), mine);
      const { provider, view } = await openWithKey(page, base, "large");
      const rows = view.locator(".large-list li");
      await rows.filter({ hasText: "design.sketch" }).waitFor();
      const bar = view.locator(".assistant-bar .inline-ai-card");

      // The local choice, with no model involved.
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await view.getByText("Nesta tela não marco arquivos seus sozinho", { exact: false }).waitFor();
      expect((await view.locator(".large-list li.selected").count()) === 0, "a user file was selected locally");

      // A card that names them selects nothing and opens no dialog.
      const paths = mine.map((name) => `/Users/voce/${name}`);
      provider.reply(JSON.stringify({ summary: "Caches que se refazem.", paths }));
      await view.getByRole("button", { name: "O que posso limpar?" }).click();
      await bar.getByText("Caches que se refazem.").waitFor();
      await bar.getByRole("button", { name: "Marcar" }).click();
      await view.getByText("Nesta tela não marco arquivos seus sozinho", { exact: false }).waitFor();
      expect((await view.locator(".large-list li.selected").count()) === 0, "a user file was selected from a card");
      const trash = bar.getByRole("button", { name: "Mover para a Lixeira…" });
      if ((await trash.count()) > 0) await trash.click();
      expect((await page.getByRole("alertdialog").count()) === 0, "the Trash dialog opened for the user's files");
      expect((await view.locator(".large-list li.selected").count()) === 0, "a user file was selected");
      await view.locator(".assistant-bar").screenshot({ path: `${shots}/assistant-inline-large-user-caches.png` });
    },
  ],
  [
    "inline assistant on the startup screen: an empty answer offers no Turn off",
    async (page, base, shots) => {
      const { provider, view } = await openWithKey(page, base, "startup");
      const keystone = view.locator(".startup-row", { hasText: "com.google.keystone.agent" });
      await keystone.waitFor();
      const bar = view.locator(".assistant-bar .inline-ai-card");

      provider.reply('{"summary":"Um agente que não está na lista.","ids":["launch_agent_sumiu"]}');
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("Não consegui marcar estes itens aqui", { exact: false }).waitFor();
      expect((await view.locator(".startup-row.selected").count()) === 0, "an unlisted agent was selected");

      provider.reply("   ");
      await view.getByRole("button", { name: "O que posso desligar?" }).click();
      await expectNoAnswer(bar);
      provider.reply(toolsOnly);
      await keystone.getByRole("button", { name: "O que é isto?" }).click();
      await expectNoAnswer(keystone.locator(".what-is-this .inline-ai-card"));
      await keystone.screenshot({ path: `${shots}/assistant-inline-startup-no-answer.png` });
      expect((await page.getByRole("alertdialog").count()) === 0, "a dialog opened");
    },
  ],
  [
    "inline assistant on the uninstall screen: the search limits what a reply may choose, and an empty answer offers no Uninstall",
    async (page, base, shots) => {
      const { provider, view } = await openWithKey(page, base, "uninstall");
      await view.locator(".apps-list .app-row").first().waitFor();
      await view.locator('input[type="search"]').fill("Figma");
      await view.locator(".apps-list .app-row", { hasText: "Slack" }).waitFor({ state: "detached" });
      const bar = view.locator(".assistant-bar .inline-ai-card");

      provider.reply('{"summary":"O Slack ocupa muito.","paths":["/Applications/Slack.app"]}');
      await view.getByRole("button", { name: "Marcar os seguros" }).click();
      await bar.getByText("O Slack ocupa muito.").waitFor();
      expect(!provider.system(0).includes("/Applications/Slack.app"), "the hidden app was in the pack");
      await bar.getByText("Não consegui marcar estes itens aqui", { exact: false }).waitFor();
      await bar.getByRole("button", { name: "Desinstalar…" }).click();
      await bar.getByText("Marque algo primeiro.").waitFor();
      expect((await page.getByRole("alertdialog").count()) === 0, "a dialog opened for a hidden app");
      expect((await view.locator(".apps-list .app-row.selected").count()) === 0, "an app was chosen");
      expect((await view.locator(".plan-list").count()) === 0, "a plan was loaded");

      provider.reply("");
      await view.getByRole("button", { name: "O que posso remover?" }).click();
      await expectNoAnswer(bar);
      await page.screenshot({ path: `${shots}/assistant-inline-uninstall-no-answer.png` });
    },
  ],
];
