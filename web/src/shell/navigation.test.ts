import { describe, expect, it } from "vitest";
import { NAV_SECTIONS, SCREEN_IDS, screenForHash } from "./navigation";

describe("screenForHash", () => {
  it.each([
    ["", "dashboard"],
    ["#", "dashboard"],
    ["#dashboard", "dashboard"],
    ["#settings", "settings"],
    ["#assistant", "settings"],
    ["#doctor", "doctor"],
    ["#trash", "trash"],
    ["#status", "status"],
    ["#nope", "dashboard"],
    ["#Settings", "dashboard"],
    ["#settings/extra", "dashboard"],
    ["history", "history"],
  ])("%j shows %s", (hash, screen) => {
    expect(screenForHash(hash)).toBe(screen);
  });
});

describe("NAV_SECTIONS", () => {
  it("lists every screen but diagnostics once, in sidebar order", () => {
    const ids = NAV_SECTIONS.flatMap((s) => s.items.map((i) => i.id));
    expect(ids).toEqual([
      "dashboard",
      "clean",
      "dev",
      "disk",
      "large",
      "duplicates",
      "privacy",
      "trash",
      "uninstall",
      "startup",
      "history",
      "optimize",
      "status",
      "settings",
    ]);
    expect([...ids, "doctor"].sort()).toEqual([...SCREEN_IDS].sort());
    expect(NAV_SECTIONS.map((s) => s.titleKey)).toEqual([null, "nav.sectionCleanup", "nav.sectionApps", "nav.sectionSystem"]);
  });
});
