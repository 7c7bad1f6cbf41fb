// The "What is this?" link of a listed item, with its own small card under the item.
// Review key always leads to Settings: a rejected key is still a key.
import { HelpCircle } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import { errorText } from "../api";
import { translate } from "../i18n";
import { useScreenShown } from "../lib/screenShown";
import { askOnce } from "./clients";
import type { ContextPack, PackSource } from "./contextPack";
import { InlineAiCard } from "./InlineAiCard";
import { runInlineIntent, type CardAction, type InlineCard } from "./inlineTurn";
import { goToSettings } from "./useInlineAssistant";
import "./inline.css";

export interface WhatIsThisButtonProps {
  screen: string;
  item: PackSource;
  buildPack: (focused?: PackSource) => ContextPack;
  hasApiKey: boolean;
  /** Answers (or resolves to) true when a key turned up on a second look. */
  onNeedKey: () => boolean | void | Promise<boolean | void>;
  onAction: (action: CardAction, card: InlineCard) => void;
}

const nothing = async () => ({ ok: false, error: "no_tools" });

export function WhatIsThisButton({ screen, item, buildPack, hasApiKey, onNeedKey, onAction }: WhatIsThisButtonProps) {
  const [loading, setLoading] = useState(false);
  const [card, setCard] = useState<InlineCard | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const busy = useRef(false);
  // The question being asked; Close or leaving the screen ends its request.
  const asking = useRef<AbortController | null>(null);
  const stopAsking = () => {
    asking.current?.abort();
    asking.current = null;
  };
  useEffect(() => stopAsking, []);
  const close = () => {
    stopAsking();
    busy.current = false;
    setLoading(false);
    setOpen(false);
  };
  // The screen stays mounted when the user leaves it: a question still asked then ends as
  // Close ends it.
  const shown = useScreenShown();
  useLayoutEffect(() => {
    if (!shown && asking.current) close();
  }, [shown]);

  const ask = async (keyKnown: boolean) => {
    const turn = new AbortController();
    asking.current = turn;
    busy.current = true;
    setLoading(true);
    setError(null);
    try {
      const pack = buildPack(item);
      const result = await runInlineIntent(
        { intent: "what_is_this", pack, hasApiKey: keyKnown },
        { send: (user, system) => askOnce(user, system, turn.signal), executeTool: nothing },
      );
      if (turn.signal.aborted) return;
      if (result.kind === "need_key") {
        setOpen(false);
        await onNeedKey();
      } else if (result.kind === "error") {
        setCard(null);
        setError(result.error || "error");
      } else if (result.kind === "card") {
        setCard(result.card);
      }
    } catch (failure) {
      if (!turn.signal.aborted) setError(errorText(failure));
    } finally {
      if (asking.current === turn || asking.current === null) {
        busy.current = false;
        setLoading(false);
      }
      if (asking.current === turn) asking.current = null;
    }
  };

  const onClick = async (event: MouseEvent) => {
    event.stopPropagation();
    if (busy.current) return;
    let keyKnown = hasApiKey;
    if (!keyKnown) {
      // A key added in Settings since the screen opened works at once.
      keyKnown = (await onNeedKey()) === true;
      if (!keyKnown) return;
    }
    setOpen(true);
    if (card && !error) return;
    await ask(keyKnown);
  };

  const stop = (event: MouseEvent) => event.stopPropagation();

  return (
    <div className="what-is-this" onClick={stop}>
      <button type="button" className="what-is-this-link" disabled={loading} aria-busy={loading || undefined} onClick={onClick}>
        <HelpCircle size={13} aria-hidden /> {translate("assistant.whatIsThis")}
      </button>
      {open && (
        <InlineAiCard
          screen={screen}
          card={card}
          loading={loading}
          error={error}
          localMessage={null}
          onAction={onAction}
          onDismiss={close}
          onRetry={() => {
            setCard(null);
            void ask(true);
          }}
          onReviewKey={goToSettings}
        />
      )}
    </div>
  );
}
