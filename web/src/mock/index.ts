// Sample answers of every command for browser mode.
import { resetMockState } from "./state";
import { resetMockTrash } from "./trash";

export { recordMockTrashSession } from "./trash";
export { HOME as MOCK_HOME } from "./state";

/** Back to the samples of a fresh page (tests). */
export function resetMock(): void {
  resetMockState();
  resetMockTrash();
}
