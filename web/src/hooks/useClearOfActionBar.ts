// A list that has just appeared low on a short window would start under the page's sticky
// action bar, its first row hidden. Scrolls the content just far enough for that row to
// sit above the bar, and only then: a row already in sight is never moved.
import { useLayoutEffect, type RefObject } from "react";

// Space left between the row and the bar.
const GAP = 12;

export function useClearOfActionBar(
  row: RefObject<HTMLElement | null>,
  bar: RefObject<HTMLElement | null>,
  answer: unknown,
): void {
  useLayoutEffect(() => {
    const first = row.current;
    const sticky = bar.current;
    const content = first?.closest<HTMLElement>(".content");
    if (!first || !sticky || !content) return;
    // A hidden screen or tab measures nothing: nothing overlaps.
    const rowBox = first.getBoundingClientRect();
    const barBox = sticky.getBoundingClientRect();
    if (rowBox.height === 0 || barBox.height === 0) return;
    const overlap = rowBox.bottom - barBox.top;
    if (overlap > 0) content.scrollBy({ top: overlap + GAP });
    // Only a new answer moves the page, never a change of selection.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [answer]);
}
