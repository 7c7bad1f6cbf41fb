import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, forgetHostHome, noteHostHome, type TargetScan } from "../api";
import { folderHint, lastPathComponent } from "./folderHints";
import {
  filterUserFileSelection,
  isRegenerableCachePath,
  isUnsafeToolPath,
  keepListed,
  regenerableCachePaths,
} from "./pathGuard";
import { registerAssistantToolSources, resetAssistantToolSources } from "./toolSources";

describe("tool path guard", () => {
  it.each([
    ["", true],
    ["   ", true],
    ["/", true],
    ["/etc", true],
    ["/etc/hosts", true],
    ["/System/Library", true],
    ["/Systemx", true],
    ["/usr/local/bin", true],
    ["/Volumes/External/file", true],
    ["/private/var/tmp", true],
    ["~/../etc", true],
    ["/Users/ana/../bob", true],
    ["~", false],
    ["  ~/Library/Caches/x  ", false],
    ["Downloads/x", false],
    ["/Users/ana/Downloads/a.zip", false],
    ["/Applications/Foo.app", false],
  ])("%j unsafe: %s", (path, unsafe) => {
    expect(isUnsafeToolPath(path)).toBe(unsafe);
  });
});

describe("regenerable caches", () => {
  beforeEach(() => registerAssistantToolSources({ homeFolder: () => "/Users/ana" }));
  afterEach(resetAssistantToolSources);

  it.each([
    ["~/Library/Caches/com.apple.Safari/Cache.db", true],
    ["/Users/ana/Library/Caches/pip/http/x", true],
    ["~/Library/Developer/Xcode/DerivedData/App-abc/Build", true],
    ["~/.npm/_cacache/index-v5/00", true],
    ["~//Library//Caches//x", true],
    ["/Users/ana/.cache/go-build/ab/cd", true],
    // outside the home folder
    ["/tmp/go-build/ab/cd", false],
    ["/Library/Caches/com.apple.x/y", false],
    ["/Users/bob/Library/Caches/x/y", false],
    ["/Users/anabel/Library/Caches/x/y", false],
    // the cache folder itself, user folders that mimic one, and no marker at all
    ["~/Library/Caches", false],
    ["~/Documents/Library/Caches/x", false],
    ["/Users/ana/Downloads/Library/Caches/x", false],
    ["~/Library/Mobile Documents/Library/Caches/x", false],
    ["~/Pictures/photo.jpg", false],
    // a cache marker deeper in the user's own tree or in a synced folder is no cache
    ["~/Library/CloudStorage/Dropbox/Library/Caches/contract.pdf", false],
    ["/Users/ana/Library/CloudStorage/Dropbox/Library/Caches/contract.pdf", false],
    ["~/Library/Mobile Documents/com~apple~CloudDocs/Library/Caches/x", false],
    ["~/Projects/app/Library/Caches/report.pdf", false],
    ["~/Library/Application Support/Foo/Library/Caches/x", false],
    ["~/work/go-build/design.sketch", false],
    ["~/Projects/.npm/_cacache/index-v5/00", false],
    ["~/Library/Caches/go-build/ab/cd", true],
    ["~/.npm/_cacache/", false],
    // only plain "~/" or absolute paths without "." or ".." parts count
    ["Library/Caches/x/y", false],
    ["~/Library/Caches/../../Documents/secret.txt", false],
    ["~/Library/Caches/./x", false],
    ["/Users/ana/Library/Caches/..", false],
    ["~ana/Library/Caches/x", false],
  ])("%j: %s", (path, cache) => {
    expect(isRegenerableCachePath(path)).toBe(cache);
  });

  it("lists only cache paths, in order", () => {
    const items = [{ path: "~/Documents/a" }, { path: "~/Library/Caches/b/c" }, { path: "~/.gradle/caches/d" }];
    expect(regenerableCachePaths(items)).toEqual(["~/Library/Caches/b/c", "~/.gradle/caches/d"]);
  });
});

