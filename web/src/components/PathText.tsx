// A path on one line of a list: the folders muted, the last name in bold and never cut.
// When the line is too narrow the folders lose their middle (lib/pathCut); a name longer
// than the whole line wraps rather than losing its end.
import { useLayoutEffect, useRef, useState } from "react";
import { cutPath, splitPath } from "../lib/pathCut";

export { splitPath };

let canvas: HTMLCanvasElement | null = null;
function textWidth(text: string, font: string): number {
  canvas ??= document.createElement("canvas");
  const context = canvas.getContext("2d");
  if (!context) return 0;
  context.font = font;
  return context.measureText(text).width;
}

/** The longest cut of `path` whose folders and name fit `room` pixels. */
function fittingCut(path: string, room: number, headFont: string, tailFont: string) {
  const whole = splitPath(path);
  const fits = (cut: { head: string; tail: string }) => textWidth(cut.head, headFont) + textWidth(cut.tail, tailFont) <= room;
  if (fits(whole)) return whole;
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

  useLayoutEffect(() => {
    const own = box.current;
    const room = own?.parentElement;
    setShown(splitPath(path));
    if (!own || !room || typeof ResizeObserver === "undefined") return;
    const fit = () => {
      const width = room.clientWidth;
      // Not laid out (hidden, or a test document): the whole path.
      if (width <= 0) return;
      const head = own.querySelector(".path-head") ?? own;
      const tail = own.querySelector(".path-tail") ?? own;
      const next = fittingCut(path, width - 2, getComputedStyle(head).font, getComputedStyle(tail).font);
      setShown((current) => (current.head === next.head && current.tail === next.tail ? current : next));
    };
    const observer = new ResizeObserver(fit);
    observer.observe(room);
    fit();
    return () => observer.disconnect();
  }, [path]);

  return (
    <span ref={box} className={className ? `path-text ${className}` : "path-text"} title={path}>
      {shown.head && <span className="path-head">{shown.head}</span>}
      <span className="path-tail">{shown.tail}</span>
    </span>
  );
}
