import { act, render, renderHook } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api/api";
import { volumeSpaceStore } from "../api/volume";
import { setLocale } from "../i18n";
import { useAnimatedNumber } from "./useAnimatedNumber";
import { useClearOfActionBar } from "./useClearOfActionBar";
import { relativeTimeText } from "./useRelativeTime";
import { useVolumeSpace } from "./useVolumeSpace";

const NOW = 1_700_000_000_000;

afterEach(() => {
  setLocale("pt-BR");
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("relative time", () => {
  it.each([
    [NOW - 59_000, "just now"],
    [NOW + 60_000, "just now"],
    [NOW - 3_600_000, "1 h ago"],
    [NOW - 25 * 3_600_000, "1 d ago"],
    [NOW - 5 * 60_000, "5 min ago"],
  ])("%i reads %s", (ts, text) => {
    setLocale("en");
    expect(relativeTimeText(ts, NOW)).toBe(text);
  });
});

describe("useAnimatedNumber", () => {
  it("eases to a new target over the duration", () => {
    let frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const { result, rerender } = renderHook(({ v }) => useAnimatedNumber(v, 600), { initialProps: { v: 0 } });
    expect(result.current).toBe(0);
    rerender({ v: 1000 });
    const run = (t: number) =>
      act(() => {
        const pending = frames;
        frames = [];
        pending.forEach((cb) => cb(t));
      });
    run(0);
    expect(result.current).toBe(0);
    run(300);
    expect(result.current).toBe(Math.round(1000 * (1 - 0.5 ** 3)));
    run(600);
    expect(result.current).toBe(1000);
  });

  it("ends on the target even when no frame ever comes", () => {
    vi.useFakeTimers();
    vi.stubGlobal("requestAnimationFrame", () => 1);
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const { result, rerender } = renderHook(({ v }) => useAnimatedNumber(v, 600), { initialProps: { v: 5 } });
    rerender({ v: 1000 });
    expect(result.current).toBe(5);
    act(() => void vi.advanceTimersByTime(800));
    expect(result.current).toBe(1000);
  });

  it("jumps at once when the user prefers reduced motion", () => {
    vi.stubGlobal("matchMedia", (q: string) => ({ matches: q.includes("reduced-motion"), addEventListener() {}, removeEventListener() {} }));
    const { result, rerender } = renderHook(({ v }) => useAnimatedNumber(v), { initialProps: { v: 1 } });
    rerender({ v: 500 });
    expect(result.current).toBe(500);
  });
});

describe("useVolumeSpace", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    volumeSpaceStore.setState({ data: null, lastUpdated: null, error: null });
  });

  it("refreshes at once, on its period and on focus while active, and stops when inactive", async () => {
    const figures = { mount_point: "/", total_bytes: 10, available_bytes: 5, free_bytes: 4, purgeable_bytes: 1 };
    const spy = vi.spyOn(api, "volumeSpace").mockResolvedValue(figures);
    function Probe({ active }: { active: boolean }) {
      const v = useVolumeSpace(active, 4000);
      return <span>{v ? v.available_bytes : "none"}</span>;
    }
    const { rerender, container } = render(<Probe active />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(container).toHaveTextContent("5");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4000);
    });
    expect(spy).toHaveBeenCalledTimes(2);
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(spy).toHaveBeenCalledTimes(3);
    rerender(<Probe active={false} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(20_000);
      window.dispatchEvent(new Event("focus"));
    });
    expect(spy).toHaveBeenCalledTimes(3);
  });
});

describe("a first row clear of the sticky action bar", () => {
  const box = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
  // Each row: the row's box, the bar's box, how far the content scrolls (null: not at all).
  const cases: [string, DOMRect, DOMRect, number | null][] = [
    ["a row under the bar is brought above it", box(500, 60), box(540, 44), 20 + 12],
    ["a row above the bar stays", box(400, 60), box(540, 44), null],
    ["a row that ends where the bar starts stays", box(480, 60), box(540, 44), null],
    ["a hidden screen measures nothing and stays", box(0, 0), box(0, 0), null],
    ["a hidden bar (another tab's) moves nothing", box(500, 60), box(0, 0), null],
  ];
  it.each(cases)("%s", (_name, row, bar, scrolled) => {
    const scrollBy = vi.fn();
    function Page({ answer }: { answer: unknown }) {
      const first = useRef<HTMLLIElement>(null);
      const sticky = useRef<HTMLDivElement>(null);
      useClearOfActionBar(first, sticky, answer);
      return (
        <main className="content" ref={(el) => void (el && (el.scrollBy = scrollBy))}>
          <ul>
            <li ref={(el) => void (el && (el.getBoundingClientRect = () => row) && (first.current = el))} />
          </ul>
          <div ref={(el) => void (el && (el.getBoundingClientRect = () => bar) && (sticky.current = el))} />
        </main>
      );
    }
    const answer = { files: 1 };
    const view = render(<Page answer={answer} />);
    if (scrolled === null) expect(scrollBy).not.toHaveBeenCalled();
    else expect(scrollBy).toHaveBeenCalledWith({ top: scrolled });
    // The same answer drawn again (a selection changed) never moves the page.
    scrollBy.mockClear();
    view.rerender(<Page answer={answer} />);
    expect(scrollBy).not.toHaveBeenCalled();
  });

  // After a language switch the texts above take other room: a first row pushed under the
  // bar is brought clear once, when it can be measured (its screen shown again).
  it("brings the first row clear again after a language switch, once it is shown", async () => {
    let row = box(400, 60);
    let resized: () => void = () => {};
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: () => void) {
          resized = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
    const scrollBy = vi.fn();
    function Page() {
      const first = useRef<HTMLLIElement>(null);
      const sticky = useRef<HTMLDivElement>(null);
      useClearOfActionBar(first, sticky, "answer");
      return (
        <main className="content" ref={(el) => void (el && (el.scrollBy = scrollBy))}>
          <ul>
            <li ref={(el) => void (el && (el.getBoundingClientRect = () => row) && (first.current = el))} />
          </ul>
          <div ref={(el) => void (el && (el.getBoundingClientRect = () => box(540, 44)) && (sticky.current = el))} />
        </main>
      );
    }
    render(<Page />);
    expect(scrollBy).not.toHaveBeenCalled();
    // Switched on another screen: this one is hidden and measures nothing.
    row = box(0, 0);
    await act(async () => {
      setLocale("pt-BR");
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(scrollBy).not.toHaveBeenCalled();
    // Shown again, 3 px lower than before the switch would have left it under the bar.
    row = box(483, 60);
    act(() => resized());
    expect(scrollBy).toHaveBeenCalledWith({ top: 3 + 12 });
    // Once: later changes of size alone never move the page.
    act(() => resized());
    expect(scrollBy).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });
});
