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

// Until every animation in the shown screen that ends has ended. A screen that shows rises
// and grows into place (and its rows fade up), so a box read before then is a few pixels
// off: a check that measures the layout waits for this first. Spinners and shimmers run
// forever and are not waited for.
export async function settled(page) {
  await page.waitForFunction(
    () => {
      const screen = document.querySelector(".screen:not([hidden])");
      return (
        screen !== null &&
        screen.getAnimations({ subtree: true }).every((a) => a.playState === "finished" || a.effect?.getComputedTiming().endTime === Infinity)
      );
    },
    null,
    { timeout: 10_000 },
  );
}
