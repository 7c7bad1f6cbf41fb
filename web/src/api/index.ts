// The call layer: the only door from the interface to the back end.
export { api } from "./api";
export type { Api } from "./api";
export { isDesktopHost, callBackend, runDestructive, SAMPLE_DELAY_MS } from "./call";
export type { TrashSource } from "./call";
export {
  engineErrorText,
  errorDetails,
  errorText,
  failedStep,
  failureOf,
  isEngineError,
  isFailedStep,
  osErrorKind,
  plainFailureWords,
  withRejectedErrors,
  withSkipReasons,
  withTimeout,
} from "./errors";
export type { FailedStep } from "./errors";
export { forgetHostHome, hostHomeFolder, noteHostHome } from "./home";
export { volumeSpaceStore, scheduleVolumeRefresh } from "./volume";
export type { VolumeSpaceState } from "./volume";
export { loadEventModule, loadNotificationModule, loadWindowModule } from "./bridge";
export * from "./types";
