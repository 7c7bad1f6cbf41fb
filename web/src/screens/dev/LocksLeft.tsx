import { translate } from "../../i18n";

/**
 * The lock files a git run stopped at its time limit left behind. git refuses its next change
 * in that repository while they stand, and only the user can tell that no git still runs there,
 * so they are named for the user to remove.
 */
export function LocksLeft({ paths }: { paths: string[] | undefined }) {
  if (!paths || paths.length === 0) return null;
  return (
    <div className="note warn small" role="status" data-testid="locks-left">
      <span>{translate("devclean.locksLeft", { count: paths.length })}</span>
      <ul className="dev-errors">
        {paths.map((path) => (
          <li key={path} className="mono">
            {path}
          </li>
        ))}
      </ul>
    </div>
  );
}
