// A list that has just appeared low on a short window would start under the page's sticky
// action bar, its first row hidden. Scrolls the content just far enough for that row to
// sit above the bar, and only then: a row already in sight is never moved.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { LOCALE_EVENT } from "../i18n";

// Space left between the row and the bar.
const GAP = 12;

/** Brings the row above the bar when it overlaps it; false when nothing could be measured. */
function clear(first: HTMLElement | null, sticky: HTMLElement | null): boolean {
  const content = first?.closest<HTMLElement>(".content");
  if (!first || !sticky || !content) return false;
  // A hidden screen or tab measures nothing: nothing overlaps.
  const rowBox = first.getBoundingClientRect();
  const barBox = sticky.getBoundingClientRect();
  if (rowBox.height === 0 || barBox.height === 0) return false;
  const overlap = rowBox.bottom - barBox.top;
  if (overlap > 0) content.scrollBy({ top: overlap + GAP });
  return true;
}

export function useClearOfActionBar(
  row: RefObject<HTMLElement | null>,
  bar: RefObject<HTMLElement | null>,
  answer: unknown,
): void {
  // Whether the answer's first row could be measured when it came: one that came while its
  // screen was hidden (the user went elsewhere during the scan) is brought clear once the
  // screen shows again.
  const measured = useRef(true);
  useLayoutEffect(() => {
    measured.current = clear(row.current, bar.current);
    // Only a new answer moves the page, never a change of selection.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [answer]);

  // The texts of another language take other room above the list, so after a switch the
  // first row may sit under the bar. It is brought clear once, as soon as it can be
  // measured: at once when shown, else when its screen shows again (the language is
  // chosen on another screen).
  useEffect(() => {
    let pending = !measured.current;
    const settle = () => {
      if (pending && clear(row.current, bar.current)) pending = false;
    };
    // The screens draw the new texts once the switch is announced; the row is measured after.
    const onLocale = () => {
      pending = true;
      window.setTimeout(settle, 0);
    };
    window.addEventListener(LOCALE_EVENT, onLocale);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(settle);
    if (observer && row.current) observer.observe(row.current);
    return () => {
      window.removeEventListener(LOCALE_EVENT, onLocale);
      observer?.disconnect();
      pending = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [answer]);
}
