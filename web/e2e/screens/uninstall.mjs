// Browser-mode scenarios of the uninstall screen, on the sample data.
import { VIEWS, holdNotice, open } from "../views.mjs";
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
      await page.clock.install();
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
      const count = label.match(/\d+/)[0];
      const went = page.getByText(new RegExp(`^${count} item\\(s\\) went to the Trash`));
      const { toast, undo } = await holdNotice(page, () => dialog.getByRole("button", { name: "Move to Trash" }).click(), () => went.isVisible());
      // The notice offers to undo exactly what went; the unticked cache stayed out of it.
      const notice = await toast.innerText();
      if (!notice.includes(`${count} item(s) moved to the Trash`)) throw new Error(`notice: ${notice}`);
      await page.screenshot({ path: `${shots}/uninstall-result.png` });
      await undo();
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
      // The engine names the kinds in Portuguese; the English tab says them in English.
      const kinds = await page.locator(".orphan-row", { hasText: "com.evernote.Evernote" }).innerText();
      if (!kinds.includes("Cache · Preferences") || kinds.includes("Preferências")) throw new Error(`leftover kinds: ${kinds}`);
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

// What runs past its column: the sizes of the boxes the user reads.
async function overflowOf(page, selector) {
  return page.evaluate((sel) => [...document.querySelectorAll(sel)].map((el) => el.scrollWidth - el.clientWidth), selector);
}