describe("a home folder outside /Users", () => {
  const home = "/home/ana";
  afterEach(resetAssistantToolSources);

  it.each([
    // an unknown home folder: nothing is a cache, wherever it lies
    ["/home/ana/Documents/thesis/Library/Caches/chapter-drafts.zip", null, false],
    ["/home/ana/Library/Caches/com.apple.Safari/Cache.db", null, false],
    ["/Users/ana/Library/Caches/com.apple.Safari/Cache.db", null, false],
    ["~/Library/Caches/com.apple.Safari/Cache.db", null, false],
    ["/home/ana/Documents/thesis/Library/Caches/chapter-drafts.zip", home, false],
    ["/home/ana//Downloads/Library/Caches/x", home, false],
    ["/home/ana/Library/Mobile Documents/Library/Caches/x", home, false],
    ["/home/ana/Library/Caches/com.apple.Safari/Cache.db", home, true],
    ["/home/ana/.npm/_cacache/index-v5/00", home, true],
    ["~/Library/Caches/com.apple.Safari/Cache.db", home, true],
    ["~/Documents/thesis/Library/Caches/chapter-drafts.zip", home, false],
    // another user's folder that merely begins with the same letters
    ["/home/anabel/Documents/Library/Caches/x", home, false],
    ["/home/anabel/Library/Caches/x", home, false],
    ["/home/ana", home, false],
    ["/home/ana/Documents/Library/Caches/x", "/home/ana/", false],
    ["/home/ana/Library/CloudStorage/Dropbox/Library/Caches/contract.pdf", home, false],
    ["/home/ana/Projects/app/Library/Caches/report.pdf", home, false],
    ["/home/ana/work/go-build/design.sketch", home, false],
    ["/home/ana/Library/CloudStorage/Dropbox/Library/Caches/contract.pdf", "/home/ana/", false],
    ["/home/ana/Projects/app/Library/Caches/report.pdf", "/home/ana/", false],
    ["/home/ana/work/go-build/design.sketch", "/home/ana/", false],
    ["/home/ana/Library/Caches/x", "/home/ana/", true],
    ["/Users/ana/Documents/Library/Caches/x", home, false],
    ["/Users/ana/Library/Caches/x", home, false],
  ])("%j with home %j: %s", (path, given, cache) => {
    expect(isRegenerableCachePath(path, given)).toBe(cache);
  });

  const paths = ["/home/ana/Documents/thesis/Library/Caches/chapter-drafts.zip", "/home/ana/Library/Caches/a/b"];

  it("selects nothing before the host has named the home folder", () => {
    forgetHostHome();
    expect(filterUserFileSelection("large", { paths })).toEqual({ ids: [], paths: [], dropped: 2 });
    expect(regenerableCachePaths(paths.map((path) => ({ path })))).toEqual([]);
  });

  it("takes the home folder from the host's Trash history, before any scan", async () => {
    forgetHostHome();
    const spy = vi.spyOn(api, "trashHistory");
    noteHostHome("/home/ana/");
    try {
      expect(filterUserFileSelection("large", { paths })).toEqual({ ids: [], paths: ["/home/ana/Library/Caches/a/b"], dropped: 1 });
      expect(await api.homeFolder()).toBe("/home/ana");
      expect(spy).not.toHaveBeenCalled();
    } finally {
      forgetHostHome();
    }
  });

  it("takes the home folder from the host's scan of the clean targets", () => {
    registerAssistantToolSources({
      cleanItems: () => [
        { path: "docker://build-cache", rel_path: "docker/build-cache" },
        { path: "/home/ana/Library/Caches", rel_path: "Library/Caches" },
      ] as TargetScan[],
    });
    const paths = ["/home/ana/Documents/thesis/Library/Caches/chapter-drafts.zip", "/home/ana/Library/Caches/a/b"];
    expect(filterUserFileSelection("large", { paths })).toEqual({ ids: [], paths: ["/home/ana/Library/Caches/a/b"], dropped: 1 });
    expect(regenerableCachePaths(paths.map((path) => ({ path })))).toEqual(["/home/ana/Library/Caches/a/b"]);
  });
});

describe("user-file filter", () => {
  beforeEach(() => registerAssistantToolSources({ homeFolder: () => "/Users/ana" }));
  afterEach(resetAssistantToolSources);
  const selection = { ids: ["a", "b"], paths: ["~/Documents/x", "~/Library/Caches/y/z", "/Users/ana/Desktop/q"] };
  it.each([
    ["large", { ids: [], paths: ["~/Library/Caches/y/z"], dropped: 4 }],
    ["duplicates", { ids: [], paths: ["~/Library/Caches/y/z"], dropped: 4 }],
    ["disk", { ids: [], paths: ["~/Library/Caches/y/z"], dropped: 4 }],
    ["clean", { ...selection, dropped: 0 }],
    ["startup", { ...selection, dropped: 0 }],
  ])("on %s", (screen, expected) => {
    expect(filterUserFileSelection(screen, selection)).toEqual(expected);
  });

  it("keeps only what the screen lists, once, in the given order", () => {
    expect(keepListed(["c", "x", "a", "c"], ["a", "b", "c"])).toEqual(["c", "a"]);
  });
});

describe("folder hints", () => {
  it.each([
    ["~/Library/Caches/", "Caches", "caches", "usually_ok"],
    ["/Users/ana/Downloads", "Downloads", "downloads", "personal"],
    ["~/Library/Group Containers", "Group Containers", "groupContainers", "caution"],
    ["~/.Trash", ".Trash", "trash", "usually_ok"],
    ["~/caches", "caches", "generic", "unknown"],
    ["/", "", "generic", "unknown"],
    ["~", "~", "generic", "unknown"],
  ])("%j", (path, last, id, risk) => {
    expect(lastPathComponent(path)).toBe(last);
    expect(folderHint(path)).toEqual({ id, risk });
  });
});
