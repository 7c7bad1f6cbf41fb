// The plain-words panel of one item: what it is, what cleaning does, what stays, what
// may be lost and whether it comes back; clicks inside never reach the row beneath.
import { Check, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { translate } from "../i18n";
import type { Explanation } from "../knowledge";

export interface ExplanationPanelProps {
  explanation: Explanation;
  sensitive?: string[];
  footer?: ReactNode;
}

export function ExplanationPanel({ explanation, sensitive, footer }: ExplanationPanelProps) {
  return (
    <div className="explain-panel" data-testid="explain-panel" onClick={(event) => event.stopPropagation()}>
      <dl>
        <dt>{translate("explain.what")}</dt>
        <dd>{explanation.what}</dd>
        <dt>{translate("explain.effect")}</dt>
        <dd>{explanation.effect}</dd>
        <dt>{translate("explain.keeps")}</dt>
        <dd>
          {explanation.keeps.length === 0 ? (
            "—"
          ) : (
            <ul className="explain-list">
              {explanation.keeps.map((text) => (
                <li key={text}>
                  <Check size={12} aria-hidden className="explain-ok" /> {text}
                </li>
              ))}
            </ul>
          )}
        </dd>
        <dt>{translate("explain.loses")}</dt>
        <dd>
          {explanation.loses.length === 0 ? (
            translate("explain.nothing")
          ) : (
            <ul className="explain-list">
              {explanation.loses.map((text) => (
                <li key={text}>
                  <TriangleAlert size={12} aria-hidden className="explain-warn" /> {text}
                </li>
              ))}
            </ul>
          )}
        </dd>
        <dt>{translate("explain.returns")}</dt>
        <dd>{explanation.returns}</dd>
        {sensitive && sensitive.length > 0 && (
          <>
            <dt>{translate("explain.found")}</dt>
            <dd className="explain-found">{translate("explain.foundBody", { what: sensitive.join(", ") })}</dd>
          </>
        )}
      </dl>
      {footer && <div className="explain-footer">{footer}</div>}
    </div>
  );
}
