// What a screen id shows until its screen is built.
import { translate } from "../i18n";
import type { ScreenId } from "./navigation";

export function ScreenPlaceholder({ id }: { id: ScreenId }) {
  return (
    <div className="page" data-testid={`placeholder-${id}`}>
      <header className="page-head">
        <div className="page-title">
          <h1>{translate(`nav.${id}`)}</h1>
        </div>
      </header>
      <div className="empty-state screen-placeholder">
        <span className="mono muted">{id}</span>
      </div>
    </div>
  );
}
