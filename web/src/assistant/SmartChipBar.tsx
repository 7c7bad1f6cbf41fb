// The row of quick prompts near the top of an assistant screen.
import { Sparkles } from "lucide-react";
import { Spinner } from "../components";
import { translate } from "../i18n";
import "./inline.css";
import { inlineChips, type AssistantScreenId } from "./inlineChips";
import type { InlineIntent } from "./prompts";

export interface SmartChipBarProps {
  screen: AssistantScreenId;
  hasApiKey: boolean;
  loadingIntent: InlineIntent | null;
  onChip: (intent: InlineIntent) => void;
  onNeedKey: (intent?: InlineIntent) => void;
  /** Chips with nothing to act on in what the screen lists now. */
  hidden?: readonly InlineIntent[];
}

export function SmartChipBar({ screen, hasApiKey, loadingIntent, onChip, onNeedKey, hidden = [] }: SmartChipBarProps) {
  return (
    <div className="smart-chip-bar" role="group" aria-label="AI">
      <Sparkles size={15} className="smart-chip-icon" aria-hidden />
      {inlineChips[screen].filter((chip) => !hidden.includes(chip.intent)).map((chip) => {
        const running = loadingIntent === chip.intent;
        const locked = chip.needsKey && !hasApiKey;
        return (
          <button
            key={chip.intent}
            type="button"
            className={running ? "chip btn loading" : "chip btn"}
            disabled={loadingIntent !== null && !running}
            aria-busy={running || undefined}
            title={locked ? translate("assistant.inline.needKey") : undefined}
            onClick={() => {
              if (running) return;
              if (locked) onNeedKey(chip.intent);
              else onChip(chip.intent);
            }}
          >
            {running && <Spinner />}
            {translate(`assistant.chips.${chip.label}`)}
          </button>
        );
      })}
    </div>
  );
}
