// Whether the screen a component sits in is the one shown. The shell keeps every visited
// screen mounted and only hides the others, so leaving a screen unmounts nothing: work
// that must end when the user leaves (an assistant turn) reads this instead. Outside the
// shell (a screen drawn on its own) the screen counts as shown.
import { createContext, useContext } from "react";

export const ScreenShownContext = createContext(true);

export function useScreenShown(): boolean {
  return useContext(ScreenShownContext);
}
