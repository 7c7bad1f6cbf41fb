// Why an item stayed, written in the interface's language from the kind the engine gave,
// with the engine's own text only as the details: one refusal per screen, in both languages.
const LOCALES = [
  [
    "pt-BR",
    {
      permission: "o macOS não permitiu (sem permissão)",
      inUse: "está em uso",
      tool: "não foi possível executar qlmanage",
      gitTimedOut: "git não respondeu a tempo",
      gitUnconfined: "git gc falhou: este sistema não consegue manter o git dentro do repositório",
      run: "Ver prévia…",
      runNow: "Rodar agora",
      notAFile: "algo que devia ser um arquivo comum não é",
      notAFileEntry: "worktrees/feat-b/HEAD não é um arquivo comum",
      move: "Mover para a Lixeira",
      nothing: "Nada foi para a Lixeira.",
      zero: /(^|[^\d.,])0 (B|tarefa)/,
    },
  ],
  [
    "en",
    {
      permission: "macOS did not allow it (no permission)",
      inUse: "it is in use",
      tool: "qlmanage could not run",
      gitTimedOut: "git gave no answer in time",
      gitUnconfined: "git gc failed: this system cannot keep git inside the repository",
      run: "Preview…",
      runNow: "Run now",
      notAFile: "something that should be an ordinary file is not one",
      notAFileEntry: "worktrees/feat-b/HEAD is not an ordinary file",
      move: "Move to Trash",
      nothing: "Nothing went to the Trash.",
      zero: /(^|[^\d.,])0 (B|task)/,
    },
  ],
];

async function open(page, base, locale, screen, flags) {
  await page.goto(`${base}/`);
  await page.evaluate(
    ([l, f]) => {
      localStorage.setItem("locale", l);
      for (const [k, v] of Object.entries(f)) localStorage.setItem(k, v);
    },
    [locale, flags],
  );
  await page.goto(`${base}/#${screen}`);
  await page.reload();
}

// The reason reads in the language, no engine words show, and they stay on hover.
async function expectReason(page, scope, expected, raw, label) {
  const reason = scope.locator(".removal-reason").first();
  await reason.waitFor({ timeout: 10_000 });
  const text = await scope.innerText();
  if (!text.includes(expected)) throw new Error(`${label}: ${text}`);
  if (/trashItemAtURL|os error|Operation not permitted|Device or resource busy/.test(text)) throw new Error(`${label}: engine text shown: ${text}`);
  const title = (await reason.getAttribute("title")) ?? "";
  if (!title.includes(raw)) throw new Error(`${label}: details ${title}`);
}

