// The diagnostics screen in browser mode: the six checks and the report.
export const tests = [
  [
    "doctor: the six checks are listed with their sentences",
    async (page, base, shots) => {
      await page.goto(`${base}/#doctor`);
      await page.locator(".doctor-list li").first().waitFor({ timeout: 10_000 });
      const count = await page.locator(".doctor-list li").count();
      if (count !== 6) throw new Error(`${count} checks`);
      await page.screenshot({ path: `${shots}/doctor.png`, fullPage: true });
    },
  ],
  [
    "doctor: crash reports that could not be read are said so, and access is not OK beside a refused Trash (en, pt-BR)",
    async (page, base, shots) => {
      const words = {
        en: { crashes: "The crash reports could not be read", badge: "Not read", fda: "access is not whole" },
        "pt-BR": { crashes: "Não foi possível ler os relatórios de falha", badge: "Não lido", fda: "o acesso não é completo" },
      };
      for (const locale of ["en", "pt-BR"]) {
        await page.goto(`${base}/?${locale}#doctor`);
        await page.evaluate((l) => {
          localStorage.clear();
          localStorage.setItem("locale", l);
          localStorage.setItem("nimbra.mock.crashesUnread", "1");
          localStorage.setItem("nimbra.mock.trashRefused", "1");
        }, locale);
        await page.reload();
        const row = page.locator('[data-check="crashes_app"]');
        await row.waitFor({ timeout: 10_000 });
        for (const id of ["crashes_app", "crashes_all"]) {
          const text = await page.locator(`[data-check="${id}"]`).innerText();
          if (!text.includes(words[locale].crashes) || !text.includes(words[locale].badge) || /doctor\.|\s\s|^\s/.test(text))
            throw new Error(`${locale} ${id}: ${text}`);
        }
        const fda = await page.locator('[data-check="full_disk_access"]').innerText();
        if (!fda.includes(words[locale].fda) || /\bOK\b/.test(fda)) throw new Error(`${locale} full disk access: ${fda}`);
        await page.screenshot({ path: `${shots}/doctor-crashes-unread-${locale}.png`, fullPage: true });
      }
    },
  ],
];
