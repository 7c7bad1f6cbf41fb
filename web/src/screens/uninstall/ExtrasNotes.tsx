// What the plan leaves alone: security software, a vendor's uninstaller, the user's data and
// system launch items; and a Dock that could not be read, so the tile may stay. Their paths are shown as text to copy: showing them in Finder is not
// possible here (the reveal command only shows what lies in the Trash).
import type { UninstallExtras } from "../../api/types";
import { formatBytes } from "../../lib";
import { reasonText } from "../../lib/failureReason";
import { translate } from "../../i18n";

function CopyablePath({ path }: { path: string }) {
  return <code className="copyable-path">{path}</code>;
}

export function UninstallExtrasNotes({ extras }: { extras: UninstallExtras | null | undefined }) {
  if (!extras) return null;
  const security = extras.security_software;
  return (
    <div className="extras-notes">
      {extras.dock_unreadable && (
        <div className="note warn" data-testid="dock-unreadable">
          {translate("uninstall.dockUnreadable", {
            reason: reasonText(extras.dock_unreadable.kind, extras.dock_unreadable.tool),
          })}
        </div>
      )}
      {(security || extras.vendor_uninstaller) && (
        <div className="note warn">
          <strong>{translate(security ? "uninstall.securityTitle" : "uninstall.vendorTitle")}</strong>
          <div>{translate(security ? "uninstall.securityHint" : "uninstall.vendorHint")}</div>
          {extras.vendor_uninstaller && <CopyablePath path={extras.vendor_uninstaller} />}
        </div>
      )}
      {extras.personal_data.length > 0 && (
        <div className="note warn">
          <strong>{translate("uninstall.personalTitle")}</strong>
          <ul className="extras-list">
            {extras.personal_data.map((item) => (
              <li key={item.path} data-testid={item.unread ? "personal-unread" : undefined}>
                <span>
                  {item.unread
                    ? translate(`uninstall.personalUnread.${item.kind}`, { reason: reasonText(item.unread.kind, item.unread.tool) })
                    : translate(`uninstall.personal.${item.kind}`, { size: formatBytes(item.size_bytes) })}
                </span>
                <CopyablePath path={item.path} />
              </li>
            ))}
          </ul>
          <div className="muted">{translate("uninstall.personalHint")}</div>
          {extras.personal_data.some((item) => item.unread) && (
            <div className="muted">{translate("uninstall.personalUnreadHint")}</div>
          )}
        </div>
      )}
      {extras.system_launch_items.length > 0 && (
        <div className="note info">
          <strong>{translate("uninstall.systemItemsTitle")}</strong>
          <ul className="extras-list">
            {extras.system_launch_items.map((path) => (
              <li key={path}>
                <CopyablePath path={path} />
              </li>
            ))}
          </ul>
          <div className="muted">{translate("uninstall.systemItemsHint")}</div>
        </div>
      )}
    </div>
  );
}