tests.push([
  "uninstall: long identifiers, long paths and an item's details stay readable in their columns",
  async (page, base, shots) => {
    for (const [locale, show] of [
      ["en", "Details"],
      ["pt-BR", "Detalhes"],
    ]) {
      await page.goto(`${base}/`);
      await page.evaluate((l) => localStorage.setItem("locale", l), locale);
      await page.goto(`${base}/#uninstall`);
      await page.reload();
      await page.locator(".apps-list .app-row", { hasText: "Little Snitch" }).click();
      await page.waitForSelector(".plan-list");
      // The applications column never scrolls sideways: a long identifier ends in an ellipsis.
      const listOverflow = await overflowOf(page, ".apps-list");
      if (listOverflow.some((d) => d > 0)) throw new Error(`${locale}: the applications list scrolls sideways`);
      const idStyle = await page.locator(".app-row", { hasText: "Little Snitch" }).locator(".app-id").evaluate((el) => {
        const s = getComputedStyle(el);
        return { cut: el.scrollWidth > el.clientWidth, ellipsis: s.textOverflow === "ellipsis" && s.overflow === "hidden" };
      });
      if (idStyle.cut && !idStyle.ellipsis) throw new Error(`${locale}: the identifier is cut without an ellipsis`);

      // A plan path gives way in the middle: the folders before the last name shrink first,
      // and nothing runs past the column unmarked.
      const paths = async () =>
        page.evaluate(() =>
          [...document.querySelectorAll(".plan-list .path-text")].map((box) => {
            const head = box.querySelector(".path-head");
            const tail = box.querySelector(".path-tail");
            const right = box.getBoundingClientRect().right;
            return {
              name: tail.textContent,
              past: tail.getBoundingClientRect().right > right + 1,
              tailCut: tail.scrollWidth > tail.clientWidth,
              headShown: head ? head.clientWidth > 24 : false,
            };
          }),
        );
      const check = (list, app) => {
        const wrong = list.filter((p) => p.past || (p.tailCut && p.headShown));
        if (wrong.length) throw new Error(`${locale} ${app}: paths cut at the end: ${wrong.map((p) => p.name).join(", ")}`);
      };
      check(await paths(), "Little Snitch");
      await page.locator(".apps-list .app-row", { hasText: "Figma" }).click();
      await page.waitForSelector('.plan-list .path-tail:text-is("com.figma.Desktop")');
      const figma = await paths();
      check(figma, "Figma");
      if (!figma.some((p) => p.name === "com.figma.Desktop" && !p.tailCut)) throw new Error(`${locale}: Figma's folder name is cut`);
      await page.locator(".apps-list .app-row", { hasText: "Little Snitch" }).click();
      await page.waitForSelector('.plan-list .path-tail:text-matches("littlesnitch")');

      // The details of an item read as lines, not a word per line beside the badge.
      const row = page.locator(".plan-row", { hasText: "Group Container" });
      await row.getByRole("button", { name: show }).click();
      const panel = row.getByTestId("explain-panel");
      await panel.waitFor();
      const widths = await panel.locator("dd").evaluateAll((dds) => dds.map((dd) => dd.getBoundingClientRect().width));
      if (widths.some((w) => w < 160)) throw new Error(`${locale}: answers only ${widths.map(Math.round).join(", ")} px wide`);
      const [badge, box] = await Promise.all([row.locator(".safety-badge, .badge").first().boundingBox(), panel.boundingBox()]);
      if (badge && box && box.y < badge.y + badge.height && box.x + box.width > badge.x) {
        throw new Error(`${locale}: the details run over the badge`);
      }
      for (const [w, h] of [
        [1100, 720],
        [900, 600],
      ]) {
        await page.setViewportSize({ width: w, height: h });
        await panel.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/uninstall-details-${locale}-${w}.png` });
      }
      await page.setViewportSize({ width: 1100, height: 720 });
    }
  },
]);

tests.push([
  "uninstall: a search without a match and an update check where nothing answered say so",
  async (page, base, shots) => {
    for (const [locale, tab, check, failed] of [
      ["en", "Updates", "Check for updates", "The check failed"],
      ["pt-BR", "Atualizações", "Procurar atualizações", "A verificação falhou"],
    ]) {
      await page.goto(`${base}/`);
      await page.evaluate((l) => {
        localStorage.setItem("locale", l);
        localStorage.setItem("nimbra.mock.updatesUnanswered", "1");
      }, locale);
      await page.goto(`${base}/#uninstall`);
      await page.reload();
      await page.waitForSelector(".apps-list .app-row");
      await page.locator(".apps-col .search").fill("zzz");
      await page.locator(".apps-col p.muted", { hasText: "zzz" }).waitFor({ timeout: 5000 });
      for (const [w, h] of [
        [1100, 720],
        [900, 600],
      ]) {
        await page.setViewportSize({ width: w, height: h });
        await page.screenshot({ path: `${shots}/uninstall-no-match-${locale}-${w}.png` });
      }
      await page.setViewportSize({ width: 1100, height: 720 });
      await page.getByRole("tab", { name: tab }).click();
      await page.getByRole("button", { name: check }).click();
      await page.getByRole("alert").filter({ hasText: failed }).waitFor({ timeout: 5000 });
      for (const [w, h] of [
        [1100, 720],
        [900, 600],
      ]) {
        await page.setViewportSize({ width: w, height: h });
        await page.screenshot({ path: `${shots}/uninstall-updates-failed-${locale}-${w}.png` });
      }
      await page.setViewportSize({ width: 1100, height: 720 });
    }
  },
]);

tests.push([
  "uninstall: a run stopped by the bundle says the other ticked items were left, and plan paths keep their names",
  async (page, base, shots) => {
    for (const view of VIEWS) {
      const [locale, width] = view;
      await open(page, base, "uninstall", view, {
        "nimbra.mock.appBundleStays": "1",
        "nimbra.settings.v1": JSON.stringify({ confirmBeforeDelete: false }),
      });
      await page.locator(".apps-list .app-row", { hasText: "Figma" }).click();
      await page.locator(".plan-list .plan-row").first().waitFor({ timeout: 20_000 });
      await page.waitForTimeout(200);
      // Every plan path shows its last name whole.
      const cut = await page.$$eval(".plan-list .path-text", (paths) =>
        paths
          .filter((p) => {
            const tail = p.querySelector(".path-tail");
            const name = p.title.replace(/\/+$/, "").split("/").pop();
            return !tail.textContent.startsWith(name) || tail.scrollWidth > tail.clientWidth + 1;
          })
          .map((p) => p.title),
      );
      if (cut.length) throw new Error(`${locale} ${width}: names cut in ${cut.join(", ")}`);
      await page.locator(".plan-list").scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${shots}/uninstall-plan-${locale}-${width}.png` });
      const run = page.locator(".plan-actions .btn.danger");
      await page.waitForFunction(() => !document.querySelector(".plan-actions .btn.danger")?.disabled, null, { timeout: 20_000 });
      await run.click();
      const left = page.getByTestId("uninstall-left");
      await left.waitFor({ timeout: 30_000 });
      if ((await left.locator("li").count()) < 1) throw new Error("no item listed as left");
      // Nothing went: said in words, never as a count of nothing.
      const result = await page.getByTestId("uninstall-result").innerText();
      const nothing = locale === "en" ? "Nothing went to the Trash." : "Nada foi para a Lixeira.";
      if (!result.includes(nothing) || /(^|[^\d.,])0 (item|B\b)/.test(result)) throw new Error(`${locale} ${width}: result reads ${result}`);
      // Each item's kind reads apart from its path: on its own line or with room between
      // them, never glued to it ("Cache/Users/…").
      const glued = await left.locator("li").evaluateAll((rows) =>
        rows
          .map((li) => {
            const path = li.querySelector(".path-text");
            const kind = [...li.querySelectorAll("span")].find((e) => !path.contains(e) && !e.contains(path) && e.textContent.trim());
            const k = kind.getBoundingClientRect();
            const p = path.getBoundingClientRect();
            const sameLine = k.top < p.bottom - 1 && p.top < k.bottom - 1;
            return sameLine && p.left - k.right < 4 ? li.innerText : null;
          })
          .filter((text) => text !== null),
      );
      if (glued.length) throw new Error(`${locale} ${width}: kind glued to the path in ${glued.join(" | ")}`);
      await left.scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${shots}/uninstall-stopped-${locale}-${width}.png` });
    }
    await page.setViewportSize({ width: 1100, height: 720 });
  },
]);

