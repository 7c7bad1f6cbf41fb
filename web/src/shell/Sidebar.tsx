// The sidebar: drag strip, brand, the navigation sections and the foot.
import { isDesktopHost } from "../api";
import { translate } from "../i18n";
import { startWindowDrag } from "./dragWindow";
import { NAV_SECTIONS, type ScreenId } from "./navigation";

export function Sidebar({ route, go }: { route: ScreenId; go: (id: ScreenId) => void }) {
  return (
    <aside className="sidebar">
      <div className="drag-region" data-drag-region onMouseDown={startWindowDrag} />
      <div className="brand">
        <img src="/logo.svg" width={28} height={28} alt="" />
        <div className="brand-text">
          <strong>{translate("app.title")}</strong>
          <span className="brand-tag">Beta</span>
        </div>
      </div>
      <nav className="sidebar-nav" aria-label={translate("app.title")}>
        {NAV_SECTIONS.map((section, index) => (
          <div className="nav-section" key={section.titleKey ?? index}>
            {section.titleKey && <div className="nav-section-title">{translate(section.titleKey)}</div>}
            {section.items.map(({ id, labelKey, icon: Icon }) => {
              const active = id === route;
              return (
                <button
                  key={id}
                  type="button"
                  className={active ? "nav-item active" : "nav-item"}
                  aria-current={active ? "page" : undefined}
                  data-screen={id}
                  onClick={() => go(id)}
                >
                  <Icon size={16} strokeWidth={1.9} aria-hidden="true" />
                  <span>{translate(labelKey)}</span>
                </button>
              );
            })}
          </div>
        ))}
      </nav>
      <div className="sidebar-foot">
        {!isDesktopHost && <div className="note warn small browser-note">{translate("app.browserModeWarning")}</div>}
        <div className="muted small">{translate("app.license")}</div>
      </div>
    </aside>
  );
}
