// The frame of the interface: sidebar, content area and the screens, each mounted on
// its first visit and kept alive (hidden) afterwards.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState, type UIEvent } from "react";
import { assistantChatStore } from "../assistant/chatStore";
import { watchRestores } from "../lib/restoreWatch";
import { ScreenShownContext } from "../lib/screenShown";
import { useSettings } from "../settings/settings";
import { UpdateDialog } from "../update/UpdateDialog";
import { startWindowDrag } from "./dragWindow";
import { SCREEN_IDS, type ScreenId } from "./navigation";
import { SCREENS } from "./screens";
import { Sidebar } from "./Sidebar";
import { UndoToast } from "./UndoToast";
import { useRoute } from "./useRoute";
import { useShellStartup } from "./useShellStartup";
import "./shell.css";

// The assistant's conversation always knows which screen the user is on.
const followScreen = (id: string) => assistantChatStore.getState().setScreen(id);

export function AppShell() {
  const { settings } = useSettings();
  const { route, visited, go } = useRoute(followScreen);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  const [scrolled, setScrolled] = useState(false);
  const openHistory = useCallback(() => go("history"), [go]);

  // One content area scrolls for every screen, so a hidden screen's place is kept here and
  // given back when it shows again; a screen shown for the first time starts at the top.
  // The place is read while the screen being left is still drawn: once it is hidden, the
  // content shrinks to the next screen's height and has already lost it.
  const content = useRef<HTMLElement>(null);
  const places = useRef(new Map<ScreenId, number>());
  const drawn = useRef(route);
  if (drawn.current !== route) {
    if (content.current) places.current.set(drawn.current, content.current.scrollTop);
    drawn.current = route;
  }
  useLayoutEffect(() => {
    if (content.current) content.current.scrollTop = places.current.get(route) ?? 0;
  }, [route]);

  useShellStartup(settings, go);
  useEffect(() => watchRestores(), []);

  const onScroll = (event: UIEvent<HTMLElement>) => setScrolled(event.currentTarget.scrollTop > 4);

  return (
    <div className="shell">
      <Sidebar route={route} go={go} />
      <main ref={content} className={scrolled ? "content scrolled" : "content"} onScroll={onScroll}>
        <div className="drag-region content-drag" data-drag-region onMouseDown={startWindowDrag} />
        <UpdateDialog />
        {SCREEN_IDS.filter((id) => visited.has(id)).map((id) => {
          const Screen = SCREENS[id];
          const active = id === route;
          return (
            <div key={id} className="screen" data-screen={id} hidden={!active}>
              <ScreenShownContext.Provider value={active}>
                <Screen go={go} active={active} onLocaleChange={rerender} />
              </ScreenShownContext.Provider>
            </div>
          );
        })}
      </main>
      <UndoToast onOpenHistory={openHistory} />
    </div>
  );
}
