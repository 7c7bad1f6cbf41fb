// Polls the status and the live extras while the screen is shown, and beside them the
// extras' counters and load on their own, keeping one minute of history; a failed call
// empties its figures for that tick. The counters need no tool, so a tool that hangs in the
// extras (or in the status) never holds the network, disk and load figures back. A call
// still unanswered is never joined by another of its kind, and at most one extras call is out.
import { useCallback, useEffect, useRef, useState } from "react";
import { api, type StatusCounters, type StatusExtras } from "../../api";
import { appendHistory, historyPoint, ratePoint, type CountersSample, type HistoryPoint } from "./statusMath";
import { systemStatusStore } from "./statusStore";

export function useStatusPolling(active: boolean, refreshSecs: number) {
  const [extras, setExtras] = useState<StatusExtras | null>(null);
  // Why the last extras call failed, so the figures it empties say so instead of waiting.
  const [extrasError, setExtrasError] = useState<unknown>(null);
  const [counters, setCounters] = useState<StatusCounters | null>(null);
  // Why the last call for the counters failed: their tiles then say "—" and the screen says why.
  const [countersError, setCountersError] = useState<unknown>(null);
  const readCounters = useCallback(
    () =>
      api.statusCounters().then(
        (answer) => {
          setCountersError(null);
          return answer;
        },
        (error: unknown) => {
          setCountersError(error ?? new Error("status_counters"));
          return null;
        },
      ),
    [],
  );
  const [history, setHistory] = useState<HistoryPoint[]>([]);
  const previousCounters = useRef<CountersSample | null>(null);
  const extrasCall = useRef<Promise<StatusExtras | null> | null>(null);

  // The extras call in flight, or a new one when none is.
  const fetchExtras = useCallback(() => {
    if (!extrasCall.current) {
      const call = api.statusExtras().then(
        (answer) => {
          setExtrasError(null);
          return answer;
        },
        (error: unknown) => {
          setExtrasError(error ?? new Error());
          return null;
        },
      );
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
    let countersBusy = false;
    const tick = async () => {
      if (busy) return;
      busy = true;
      try {
        await systemStatusStore.getState().load(!first);
        first = false;
        const answer = await fetchExtras();
        if (stopped) return;
        setExtras(answer);
        // A snapshot whose reading failed this tick is the last one read: no point of now.
        const snapshot = systemStatusStore.getState();
        const point = historyPoint({ t: Date.now(), s: snapshot.error ? null : snapshot.data, x: answer });
        setHistory((h) => appendHistory(h, point));
      } finally {
        busy = false;
      }
    };
    const countersTick = async () => {
      if (countersBusy) return;
      countersBusy = true;
      try {
        const answer = await readCounters();
        if (stopped) return;
        setCounters(answer);
        const sample: CountersSample = { t: Date.now(), c: answer };
        const point = ratePoint(previousCounters.current, sample);
        previousCounters.current = sample;
        setHistory((h) => appendHistory(h, point));
      } finally {
        countersBusy = false;
      }
    };
    const both = () => {
      void countersTick();
      void tick();
    };
    both();
    const timer = setInterval(both, Math.max(1, refreshSecs) * 1000);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [active, refreshSecs, fetchExtras, readCounters]);

  // After a quit, or asked for after a failure: the list once more at once. A failure
  // empties it as at a tick, so no earlier list is offered to quit from.
  const refreshExtras = useCallback(async () => {
    setExtras(await fetchExtras());
  }, [fetchExtras]);

  // Asked for by the user after a failure: the figures now, their rates at the next tick.
  const refreshCounters = useCallback(async () => {
    setCounters(await readCounters());
  }, [readCounters]);

  return { extras, extrasError, counters, countersError, history, refreshExtras, refreshCounters };
}
