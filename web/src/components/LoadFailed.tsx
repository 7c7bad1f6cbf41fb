import type { ReactNode } from "react";
import { errorDetails, errorText } from "../api/errors";

/**
 * What a screen was waiting for and could not get, in the place of its waiting: the reading
 * named, why in the language shown, the system's own words on hover. The wait ends here, so
 * no spinner or placeholder stays under a failure. `children` follow: what it means for the
 * screen, a way to ask again.
 */
export function LoadFailed({ what, error, children }: { what: string; error: unknown; children?: ReactNode }) {
  return (
    <div className="note error load-failed" role="alert" data-testid="load-failed" title={errorDetails(error)}>
      {`${what}: ${errorText(error)}`}
      {children}
    </div>
  );
}