export const tests = [
  [
    "failure reasons: a refused move of a large file reads in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "large", { "nimbra.mock.trashFilesFails": "ubuntu-24.04-desktop-arm64.iso" });
        await page.waitForSelector(".large-list .list-row", { timeout: 20000 });
        const rows = page.locator(".large-list .list-row");
        await rows.filter({ hasText: "ubuntu" }).click();
        await rows.filter({ hasText: "backup-antigo" }).click();
        await page.click("#large-trash");
        await page.click(".modal .btn.danger");
        const report = page.locator(".large-report");
        await expectReason(page, report, words.permission, "trashItemAtURL failed: Operation not permitted", `large ${locale}`);
        await report.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-large-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a refused duplicate reads in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "duplicates", { "nimbra.mock.trashFilesFails": "IMG_2041 cópia.jpg" });
        await page.click("#dup-scan");
        await page.waitForSelector(".dup-group", { timeout: 20000 });
        await page.click("#dup-mark-extras");
        await page.click("#dup-trash");
        await page.click(".modal .btn.danger");
        const report = page.locator(".dup-report");
        await expectReason(page, report, words.permission, "Operation not permitted", `duplicates ${locale}`);
        await report.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-duplicates-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a leftover the Trash refused reads in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "uninstall", { "nimbra.mock.orphansFails": "com.skype.skype" });
        await page.locator('[role="tab"]').nth(1).click();
        await page.waitForSelector(".orphans-list");
        await page.locator(".orphans-list").getByRole("checkbox", { name: "com.skype.skype" }).check();
        await page.locator(".action-bar .btn").last().click();
        const dialog = page.getByRole("alertdialog");
        await dialog.waitFor();
        await dialog.locator(".btn.danger, .btn.primary").last().click();
        const report = page.locator(".removal-report, .removal-note").first();
        await expectReason(page, report, words.permission, "trashItemAtURL failed", `leftovers ${locale}`);
        // Every item of the group stayed: said in words, with no size of nothing.
        const said = await report.innerText();
        if (!said.includes(words.nothing) || words.zero.test(said)) throw new Error(`leftovers ${locale}: ${said}`);
        await page.screenshot({ path: `${shots}/reasons-leftovers-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: an item of the Trash in use reads in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "trash", { "nimbra.mock.emptyTrashFails": "Install macOS Sequoia.dmg" });
        await page.getByTestId("trash-row").first().waitFor({ timeout: 10_000 });
        await page.locator(".dry-banner [role=switch]").click();
        await page.getByTestId("trash-empty-all").click();
        const dialog = page.getByRole("alertdialog");
        await dialog.waitFor();
        await dialog.locator(".btn.danger").last().click();
        const report = page.getByTestId("trash-empty-report");
        await expectReason(page, report, words.inUse, "Device or resource busy (os error 16)", `trash ${locale}`);
        await page.screenshot({ path: `${shots}/reasons-trash-${locale}.png` });
      }
    },
  ],
  ...[
    // [what failed, the sample data's switch, the reason's key, the engine's own words, shot]
    ["a cache macOS kept in place", "nimbra.mock.cleanFails", "permission", "Operation not permitted (os error 1)", "clean"],
    ["a cache entry the Trash refused while in use", "nimbra.mock.cleanTrashRefused", "inUse", "", "clean-trash"],
  ].map(([what, flag, reason, raw, shot]) => [
    `failure reasons: ${what} reads in each language after a clean`,
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "clean", { [flag]: "user_caches/com.spotify.client" });
        await page.locator('[data-testid="clean-row"]').first().waitFor({ timeout: 10_000 });
        await page.locator(".dry-banner [role=switch]").click();
        await page.getByTestId("clean-main").click();
        const dialog = page.getByRole("alertdialog");
        await dialog.waitFor();
        await dialog.locator(".btn.danger, .btn.primary").last().click();
        await page.locator('[data-testid="clean-report"][data-dry="false"]').waitFor({ timeout: 15_000 });
        const report = page.locator(".removal-report.clean-report");
        await expectReason(page, report, words[reason], raw, `${shot} ${locale}`);
        await report.locator(".removal-reason").first().scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-${shot}-${locale}.png` });
      }
    },
  ]),
  [
    "failure reasons: Home's forgotten installer the Trash refused reads in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "dashboard", { "nimbra.mock.forgottenFails": "Docker.dmg" });
        await page.getByTestId("home-scan").click();
        await page.getByTestId("home-clean").waitFor({ timeout: 15_000 });
        await page.getByTestId("home-review").locator('[data-row="installers"] button').click();
        const panel = page.getByTestId("forgotten-panel");
        await panel.locator('[data-testid="forgotten-row"][data-path$="/Docker.dmg"]').click();
        await panel.getByTestId("forgotten-trash").click();
        const dialog = page.getByRole("alertdialog");
        await dialog.waitFor();
        await dialog.getByRole("button", { name: words.move }).click();
        const outcome = panel.getByTestId("forgotten-outcome");
        await expectReason(page, outcome, words.permission, "trashItemAtURL failed: Operation not permitted", `forgotten ${locale}`);
        await outcome.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-forgotten-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a browser trace the Trash refused reads in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "privacy", {
          "nimbra.mock.privacyFails": "cookies.sqlite",
          "nimbra.settings.v1": JSON.stringify({ dryRunDefault: false, confirmBeforeDelete: false }),
        });
        await page.waitForSelector('li[data-id="firefox:cookies"]', { timeout: 15_000 });
        await page.click('li[data-id="firefox:cookies"] input');
        await page.click(".privacy-screen .action-bar .btn.danger");
        const report = page.locator(".privacy-report");
        await expectReason(page, report, words.permission, "", `privacy ${locale}`);
        const text = await report.innerText();
        if (!text.includes("cookies.sqlite")) throw new Error(`privacy ${locale}: no path: ${text}`);
        await report.locator(".removal-failures").scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-privacy-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a repository git could not read says why in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "dev", { "nimbra.mock.worktreeUnreadable": "1" });
        const note = page.locator(".dev-worktrees .dev-repo .note.warn").first();
        await note.waitFor({ timeout: 15_000 });
        const text = await note.innerText();
        if (!text.includes(words.gitTimedOut)) throw new Error(`worktrees ${locale}: ${text}`);
        if (/sem resposta/.test(text)) throw new Error(`worktrees ${locale}: engine text shown: ${text}`);
        await note.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-worktrees-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a git gc this system cannot keep inside the repository says so in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        const id = "git_gc:/Users/voce/Projects/loja-online";
        await open(page, base, locale, "dev", { "nimbra.projects.advanced.v1": "1", "nimbra.mock.devtoolUnconfined": id });
        const row = page.locator(`.dev-tools .list-row[data-id="${id}"]`);
        await row.waitFor({ timeout: 15_000 });
        await row.getByRole("button", { name: words.run }).click();
        const dialog = page.getByRole("alertdialog");
        await dialog.waitFor();
        await dialog.getByRole("button", { name: words.runNow }).click();
        const note = page.locator(".dev-tools .note.warn");
        await note.waitFor({ timeout: 10_000 });
        const text = await note.innerText();
        if (!text.includes(words.gitUnconfined)) throw new Error(`gc ${locale}: ${text}`);
        if (/limitar onde o programa|falha ao executar/.test(text)) throw new Error(`gc ${locale}: engine text shown: ${text}`);
        await page.locator(".dev-tools").scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-gc-unconfined-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a repository whose git record is no plain file says so in each language, the entry named on hover in that language too",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "dev", { "nimbra.mock.worktreeUnreadable": "irregular" });
        const note = page.locator(".dev-worktrees .dev-repo .note.warn").first();
        await note.waitFor({ timeout: 15_000 });
        const text = await note.innerText();
        if (!text.includes(words.notAFile)) throw new Error(`worktrees ${locale}: ${text}`);
        if (/feat-b\/HEAD/.test(text)) throw new Error(`worktrees ${locale}: engine text shown: ${text}`);
        const title = (await note.getAttribute("title")) ?? "";
        if (!title.includes(words.notAFileEntry)) throw new Error(`worktrees ${locale}: details ${title}`);
        await note.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-worktrees-irregular-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a maintenance task names the program that could not run, in each language",
    async (page, base, shots) => {
      for (const [locale, words] of LOCALES) {
        await open(page, base, locale, "optimize", { "nimbra.mock.optimizeToolMissing": "quick_look" });
        await page.locator('[data-task="quick_look"] strong').first().waitFor({ timeout: 10_000 });
        await page.locator('[data-task="quick_look"] strong').first().click();
        await page.locator(".optimize-page .card .btn.primary").click();
        const dialog = page.getByRole("alertdialog");
        await dialog.waitFor();
        await dialog.locator(".btn.primary, .btn.danger").last().click();
        const done = page.locator(".optimize-done");
        await done.waitFor({ timeout: 10_000 });
        const text = await done.innerText();
        if (!text.includes(words.tool)) throw new Error(`optimize ${locale}: ${text}`);
        if (/os error|No such file/.test(text)) throw new Error(`optimize ${locale}: engine text shown: ${text}`);
        if (words.zero.test(text)) throw new Error(`optimize ${locale}: a count of nothing: ${text}`);
        await done.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/reasons-optimize-${locale}.png` });
      }
    },
  ],
  [
    "failure reasons: a tool that is there but cannot be asked is named in each screen, never as not installed",
    async (page, base, shots) => {
      const flags = { "nimbra.mock.toolsThereButFailing": "1" };
      const notInstalled = /not installed\.|não instalad[oa]\.|git not found|git não encontrado|is not available|não está disponível/;
      for (const [locale] of LOCALES) {
        const expectNamed = async (selector, tool, label) => {
          const note = page.locator(selector);
          await note.waitFor({ timeout: 10_000 });
          const text = await note.innerText();
          if (!text.includes(tool)) throw new Error(`${label} ${locale}: ${text}`);
          if (notInstalled.test(text) || /os error|sem resposta|exit status/.test(text))
            throw new Error(`${label} ${locale}: ${text}`);
          if (!((await note.getAttribute("title")) ?? "").includes(tool)) throw new Error(`${label} ${locale}: no details`);
          await note.scrollIntoViewIfNeeded();
          await page.screenshot({ path: `${shots}/reasons-tools-${label}-${locale}.png` });
        };
        await open(page, base, locale, "clean", flags);
        await expectNamed("[data-testid=clean-tool-failed]", "docker", "clean");
        await open(page, base, locale, "dev", flags);
        await expectNamed("[data-testid=wt-git-unknown]", "xcode-select", "worktrees");
        await open(page, base, locale, "uninstall", flags);
        await page.locator(".uninstall-tabs [role=tab]").nth(2).click();
        await page.locator(".uninstall-page .card-actions .btn.primary").click();
        await expectNamed("[data-testid=homebrew-failure]", "brew", "updates");
        await open(page, base, locale, "disk", flags);
        await page.locator(".snapshots-card .card-actions .btn").click();
        await expectNamed("[data-testid=snapshots-failed]", "tmutil", "snapshots");
      }
    },
  ],
  [
    "failed first readings: each screen ends its wait and says what failed, the system's words on hover",
    async (page, base, shots) => {
      const failing = "volume_space,run_doctor,optimize_status,system_status,list_apps,scan_projects";
      const said = {
        "pt-BR": {
          reason: "Erro de leitura/gravação: o sistema recusou",
          hover: "Detalhes: Input/output error (os error 5)",
          dashboard: "Não foi possível ler os números do disco",
          dev: "Não foi possível procurar pastas de build",
          uninstall: "Não foi possível ler os apps instalados",
          optimize: "Não foi possível ler as tarefas de manutenção",
          doctor: "Não foi possível fazer as verificações",
          status: "Não foi possível ler o estado do Mac",
        },
        en: {
          reason: "Read/write error: the system refused",
          hover: "Details: Input/output error (os error 5)",
          dashboard: "Could not read the disk's figures",
          dev: "Could not search for build folders",
          uninstall: "Could not read the installed apps",
          optimize: "Could not read the maintenance tasks",
          doctor: "The health checks could not run",
          status: "Could not read the Mac's status",
        },
      };
      for (const [locale] of LOCALES) {
        const words = said[locale];
        for (const screen of ["dashboard", "dev", "uninstall", "optimize", "doctor", "status"]) {
          await open(page, base, locale, screen, { "nimbra.mock.failingCommands": failing });
          const note = page.locator(`[data-screen="${screen}"] [data-testid="load-failed"]`).first();
          await note.waitFor({ timeout: 15_000 });
          // The words of the failure, without the button that reads again.
          const text = await note.evaluate((el) => {
            const copy = el.cloneNode(true);
            copy.querySelectorAll("button").forEach((button) => button.remove());
            return copy.textContent.trim();
          });
          if (text !== `${words[screen]}: ${words.reason}`) throw new Error(`${screen} ${locale}: ${text}`);
          const title = await note.getAttribute("title");
          if (title !== words.hover) throw new Error(`${screen} ${locale}: hover ${title}`);
          const waiting = await note.evaluate((el) => (el.closest(".card") ?? el.closest(".screen")).querySelectorAll(".spinner, .skeleton").length);
          if (waiting !== 0) throw new Error(`${screen} ${locale}: still waiting beside the failure`);
          if (screen === "dashboard") await page.screenshot({ path: `${shots}/failed-home-${locale}.png` });
        }
      }
    },
  ],
  [
    "failed first readings name what was being read on the screens that show them in their note",
    async (page, base, shots) => {
      const failing = "scan_trash_bin,trash_history,scan_caches_with_whitelist,list_startup_items,scan_privacy";
      const said = {
        "pt-BR": {
          reason: "Erro de leitura/gravação: o sistema recusou",
          hover: "Detalhes: Input/output error (os error 5)",
          trash: "Não foi possível ler a Lixeira",
          history: "Não foi possível ler o histórico",
          clean: "Não foi possível procurar o que dá para limpar",
          startup: "Não foi possível ler os itens de inicialização",
          privacy: "Não foi possível ler os rastros de privacidade",
        },
        en: {
          reason: "Read/write error: the system refused",
          hover: "Details: Input/output error (os error 5)",
          trash: "Could not read the Trash",
          history: "Could not read the history",
          clean: "Could not look for what can be cleaned",
          startup: "Could not read the startup items",
          privacy: "Could not read the privacy traces",
        },
      };
      for (const [locale] of LOCALES) {
        const words = said[locale];
        for (const [width, height] of [[1100, 720], [900, 600]]) {
          await page.setViewportSize({ width, height });
          for (const screen of ["trash", "history", "clean", "startup", "privacy"]) {
            await open(page, base, locale, screen, { "nimbra.mock.failingCommands": failing });
            const note = page.locator(`[data-screen="${screen}"] .note.error[role=alert]`, { hasText: words[screen] });
            await note.waitFor({ timeout: 15_000 });
            const text = await note.innerText();
            if (text !== `${words[screen]}: ${words.reason}`) throw new Error(`${screen} ${locale}: ${text}`);
            if ((await note.getAttribute("title")) !== words.hover) throw new Error(`${screen} ${locale}: hover`);
            // Said once: no second note with the bare reason.
            const bare = await page.locator(`[data-screen="${screen}"] [role=alert]`).evaluateAll(
              (els, reason) => els.filter((el) => el.textContent.trim() === reason).length,
              words.reason,
            );
            if (bare !== 0) throw new Error(`${screen} ${locale}: the bare reason is shown too`);
            if (screen === "trash" || screen === "history")
              await page.screenshot({ path: `${shots}/failed-${screen}-${locale}-${width}.png` });
          }
        }
      }
      await page.setViewportSize({ width: 1100, height: 720 });
    },
  ],
];
