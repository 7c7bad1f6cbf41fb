import { translate } from "../i18n";

/** "1 folder or file could not be read…" / "{count} folders or files…", in the interface's language. */
export function notReadText(count: number): string {
  return count === 1 ? translate("unread.one") : translate("unread.many", { count });
}

/**
 * A figure drawn from a list that may be short: "at least" it, else the figure itself;
 * `start` when the words begin a title or a sentence.
 */
export function atLeast(figure: string, partial: boolean, start = false): string {
  if (!partial) return figure;
  return translate(start ? "unread.atLeastStart" : "unread.atLeast", { value: figure });
}

/**
 * Says that a list may be short: what could not be read is named, on hover and in a list
 * that opens, so a shorter list is never taken for all there is.
 */
export function NotReadNote({ paths }: { paths: readonly string[] | undefined }) {
  if (!paths || paths.length === 0) return null;
  return (
    <div className="note warn" role="status" data-testid="not-read" title={paths.join("\n")}>
      {notReadText(paths.length)}
      <details>
        <summary>{translate("unread.which")}</summary>
        <ul className="small">
          {paths.map((path) => (
            <li key={path}>{path}</li>
          ))}
        </ul>
      </details>
    </div>
  );
}
