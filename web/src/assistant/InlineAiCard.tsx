// The assistant's answer on a screen: thinking, an error with Retry (and Review key for
// key errors), a short local message, or a card with its actions.
import { RotateCcw, Sparkles, X } from "lucide-react";
import { Spinner } from "../components";
import { translate } from "../i18n";
import "./inline.css";
import { classifyAssistantError } from "./errors";
import type { CardAction, InlineCard } from "./inlineTurn";
import { withoutBidiControls } from "./visibleText";

export interface InlineAiCardProps {
  screen: string;
  card: InlineCard | null;
  loading: boolean;
  error: string | null;
  localMessage: string | null;
  onAction: (action: CardAction, card: InlineCard) => void;
  onDismiss?: () => void;
  onRetry?: () => void;
  onReviewKey?: () => void;
}

function actionLabel(screen: string, action: CardAction): string {
  if (action === "select_paths") return translate("assistant.inline.select");
  if (action === "explain") return translate("assistant.inline.explainMore");
  if (screen === "startup") return translate("assistant.inline.proposeDisable");
  if (screen === "uninstall") return translate("assistant.inline.proposeUninstall");
  return translate("assistant.inline.moveToTrash");
}

/** Most characters of a card's text shown; a real card is a few sentences. */
export const MAX_SHOWN_CHARS = 4000;

function shown(text: string): string {
  const inert = withoutBidiControls(text);
  return inert.length > MAX_SHOWN_CHARS ? `${inert.slice(0, MAX_SHOWN_CHARS)}…` : inert;
}

const actionClass: Record<CardAction, string> = {
  select_paths: "btn small primary",
  explain: "btn small",
  propose_trash: "btn small danger",
};

export function InlineAiCard(props: InlineAiCardProps) {
  const { screen, card, loading, error, localMessage, onAction, onDismiss, onRetry, onReviewKey } = props;
  if (!loading && !error && !localMessage && !card) return null;
  const title = translate("assistant.inline.title");

  let body;
  if (loading) {
    body = (
      <p className="inline-ai-thinking">
        <Spinner /> {translate("assistant.inline.thinking")}
      </p>
    );
  } else if (error) {
    const code = classifyAssistantError(error);
    body = (
      <>
        <p className="inline-ai-error" role="alert">
          {translate(`assistant.errors.${code}`)}
        </p>
        <div className="inline-ai-actions">
          {onRetry && (
            <button type="button" className="btn small" onClick={onRetry}>
              <RotateCcw size={13} aria-hidden /> {translate("assistant.inline.retry")}
            </button>
          )}
          {onReviewKey && (code === "NO_API_KEY" || code === "UNAUTHORIZED") && (
            <button type="button" className="btn small" onClick={onReviewKey}>
              {translate("assistant.inline.reviewKey")}
            </button>
          )}
        </div>
      </>
    );
  } else if (localMessage) {
    body = <p className="inline-ai-local">{localMessage}</p>;
  } else if (card && shown(card.summary).trim() === "") {
    // A card with nothing to say offers nothing to do either.
    body = (
      <p className="inline-ai-error" role="alert">
        {translate("assistant.errors.PROVIDER_ERROR")}
      </p>
    );
  } else if (card) {
    body = (
      <>
        <p className="inline-ai-summary">{shown(card.summary)}</p>
        {card.risk && (
          <p className="inline-ai-line">
            <strong>{translate("assistant.inline.risk")}:</strong> {shown(card.risk)}
          </p>
        )}
        {card.suggestion && (
          <p className="inline-ai-line">
            <strong>{translate("assistant.inline.suggestion")}:</strong> {shown(card.suggestion)}
          </p>
        )}
        {card.notice && <p className="inline-ai-notice">{card.notice}</p>}
        {card.actions.length > 0 && (
          <div className="inline-ai-actions">
            {card.actions.map((action) => (
              <button key={action} type="button" className={actionClass[action]} onClick={() => onAction(action, card)}>
                {actionLabel(screen, action)}
              </button>
            ))}
          </div>
        )}
      </>
    );
  }

  return (
    <section className="inline-ai-card" aria-label={title} aria-busy={loading || undefined}>
      <header className="inline-ai-head">
        <Sparkles size={15} aria-hidden />
        <span className="inline-ai-title">{title}</span>
        {onDismiss && (
          <button type="button" className="inline-ai-close" aria-label={translate("common.close")} onClick={onDismiss}>
            <X size={14} aria-hidden />
          </button>
        )}
      </header>
      <div className="inline-ai-body">{body}</div>
    </section>
  );
}
