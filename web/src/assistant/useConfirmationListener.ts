// The large-files screen's ear on the confirmation bus: a prepared move to the Trash
// marks the listed cache files it names and opens the screen's own dialog.
import { useEffect, useRef } from "react";
import { onConfirmationRequest } from "./confirmationBus";
import { filterUserFileSelection, keepListed } from "./pathGuard";

/** The paths a trash request may mark: caches only, and only those the screen lists. */
export function confirmablePaths(paths: readonly string[], listed: Iterable<string>): string[] {
  return keepListed(filterUserFileSelection("large", { paths }).paths, listed);
}

export function useTrashConfirmationListener(listedPaths: () => string[], onTrash: (paths: string[]) => void): void {
  const latest = useRef({ listedPaths, onTrash });
  latest.current = { listedPaths, onTrash };
  useEffect(
    () =>
      onConfirmationRequest((request) => {
        if (request.kind !== "trash_paths" || !request.paths?.length) return;
        const paths = confirmablePaths(request.paths, latest.current.listedPaths());
        if (paths.length > 0) latest.current.onTrash(paths);
      }),
    [],
  );
}
