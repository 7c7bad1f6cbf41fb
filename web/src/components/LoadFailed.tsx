import { errorDetails, errorText } from "../api/errors";

/**
 * What a screen was waiting for and could not get, in the place of its waiting: the reading
 * named, why in the language shown, the system's own words on hover. The wait ends here, so
 * no spinner or placeholder stays under a failure.
 */
export function LoadFailed({ what, error }: { what: string; error: unknown }) {
  return (
    <div className="note error load-failed" role="alert" data-testid="load-failed" title={errorDetails(error)}>
      {`${what}: ${errorText(error)}`}
    </div>
  );
}
