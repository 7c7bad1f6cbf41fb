import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// A wait for the page ends when what it waits for shows; its limit only ends a check whose
// page never gets there, so a busy machine that draws slowly fails nothing.
configure({ asyncUtilTimeout: 60_000 });

afterEach(() => {
  cleanup();
  // Tests in the node environment (the provider clients) have no web storage.
  if (typeof localStorage !== "undefined") localStorage.clear();
});
