// Browser-mode scenarios of the uninstall screen, on the sample data.
async function openInEnglish(page, base, hash) {
  await page.goto(`${base}/`);
  await page.evaluate(() => localStorage.setItem("locale", "en"));
  await page.goto(`${base}/#${hash}`);
  await page.reload();
}

export const tests = [
  [
    "uninstall: preview, untick, uninstall, undo from the notice",
    async (page, base, shots) => {
      await openInEnglish(page, base, "uninstall");
      await page.locator(".apps-list .app-row", { hasText: "Figma" }).click();
      await page.waitForSelector(".plan-list");
      const cache = page.getByRole("checkbox", { name: /Library\/Caches\/com\.figma\.Desktop$/ });
      if (!(await cache.isChecked())) throw new Error("the cache should come ticked");
      const group = page.getByRole("checkbox", { name: /Group Containers/ });
      if (await group.isChecked()) throw new Error("the group container should come unticked");
      await page.screenshot({ path: `${shots}/uninstall-plan.png` });
      await cache.click();
      const move = page.getByRole("button", { name: /^Move \d+ item\(s\) to the Trash$/ });
      const label = await move.textContent();
      await move.click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText("Uninstall Figma?").waitFor();
      await page.screenshot({ path: `${shots}/uninstall-confirm.png` });
      await dialog.getByRole("button", { name: "Move to Trash" }).click();
      const count = label.match(/\d+/)[0];
      await page.getByText(new RegExp(`^${count} item\\(s\\) went to the Trash`)).waitFor({ timeout: 5000 });
      // The notice offers to undo exactly what went; the unticked cache stayed out of it.
      const toast = page.getByTestId("undo-toast");
      await toast.waitFor({ timeout: 10_000 });
      const notice = await toast.innerText();
      if (!notice.includes(`${count} item(s) moved to the Trash`)) throw new Error(`notice: ${notice}`);
      await page.screenshot({ path: `${shots}/uninstall-result.png` });
      await toast.getByRole("button", { name: "Undo" }).click();
      await toast.getByText("Everything is back in place.").waitFor({ timeout: 10_000 });
      await page.screenshot({ path: `${shots}/uninstall-undone.png` });

      // The history lists the uninstall with everything restored.
      await page.goto(`${base}/#history`);
      const row = page.getByTestId("history-row").first();
      await row.waitFor({ timeout: 10_000 });
      const text = await row.innerText();
      if (!/Figma|[Uu]ninstall/.test(text) || !/restored/.test(text)) throw new Error(`history row: ${text}`);
    },
  ],
  [
    "uninstall: leftovers of removed apps go to the Trash after the confirmation",
    async (page, base, shots) => {
      await openInEnglish(page, base, "uninstall");
      await page.getByRole("tab", { name: "Leftovers of removed apps" }).click();
      await page.waitForSelector(".orphans-list");
      await page.getByRole("button", { name: "Check old ones" }).click();
      if (!(await page.getByRole("checkbox", { name: "com.skype.skype" }).isChecked())) throw new Error("old group not checked");
      if (await page.getByRole("checkbox", { name: "com.evernote.Evernote" }).isChecked()) throw new Error("user data checked");
      await page.locator(".action-bar").getByRole("button", { name: "Move to Trash" }).click();
      const dialog = page.getByRole("alertdialog");
      await dialog.getByText(/Library\/Caches\/com\.skype\.skype/).waitFor();
      await dialog.getByRole("button", { name: "Move to Trash" }).click();
      await page.getByText(/went to the Trash\.$/).waitFor({ timeout: 5000 });
      await page.screenshot({ path: `${shots}/uninstall-leftovers.png` });
    },
  ],
  [
    "uninstall: the updates tab checks only when asked",
    async (page, base, shots) => {
      await openInEnglish(page, base, "uninstall");
      await page.getByRole("tab", { name: "Updates" }).click();
      await page.getByRole("button", { name: "Check for updates" }).click();
      await page.locator(".updates-list .list-row").first().waitFor({ timeout: 5000 });
      await page.screenshot({ path: `${shots}/uninstall-updates.png` });
    },
  ],
];
