export { useStore } from "zustand";
export { useVolumeSpace } from "./useVolumeSpace";
export { useRelativeTime, relativeTimeText } from "./useRelativeTime";
export { useAnimatedNumber, prefersReducedMotion } from "./useAnimatedNumber";
export { useRestored } from "./useRestored";
export { useTrashReading } from "./useTrashReading";
export { useClearOfActionBar } from "./useClearOfActionBar";
