import { errorText } from "../api/errors";
import { translate } from "../i18n";
import { LoadFailed } from "./LoadFailed";

/**
 * A scan that went on without the user's "Never clean" list: it may list what the list
 * protects. The screen says so, with what that means there, and can read the list again.
 */
export function WhitelistNotRead({ error, hint, onRetry, busy = false }: { error: unknown; hint: string; onRetry?: () => void; busy?: boolean }) {
  if (error === null || error === undefined) return null;
  // The failure's words end the first sentence, the hint starts the next.
  const stop = /[.!?…]$/.test(errorText(error).trim()) ? " " : ". ";
  return (
    <div data-testid="whitelist-unread">
      <LoadFailed what={translate("common.whitelistNotRead")} error={error}>
        {`${stop}${hint}`}
        {onRetry && (
          <>
            {" "}
            <button type="button" className="link-btn" disabled={busy} onClick={onRetry}>
              {translate("common.retry")}
            </button>
          </>
        )}
      </LoadFailed>
    </div>
  );
}
