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

// Until the first of `first` ends above `bar`, the screens' sticky action bar. A screen
// brings its first row there itself, in the frame after a list comes in or the screen shows
// again (once that frame is laid out), so a single reading can come a frame too soon on a
// busy machine: the check waits for the row to be clear, and a row still under the bar
// when the wait ends fails with where both were.
export async function clearOfBar(page, first, bar, what) {
  await settled(page);
  const where = ([f, b]) => {
    const row = document.querySelector(f)?.getBoundingClientRect();
    const sticky = document.querySelector(b)?.getBoundingClientRect();
    return row && sticky && row.height > 0 ? { end: row.bottom, bar: sticky.top } : null;
  };
  try {
    await page.waitForFunction(
      ([f, b]) => {
        const row = document.querySelector(f)?.getBoundingClientRect();
        const sticky = document.querySelector(b)?.getBoundingClientRect();
        return !!row && !!sticky && row.height > 0 && row.bottom <= sticky.top;
      },
      [first, bar],
      { timeout: 20_000 },
    );
  } catch (error) {
    const seen = await page.evaluate(where, [first, bar]);
    if (!seen) throw new Error(`${what}: the first result or the bar is not shown (${String(error?.message ?? error).split("\n")[0]})`);
    throw new Error(`${what}: the first result ends at ${seen.end}, the bar starts at ${seen.bar}`);
  }
}

// Stops the page's clock (installed with page.clock.install() before the page loaded) a
// moment from now. The clock can stop only at a time still to come, and the page's time read
// here may have passed by the time the pause reaches the page, however long a busy machine
// takes between the two: then the time is read again, with a longer moment each time. The
// checks stop the clock before the step they look at, so the moment skipped changes nothing.
export async function pauseClockSoon(page) {
  for (let ahead = 1000; ; ahead *= 2) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + ahead);
      return;
    } catch (error) {
      if (!/fast-forward to the past/i.test(String(error?.message ?? error)) || ahead >= 256_000) throw error;
    }
  }
}

// Opens `screen`, leaves it for `away` while its answer is on the way, and shows it again
// once the answer is drawn on the hidden screen, whatever the machine's speed: the page's
// clock (installed with page.clock.install() before the page loaded) stands still from just
// before the screen shows until it is hidden. `start` asks for the answer on the shown screen
// (none when showing the screen asks by itself); `drawn` is a selector of the answer.
export async function answeredWhileAway(page, { screen, away, start, drawn }) {
  // The request is made after the pause.
  await pauseClockSoon(page);
  await page.evaluate((id) => (location.hash = id), screen);
  await page.waitForSelector(`.screen[data-screen="${screen}"]:not([hidden])`, { timeout: 10_000 });
  if (start) await start();
  if ((await page.locator(drawn).count()) > 0) throw new Error(`${screen}: the answer was there before the screen was left`);
  await page.evaluate((id) => (location.hash = id), away);
  await page.waitForSelector(`.screen[data-screen="${screen}"][hidden]`, { state: "attached", timeout: 10_000 });
  await page.clock.resume();
  await page.locator(drawn).first().waitFor({ state: "attached", timeout: 20_000 });
  await page.evaluate((id) => (location.hash = id), screen);
}

// The notice that offers Undo after a move to the Trash hides itself a while after it shows,
// timed by the page's clock. A check that looks at the notice before pressing Undo (measures,
// pictures, a rescan) holds that clock (page.clock.install() before the page loaded), so it is
// still there however slow the machine: `act` is the step that brings the notice; the clock
// then moves on in small steps only until the notice shows and `ready` holds, and stands still
// until `undo` presses Undo.
export async function holdNotice(page, act, ready = async () => true) {
  await pauseClockSoon(page);
  await act();
  const toast = page.getByTestId("undo-toast");
  // Each step lets the page draw what the step's timers brought before the next one.
  const drawn = () =>
    page.evaluate(
      () =>
        new Promise((resolve) => {
          const channel = new MessageChannel();
          channel.port1.onmessage = resolve;
          channel.port2.postMessage(0);
        }),
    );
  for (let step = 0; !((await toast.isVisible()) && (await ready())); step++) {
    if (step === 400) throw new Error("the notice did not come while the clock moved on");
    await page.clock.runFor(50);
    await drawn();
  }
  return {
    toast,
    undo: async () => {
      await toast.locator(".btn.primary").click();
      await page.clock.resume();
    },
  };
}
