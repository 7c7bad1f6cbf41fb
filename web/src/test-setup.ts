import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { answerPendingNow } from "./api/sampleCalls";
import { jobManager } from "./lib/jobManager";

// A wait for the page ends when what it waits for shows; its limit only ends a check whose
// page never gets there, so a busy machine that draws slowly fails nothing.
configure({ asyncUtilTimeout: 60_000 });

// Taken before any test fakes the clock: the end of a test waits on the real one.
const realSetTimeout = globalThis.setTimeout;
const nextTask = () => new Promise<void>((resolve) => realSetTimeout(resolve, 0));

afterEach(async () => {
  cleanup();
  // What a test asked ends with it, never in the next test's screens and stores: sample
  // answers on their way are given now and what they set off runs to its end (an answer
  // may ask again, so until none is left; the bound only stops a chain of asks that never
  // ends from holding the suite). A job still running then waits on a mock
  // that never answers: it is forgotten, so the next test starts its own.
  for (let round = 0; round < 50; round += 1) {
    await nextTask();
    if (answerPendingNow() === 0) break;
  }
  await nextTask();
  jobManager.clear();
  // Tests in the node environment (the provider clients) have no web storage.
  if (typeof localStorage !== "undefined") localStorage.clear();
});
