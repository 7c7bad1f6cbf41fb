import { Check, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { translate } from "../i18n";

export interface Explanation {
  what: string;
  effect: string;
  keeps: string[];
  loses: string[];
  returns: string;
}

/** What an item is and what removing it changes; clicks inside never reach the row. */
export function ExplainPanel({ ex, sensitive, footer }: { ex: Explanation; sensitive?: string[]; footer?: ReactNode }) {
  return (
    <div className="explain" onClick={(e) => e.stopPropagation()}>
      <dl>
        <dt>{translate("explain.what")}</dt>
        <dd>{ex.what}</dd>
        <dt>{translate("explain.effect")}</dt>
        <dd>{ex.effect}</dd>
        <dt>{translate("explain.keeps")}</dt>
        <dd>
          {ex.keeps.length ? (
            <ul className="explain-list">
              {ex.keeps.map((k) => (
                <li key={k}>
                  <Check size={12} aria-hidden /> {k}
                </li>
              ))}
            </ul>
          ) : (
            "—"
          )}
        </dd>
        <dt>{translate("explain.loses")}</dt>
        <dd>
          {ex.loses.length ? (
            <ul className="explain-list">
              {ex.loses.map((l) => (
                <li key={l}>
                  <TriangleAlert size={12} aria-hidden /> {l}
                </li>
              ))}
            </ul>
          ) : (
            translate("explain.nothing")
          )}
        </dd>
        <dt>{translate("explain.returns")}</dt>
        <dd>{ex.returns}</dd>
        {sensitive && sensitive.length > 0 && (
          <>
            <dt>{translate("explain.found")}</dt>
            <dd>{translate("explain.foundBody", { what: sensitive.join(", ") })}</dd>
          </>
        )}
      </dl>
      {footer}
    </div>
  );
}
