// A path on one line of a list: the folders muted, the last name in bold and never cut.
// When the line is too narrow the folders lose their middle (lib/pathCut); a name longer
// than the whole line wraps rather than losing its end.
import { useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";
import { cutPath, splitPath } from "../lib/pathCut";

export { splitPath };

let canvas: HTMLCanvasElement | null = null;
function textWidth(text: string, style: CSSStyleDeclaration): number {
  canvas ??= document.createElement("canvas");
  const context = canvas.getContext("2d");
  if (!context) return 0;
  // The shorthand reads empty in some engines: built from its parts.
  context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  return context.measureText(text).width;
}

/** The longest cut of `path` whose folders and name fit `room` pixels. */
function fittingCut(path: string, room: number, headStyle: CSSStyleDeclaration, tailStyle: CSSStyleDeclaration) {
  const fits = (cut: { head: string; tail: string }) => textWidth(cut.head, headStyle) + textWidth(cut.tail, tailStyle) <= room;
  const shortest = cutPath(path, 0);
  // A name that takes the whole line alone has it, wrapping if it must; the title keeps the path.
  if (!fits(shortest)) return { head: "", tail: shortest.tail };
  let low = 0;
  let high = path.length;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    if (fits(cutPath(path, mid))) low = mid;
    else high = mid - 1;
  }
  return cutPath(path, low);
}

export function PathText({ path, className }: { path: string; className?: string }) {
  const box = useRef<HTMLSpanElement>(null);
  const [shown, setShown] = useState(() => splitPath(path));
  // Bumped when the room may have changed: the whole path is laid out and measured again.
  const [round, remeasure] = useReducer((n: number) => n + 1, 0);

  useLayoutEffect(() => {
    setShown(splitPath(path));
  }, [path, round]);

  useLayoutEffect(() => {
    const own = box.current;
    const whole = splitPath(path);
    if (!own || shown.head !== whole.head) return;
    const room = own.clientWidth;
    // Not laid out (a hidden screen, a test document): nothing to fit.
    if (room <= 0) return;
    const head = own.querySelector(".path-head");
    const tail = own.querySelector(".path-tail");
    if (!head || !tail || head.scrollWidth + tail.scrollWidth <= room + 1) return;
    const cut = fittingCut(path, room - 1, getComputedStyle(head), getComputedStyle(tail));
    if (cut.head !== shown.head) setShown(cut);
  }, [path, shown]);

  useEffect(() => {
    const own = box.current;
    if (!own) return;
    window.addEventListener("resize", remeasure);
    // A screen shown after being hidden lays its paths out for the first time.
    let laidOut = own.clientWidth > 0;
    const observer =
      typeof ResizeObserver === "undefined"
        ? null
        : new ResizeObserver(() => {
            const now = own.clientWidth > 0;
            if (now && !laidOut) remeasure();
            laidOut = now;
          });
    observer?.observe(own);
    return () => {
      window.removeEventListener("resize", remeasure);
      observer?.disconnect();
    };
  }, []);

  return (
    <span ref={box} className={className ? `path-text ${className}` : "path-text"} title={path}>
      {shown.head && <span className="path-head">{shown.head}</span>}
      <span className="path-tail">{shown.tail}</span>
    </span>
  );
}
