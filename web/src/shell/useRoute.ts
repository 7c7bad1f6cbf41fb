// The shown screen and the screens mounted so far, kept in step with the address hash.
import { useCallback, useEffect, useRef, useState } from "react";
import { screenFromHash, type ScreenId } from "./navigation";

export interface RouteState {
  route: ScreenId;
  visited: ReadonlySet<ScreenId>;
  go: (id: ScreenId) => void;
}

export function useRoute(onRouteChange?: (id: ScreenId) => void): RouteState {
  const [route, setRoute] = useState<ScreenId>(screenFromHash);
  const [visited, setVisited] = useState<ReadonlySet<ScreenId>>(() => new Set([route]));
  const go = useCallback((id: ScreenId) => setRoute(id), []);

  // Mounted in the same render that shows it, so no frame goes by without a screen.
  if (!visited.has(route)) setVisited(new Set(visited).add(route));

  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      // The address can change between the first render and this effect (a link opened
      // while the page starts): the address wins over the screen read at first render.
      const id = screenFromHash();
      if (id !== route) {
        setRoute(id);
        return;
      }
    }
    // Writing the hash adds a history entry, so going back returns to the last screen.
    if (window.location.hash.slice(1) !== route) window.location.hash = route;
    onRouteChange?.(route);
  }, [route, onRouteChange]);

  useEffect(() => {
    const onHashChange = () => {
      const id = screenFromHash();
      // An unknown name (or "assistant") is rewritten even when the screen stays the same.
      if (window.location.hash.slice(1) !== id) window.location.hash = id;
      setRoute(id);
    };
    window.addEventListener("hashchange", onHashChange);
    return () => window.removeEventListener("hashchange", onHashChange);
  }, []);

  return { route, visited, go };
}
