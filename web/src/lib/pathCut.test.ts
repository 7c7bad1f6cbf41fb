import { describe, expect, it } from "vitest";
import { cutPath, splitPath } from "./pathCut";

const plist = "/Users/ana/Library/Preferences/com.example.LockedApp.plist";

describe("cutPath", () => {
  it.each([
    // [path, max, head, tail]
    ["a path that fits stays whole", plist, 80, "/Users/ana/Library/Preferences/", "com.example.LockedApp.plist"],
    ["the middle folders go first", plist, 50, "/Users/…/Preferences/", "com.example.LockedApp.plist"],
    ["then the last folders", plist, 36, "/Users/…/", "com.example.LockedApp.plist"],
    ["the first folder goes before the mark", plist, 32, "…/", "com.example.LockedApp.plist"],
    ["a name longer than the room stays whole", plist, 10, "…/", "com.example.LockedApp.plist"],
    ["a bundle name is never cut", "/Applications/Locked App.app", 16, "…/", "Locked App.app"],
    ["a home-relative path keeps its ~", "~/Library/Application Support/Figma/Local Storage/leveldb", 30, "~/…/Local Storage/", "leveldb"],
    ["several last folders are kept when they fit", "~/a/b/c/d/e/name.txt", 19, "~/…/c/d/e/", "name.txt"],
    ["a trailing slash belongs to the name", "/Users/ana/Library/Caches/com.figma.Desktop/", 34, "/Users/…/Caches/", "com.figma.Desktop/"],
    ["a bare name has no folders to cut", "name-without-folders.txt", 5, "", "name-without-folders.txt"],
  ])("%s", (_label, path, max, head, tail) => {
    const cut = cutPath(path, max);
    expect(cut).toEqual({ head, tail });
    expect(tail).toBe(splitPath(path).tail);
    // Over the room only when the name alone leaves no room for folders.
    if (head.length + tail.length > max) expect(["", "…/"]).toContain(head);
  });

  it("always keeps the whole name, whatever the room", () => {
    for (let max = 0; max <= plist.length + 2; max++) expect(cutPath(plist, max).tail).toBe("com.example.LockedApp.plist");
  });
});
