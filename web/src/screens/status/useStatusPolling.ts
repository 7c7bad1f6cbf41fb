// Polls the status and the live extras while the screen is shown, keeping one minute of
// rate history; a failed extras call empties the extras for that tick. A tick whose calls
// are still unanswered is never joined by another, and at most one extras call is out.
import { useCallback, useEffect, useRef, useState } from "react";
import { api, type StatusExtras } from "../../api";
import { appendHistory, historyPoint, type HistoryPoint, type Sample } from "./statusMath";
import { systemStatusStore } from "./statusStore";

export function useStatusPolling(active: boolean, refreshSecs: number) {
  const [extras, setExtras] = useState<StatusExtras | null>(null);
  const [history, setHistory] = useState<HistoryPoint[]>([]);
  const previous = useRef<Sample | null>(null);
  const extrasCall = useRef<Promise<StatusExtras | null> | null>(null);

  // The extras call in flight, or a new one when none is.
  const fetchExtras = useCallback(() => {
    if (!extrasCall.current) {
      const call = api.statusExtras().catch(() => null);
      extrasCall.current = call;
      void call.finally(() => {
        if (extrasCall.current === call) extrasCall.current = null;
      });
    }
    return extrasCall.current;
  }, []);

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let first = true;
    let busy = false;
    const tick = async () => {
      if (busy) return;
      busy = true;
      try {
        await systemStatusStore.getState().load(!first);
        first = false;
        const answer = await fetchExtras();
        if (stopped) return;
        setExtras(answer);
        const sample: Sample = { t: Date.now(), s: systemStatusStore.getState().data, x: answer };
        const point = historyPoint(previous.current, sample);
        previous.current = sample;
        setHistory((h) => appendHistory(h, point));
      } finally {
        busy = false;
      }
    };
    void tick();
    const timer = setInterval(() => void tick(), Math.max(1, refreshSecs) * 1000);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [active, refreshSecs, fetchExtras]);

  // After a quit: the list once more at once, kept only when the call succeeds.
  const refreshExtras = useCallback(async () => {
    const answer = await fetchExtras();
    if (answer) setExtras(answer);
  }, [fetchExtras]);

  return { extras, history, refreshExtras };
}