tests.push([
  "uninstall: a Dock that could not be read and a Homebrew that failed are said, never read as absent or up to date",
  async (page, base, shots) => {
    for (const [locale, width, height] of [
      ["en", 1100, 720],
      ["pt-BR", 1100, 720],
      ["pt-BR", 900, 600],
    ]) {
      const words =
        locale === "en"
          ? { dock: "Couldn't read the Dock", tab: "Updates", check: "Check for updates", answered: "The apps that answered are up to date." }
          : { dock: "Não deu para ler o Dock", tab: "Atualizações", check: "Procurar atualizações", answered: "Os apps que responderam estão em dia." };
      await open(page, base, "uninstall", [locale, width, height], {
        "nimbra.mock.dockUnreadable": "1",
        "nimbra.mock.homebrewFails": "1",
      });
      await page.locator(".apps-list .app-row", { hasText: "Figma" }).click();
      const note = page.getByTestId("dock-unreadable");
      await note.waitFor({ timeout: 20_000 });
      if (!(await note.textContent()).startsWith(words.dock)) throw new Error(`${locale}: ${await note.textContent()}`);
      await note.scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${shots}/uninstall-dock-unreadable-${locale}-${width}.png` });
      await page.getByRole("tab", { name: words.tab }).click();
      await page.getByRole("button", { name: words.check }).click();
      await page.getByText(words.answered).waitFor({ timeout: 5000 });
      const body = await page.locator(".card", { hasText: words.answered }).textContent();
      if (/Everything is up to date|Tudo em dia/.test(body)) throw new Error(`${locale}: a failed Homebrew read as up to date`);
      await page.screenshot({ path: `${shots}/uninstall-updates-homebrew-failed-${locale}-${width}.png` });
    }
    await page.setViewportSize({ width: 1100, height: 720 });
  },
]);

tests.push([
  "uninstall: an app whose information could not be read is said so, is never planned, and no leftover is offered",
  async (page, base, shots) => {
    for (const [locale, width, height] of [
      ["en", 1100, 720],
      ["pt-BR", 1100, 720],
      ["pt-BR", 900, 600],
    ]) {
      const words =
        locale === "en"
          ? {
              row: "its information (Info.plist) could not be read",
              refused: "/Applications/Little Snitch Network Monitor.app could not be read, so nothing that depends on it was touched",
              leftOut: "1 item(s) named after this app's helpers were left out",
              tab: "Leftovers of removed apps",
              leftovers: "No leftover is offered while the information of these 1 app(s) can't be read",
            }
          : {
              row: "não foi possível ler as informações dele (Info.plist)",
              refused: "Não foi possível ler /Applications/Little Snitch Network Monitor.app, então nada que dependa disso foi mexido",
              leftOut: "1 item(ns) com o nome de auxiliares deste app ficaram de fora",
              tab: "Sobras de apps removidos",
              leftovers: "Nenhuma sobra é oferecida enquanto não dá para ler as informações destes 1 app(s)",
            };
      await open(page, base, "uninstall", [locale, width, height], { "nimbra.mock.appsUnread": "1" });
      const unread = page.locator(".apps-list .app-row", { hasText: "Little Snitch" });
      await unread.getByTestId("bundle-unread").waitFor({ timeout: 20_000 });
      if ((await unread.getByTestId("bundle-unread").textContent()) !== words.row) throw new Error(`${locale}: row`);
      await page.screenshot({ path: `${shots}/uninstall-unread-row-${locale}-${width}.png` });
      await unread.click();
      await page.getByText(words.refused).first().waitFor({ timeout: 10_000 });
      if ((await page.locator(".plan-list").count()) !== 0) throw new Error(`${locale}: an unread app was planned`);
      await page.screenshot({ path: `${shots}/uninstall-unread-refused-${locale}-${width}.png` });
      await page.locator(".apps-list .app-row", { hasText: "Figma" }).click();
      const note = page.getByTestId("left-out-not-read");
      await note.waitFor({ timeout: 10_000 });
      if (!(await note.textContent()).startsWith(words.leftOut)) throw new Error(`${locale}: ${await note.textContent()}`);
      await note.scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${shots}/uninstall-left-out-${locale}-${width}.png` });
      await page.getByRole("tab", { name: words.tab }).click();
      // Every app not read is named once, with what to do; the refusal of the app chosen
      // stays on its own tab.
      const unreadNote = page.getByTestId("orphans-apps-not-read");
      await unreadNote.waitFor({ timeout: 10_000 });
      if (!(await unreadNote.textContent()).startsWith(words.leftovers)) throw new Error(`${locale}: ${await unreadNote.textContent()}`);
      if ((await page.getByText("/Applications/Little Snitch Network Monitor.app").count()) !== 1)
        throw new Error(`${locale}: the unread app is not named exactly once`);
      if ((await page.getByText(words.refused).count()) !== 0) throw new Error(`${locale}: the app's refusal shown on the leftovers tab`);
      if ((await page.locator(".orphans-list").count()) !== 0) throw new Error(`${locale}: leftovers offered`);
      await page.screenshot({ path: `${shots}/uninstall-leftovers-not-read-${locale}-${width}.png` });
    }
    await page.setViewportSize({ width: 1100, height: 720 });
  },
]);

