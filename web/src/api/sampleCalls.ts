// The sample answers still on their way in a plain browser. Kept apart from the calls so a
// test can end them without loading the bridge.

const pending = new Map<ReturnType<typeof setTimeout>, () => void>();

/** Answers `answer` after `delayMs`, unless the answers on their way are given first. */
export function answerLater(answer: () => void, delayMs: number): void {
  const timer = setTimeout(() => {
    pending.delete(timer);
    answer();
  }, delayMs);
  pending.set(timer, answer);
}

/**
 * Gives every sample answer still on its way at once and returns how many it gave. Tests
 * end with this, so an answer asked in one test never lands in the next.
 */
export function answerPendingNow(): number {
  const answers = [...pending];
  pending.clear();
  for (const [timer, answer] of answers) {
    clearTimeout(timer);
    answer();
  }
  return answers.length;
}
