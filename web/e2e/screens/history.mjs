// The history screen in browser mode: a session undone from its row shows what came back,
// a session with nothing left to undo offers no Undo, and a worktree removal is a projects session.
import { open } from "../views.mjs";

export const tests = [
  [
    "history: a worktree removal is recorded as a projects session",
    async (page, base, shots) => {
      for (const view of [["en", 1100, 720], ["pt-BR", 900, 600]]) {
        const [locale, width] = view;
        await open(page, base, "dev", view);
        await page.locator(".dev-worktrees .dev-repo").first().waitFor({ timeout: 10_000 });
        await page.getByRole("button", { name: /^(Select clean and merged|Marcar limpos e mesclados)$/ }).click();
        await page.locator(".dev-worktrees .dev-actions .btn.danger").click();
        await page.getByRole("alertdialog").locator(".btn.danger").click();
        await page.waitForSelector(".dev-worktrees .note.ok", { timeout: 10_000 });
        await page.evaluate(() => (location.hash = "#history"));
        const newest = page.getByTestId("history-row").first();
        await newest.waitFor({ timeout: 10_000 });
        // Recorded under the projects source, as the project build folders are.
        const source = locale === "en" ? "Projects (build)" : "Projetos (build)";
        const text = await newest.innerText();
        if (!text.includes(source)) throw new Error(`${locale}: the removal reads ${text}`);
        await page.screenshot({ path: `${shots}/history-worktrees-${locale}-${width}.png` });
      }
    },
  ],
  [
    "history: undo of a session shows its outcome and leaves nothing to undo",
    async (page, base, shots) => {
      await page.addInitScript(() => localStorage.setItem("locale", "en"));
      await page.goto(`${base}/#history`);
      const rows = page.getByTestId("history-row");
      await rows.first().waitFor({ timeout: 10_000 });
      const uninstall = rows.filter({ hasText: "Uninstall" });
      await uninstall.getByRole("button", { name: "Undo" }).click();
      await uninstall.getByTestId("restore-note").getByText("Everything is back in place.").waitFor({ timeout: 10_000 });
      // The row's counts change once the history has been loaded again after the undo.
      await uninstall.getByText("3 restored", { exact: false }).waitFor({ timeout: 10_000 });
      if (!(await uninstall.getByRole("button", { name: "Undo" }).isDisabled())) throw new Error("undo still offered");
      await uninstall.getByText("Show items").click();
      await page.screenshot({ path: `${shots}/history-undone.png` });
    },
  ],
  [
    "history: open before an undo from the notice, it then offers nothing more to undo",
    async (page, base, shots) => {
      await page.addInitScript(() => localStorage.setItem("locale", "en"));
      await page.goto(`${base}/#history`);
      await page.getByTestId("history-row").first().waitFor({ timeout: 10_000 });
      const before = await page.getByTestId("history-row").count();
      // A clean elsewhere, undone from the notice while History stays mounted.
      await page.goto(`${base}/#history`);
      await page.evaluate(() => (location.hash = "#clean"));
      await page.locator('[data-testid="clean-row"]').first().waitFor({ timeout: 10_000 });
      await page.locator(".dry-banner [role=switch]").click();
      await page.getByTestId("clean-main").click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Move to Trash" }).click();
      const toast = page.getByTestId("undo-toast");
      await toast.getByRole("button", { name: "Undo" }).click({ timeout: 15_000 });
      await toast.getByText("Everything is back in place.").waitFor({ timeout: 10_000 });
      await page.evaluate(() => (location.hash = "#history"));
      const rows = page.getByTestId("history-row");
      await page.waitForFunction((n) => document.querySelectorAll('[data-testid="history-row"]').length === n + 1, before, {
        timeout: 10_000,
      });
      const clean = rows.first();
      await clean.locator(".history-text").getByText(/\d+ restored/).waitFor({ timeout: 10_000 });
      if (!(await clean.getByRole("button", { name: "Undo" }).isDisabled())) throw new Error("undo still offered after the notice's undo");
      await page.screenshot({ path: `${shots}/history-after-notice-undo.png` });
    },
  ],
  [
    "history: a history that could not be read says so and never that nothing was done, in both languages",
    async (page, base, shots) => {
      for (const [locale, width, height, note, empty] of [
        ["en", 1100, 720, "The saved history couldn't be read", "Nothing here yet"],
        ["pt-BR", 900, 600, "O histórico salvo não pôde ser lido", "Nada por aqui ainda"],
      ]) {
        await open(page, base, "history", [locale, width, height], { "nimbra.mock.trashHistoryUnreadable": "1" });
        const said = page.getByTestId("history-unreadable");
        await said.waitFor({ timeout: 10_000 });
        if (!(await said.innerText()).includes(note)) throw new Error(`${locale}: the note reads ${await said.innerText()}`);
        if (await page.getByTestId("history-empty").count()) throw new Error(`${locale}: shown as an empty history`);
        if ((await page.locator(".history-screen").innerText()).includes(empty)) throw new Error(`${locale}: says nothing was done`);
        await page.screenshot({ path: `${shots}/history-unreadable-${locale}-${width}.png`, fullPage: true });
      }
    },
  ],
];
