// The quick prompts each assistant screen offers, in order, and whether they need a key.
import type { InlineIntent } from "./prompts";

export type AssistantScreenId = "clean" | "disk" | "duplicates" | "large" | "startup" | "uninstall";

export interface InlineChip {
  intent: InlineIntent;
  /** Key under assistant.chips. */
  label: string;
  needsKey: boolean;
}

const chip = (intent: InlineIntent, label: string, needsKey = true): InlineChip => ({ intent, label, needsKey });
const fileChips = [chip("what_can_clean", "whatCanClean"), chip("select_safe", "selectSafe", false), chip("explain_selected", "explainSelected")];

export const inlineChips: Readonly<Record<AssistantScreenId, readonly InlineChip[]>> = {
  clean: [
    chip("what_can_clean", "whatCanClean"),
    chip("select_safe", "selectSafe"),
    chip("explain_selected", "explainSelected"),
    chip("docker_safe", "dockerSafe", false),
  ],
  disk: fileChips,
  large: fileChips,
  duplicates: fileChips,
  startup: [chip("what_can_clean", "whatCanDisable"), chip("select_safe", "selectSafe"), chip("explain_selected", "explainSelected")],
  uninstall: [chip("what_can_clean", "whatCanRemove"), chip("select_safe", "selectSafe"), chip("explain_selected", "explainSelected")],
};

export const dockerSafeTargetIds: readonly string[] = ["docker_build_cache", "docker_dangling_images"];

export function chipNeedsKey(screen: AssistantScreenId, intent: InlineIntent): boolean {
  return inlineChips[screen].find((c) => c.intent === intent)?.needsKey ?? true;
}
