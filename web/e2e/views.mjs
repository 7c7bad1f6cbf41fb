// The sizes and languages a screen's scenarios look at, and a fresh page in one of them.
export const VIEWS = [
  ["en", 1100, 720],
  ["en", 900, 600],
  ["pt-BR", 1100, 720],
  ["pt-BR", 900, 600],
];

// A fresh page in the language and size asked for, with the given sample flags.
export async function open(page, base, hash, [locale, width, height], flags = {}) {
  await page.setViewportSize({ width, height });
  await page.goto(`${base}/?${locale}-${width}#${hash}`);
  await page.evaluate(
    ([l, f]) => {
      localStorage.clear();
      localStorage.setItem("locale", l);
      for (const [k, v] of Object.entries(f)) localStorage.setItem(k, v);
    },
    [locale, flags],
  );
  await page.reload();
}
