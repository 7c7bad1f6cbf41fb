import { AppWindow } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { api, isDesktopHost } from "../api";

// Kept for the page's life, failures and "no icon" answers included.
const iconCache = new Map<string, Promise<string | null>>();

export function iconCacheKey(path: string | null | undefined, bundleHint: string | null | undefined): string {
  return `${path ?? ""}|${bundleHint ?? ""}`;
}

export function loadAppIcon(path: string | null | undefined, bundleHint: string | null | undefined): Promise<string | null> {
  const key = iconCacheKey(path, bundleHint);
  let icon = iconCache.get(key);
  if (!icon) {
    icon = api.appIcon(path ?? null, bundleHint ?? null).catch(() => null);
    iconCache.set(key, icon);
  }
  return icon;
}

export interface AppIconProps {
  icon?: string | null;
  path?: string | null;
  bundleHint?: string | null;
  size?: number;
  fallback?: ReactNode;
}

export function AppIcon({ icon, path, bundleHint, size = 32, fallback }: AppIconProps) {
  const canFetch = !icon && isDesktopHost && !!(path || bundleHint);
  const [fetched, setFetched] = useState<string | null>(null);

  useEffect(() => {
    setFetched(null);
    if (!canFetch) return;
    let live = true;
    void loadAppIcon(path, bundleHint).then((value) => {
      if (live) setFetched(value);
    });
    return () => {
      live = false;
    };
  }, [canFetch, path, bundleHint]);

  const data = icon || fetched;
  if (data) {
    return (
      <img className="app-icon" src={`data:image/png;base64,${data}`} width={size} height={size} alt="" draggable={false} />
    );
  }
  if (fallback) return <>{fallback}</>;
  return (
    <span className="item-ico app-fallback" style={{ width: size, height: size }} aria-hidden="true">
      <AppWindow size={Math.round(size * 0.55)} />
    </span>
  );
}