tests.push([
  "uninstall: a home Applications folder that could not be read is named on the list and on the update check, what was read is listed",
  async (page, base, shots) => {
    for (const locale of ["en", "pt-BR"]) {
      const words =
        locale === "en"
          ? {
              list: "could not be read, so they are not listed",
              tab: "Updates",
              check: "Check for updates",
              updates: "could not be read, so their updates were not checked",
              current: "Everything is up to date.",
            }
          : {
              list: "então eles não aparecem na lista",
              tab: "Atualizações",
              check: "Procurar atualizações",
              updates: "então as atualizações deles não foram procuradas",
              current: "Tudo em dia.",
            };
      await open(page, base, "uninstall", [locale, 1100, 720], { "nimbra.mock.appsFolderUnread": "1" });
      const note = page.getByTestId("apps-folder-unread");
      await note.waitFor({ timeout: 20_000 });
      if (!(await note.textContent()).includes(words.list)) throw new Error(`${locale}: ${await note.textContent()}`);
      if (!(await note.textContent()).includes("/Applications")) throw new Error(`${locale}: the folder is not named`);
      await page.locator(".apps-list .app-row", { hasText: "Figma" }).waitFor({ timeout: 10_000 });
      if ((await page.locator(".apps-list .app-row", { hasText: /^Applications/ }).count()) !== 0)
        throw new Error(`${locale}: the folder is listed as an app`);
      await page.screenshot({ path: `${shots}/uninstall-folder-unread-${locale}.png` });
      await page.getByRole("tab", { name: words.tab }).click();
      await page.getByRole("button", { name: words.check }).click();
      const unchecked = page.getByTestId("updates-folder-unread");
      await unchecked.waitFor({ timeout: 10_000 });
      if (!(await unchecked.textContent()).includes(words.updates)) throw new Error(`${locale}: ${await unchecked.textContent()}`);
      if ((await page.getByText(words.current).count()) !== 0) throw new Error(`${locale}: all said up to date`);
      await page.screenshot({ path: `${shots}/uninstall-updates-folder-unread-${locale}.png` });
    }
  },
]);
