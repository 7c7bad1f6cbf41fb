// The chip row with the bar card under it, as each assistant screen shows it.
import { InlineAiCard } from "./InlineAiCard";
import type { AssistantScreenId } from "./inlineChips";
import type { InlineIntent } from "./prompts";
import { SmartChipBar } from "./SmartChipBar";
import type { InlineAssistant } from "./useInlineAssistant";

export function AssistantBar({
  screen,
  assistant,
  hidden,
}: {
  screen: AssistantScreenId;
  assistant: InlineAssistant;
  hidden?: readonly InlineIntent[];
}) {
  const a = assistant;
  return (
    <div className="assistant-bar">
      <SmartChipBar
        screen={screen}
        hasApiKey={a.hasKey}
        loadingIntent={a.loadingIntent}
        onChip={a.onChip}
        onNeedKey={(intent) => void a.onNeedKey(intent)}
        hidden={hidden}
      />
      <InlineAiCard
        screen={screen}
        card={a.barCard}
        loading={a.loadingIntent !== null}
        error={a.barError}
        localMessage={a.barLocal}
        onAction={(action, card) => a.onCardAction(action, card)}
        onDismiss={a.dismiss}
        onRetry={a.retry}
        onReviewKey={a.reviewKey}
      />
    </div>
  );
}
