// Browser-mode scenarios of the uninstall screen, on the sample data.
async function openInEnglish(page, base, hash) {
  await page.goto(`${base}/`);
  await page.evaluate(() => localStorage.setItem("locale", "en"));
  await page.goto(`${base}/#${hash}`);
  await page.reload();
}

export const tests = [
  [
    "uninstall: preview, untick, uninstall",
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
      await page.screenshot({ path: `${shots}/uninstall-result.png` });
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
