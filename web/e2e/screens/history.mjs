// The history screen in browser mode: a session undone from its row shows what came back,
// and a session with nothing left to undo offers no Undo.
export const tests = [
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
];
