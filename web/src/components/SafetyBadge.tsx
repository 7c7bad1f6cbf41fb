import { translate } from "../i18n";
import { Badge, type BadgeTone } from "./Badge";

export type SafetyLevel = "safe" | "review" | "caution";

const TONES: Record<SafetyLevel, BadgeTone> = { safe: "ok", review: "review", caution: "danger" };

/** How safe removing something is: a coloured badge whose tooltip says why. */
export function SafetyBadge({ safety, title }: { safety: SafetyLevel; title?: string }) {
  return (
    <Badge tone={TONES[safety]} title={title ?? translate(`safety.hint.${safety}`)}>
      <span className={`safety-dot ${safety}`} aria-hidden="true" />
      {translate(`safety.${safety}`)}
    </Badge>
  );
}
