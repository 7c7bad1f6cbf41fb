// A figure that eases to its new value (cubic ease-out) unless the user asked for less motion.
import { useEffect, useRef, useState } from "react";

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export function useAnimatedNumber(target: number, duration = 600): number {
  const [shown, setShown] = useState(target);
  const shownRef = useRef(target);
  const lastTarget = useRef(target);
  const frame = useRef<number | null>(null);

  useEffect(() => {
    const show = (value: number) => {
      shownRef.current = value;
      setShown(value);
    };
    if (frame.current !== null) {
      cancelAnimationFrame(frame.current);
      frame.current = null;
    }
    const same = target === lastTarget.current;
    lastTarget.current = target;
    if (same || prefersReducedMotion() || typeof requestAnimationFrame !== "function") {
      show(target);
      return;
    }
    const start = shownRef.current;
    let began: number | null = null;
    const step = (now: number) => {
      began ??= now;
      const t = Math.min(1, (now - began) / duration);
      const eased = 1 - (1 - t) ** 3;
      show(t >= 1 ? target : Math.round(start + (target - start) * eased));
      frame.current = t < 1 ? requestAnimationFrame(step) : null;
    };
    frame.current = requestAnimationFrame(step);
    // A window the system does not draw (hidden, on another desktop) gets no frames; the
    // figure must still end on its value, never stay halfway.
    const settle = window.setTimeout(() => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      show(target);
    }, duration + 100);
    return () => {
      window.clearTimeout(settle);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    };
  }, [target, duration]);

  return shown;
}
