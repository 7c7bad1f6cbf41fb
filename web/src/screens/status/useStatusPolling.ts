// Polls the status and the live extras while the screen is shown, keeping one minute of
// rate history; a failed extras call empties the extras for that tick.
import { useCallback, useEffect, useRef, useState } from "react";
import { api, type StatusExtras } from "../../api";
import { appendHistory, historyPoint, type HistoryPoint, type Sample } from "./statusMath";
import { systemStatusStore } from "./statusStore";

export function useStatusPolling(active: boolean, refreshSecs: number) {
  const [extras, setExtras] = useState<StatusExtras | null>(null);
  const [history, setHistory] = useState<HistoryPoint[]>([]);
  const previous = useRef<Sample | null>(null);

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let first = true;
    const tick = async () => {
      await systemStatusStore.getState().load(!first);
      first = false;
      const answer = await api.statusExtras().catch(() => null);
      if (stopped) return;
      setExtras(answer);
      const sample: Sample = { t: Date.now(), s: systemStatusStore.getState().data, x: answer };
      const point = historyPoint(previous.current, sample);
      previous.current = sample;
      setHistory((h) => appendHistory(h, point));
    };
    void tick();
    const timer = setInterval(() => void tick(), Math.max(1, refreshSecs) * 1000);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [active, refreshSecs]);

  // After a quit: the list once more at once, kept only when the call succeeds.
  const refreshExtras = useCallback(async () => {
    const answer = await api.statusExtras().catch(() => null);
    if (answer) setExtras(answer);
  }, []);

  return { extras, history, refreshExtras };
}
