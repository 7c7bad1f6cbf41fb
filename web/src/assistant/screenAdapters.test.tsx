import { render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DuplicateGroup, StartupItem } from "../api";
import { publishConfirmationRequest } from "./confirmationBus";
import {
  cleanSelectionFor,
  diskPackItems,
  diskPendingFor,
  isAutoSelectableCleanRow,
  duplicateMarksFor,
  largeMarksFor,
  orphanGroupItem,
  startupProposalFor,
  startupSelectionFor,
  uninstallAppFor,
  uninstallCanConfirm,
} from "./screenAdapters";
import { registerAssistantToolSources, resetAssistantToolSources } from "./toolSources";
import { confirmablePaths, useTrashConfirmationListener } from "./useConfirmationListener";

const rows = [
  { id: "safe", path: "/a", size_bytes: 1, safety: "safe", exists: true },
  { id: "review", path: "/b", size_bytes: 1, safety: "review", exists: true },
  { id: "gone", path: "/c", size_bytes: 0, safety: "safe", exists: false },
  { id: "running", path: "/d", size_bytes: 1, safety: "safe", exists: true },
];
const auto = (row: { id: string; safety: string }) => row.safety === "safe" && row.id !== "running";

describe("clean screen selection", () => {
  it.each([
    ["nothing named keeps the selection", { ids: [], paths: [] }, null],
    ["only auto-selectable existing rows", { ids: ["safe", "review", "gone", "running", "unknown"], paths: [] }, ["safe"]],
    ["ids win over paths", { ids: ["review"], paths: ["/a"] }, []],
    ["paths when no ids", { ids: [], paths: ["/a", "/b"] }, ["safe"]],
    ["a named but refused row clears the selection", { ids: ["review"], paths: [] }, []],
  ])("%s", (_name, selection, expected) => {
    const picked = cleanSelectionFor(rows, selection, auto);
    expect(picked === null ? null : picked.map((row) => row.id)).toEqual(expected);
  });
});

describe("duplicates marks", () => {
  const groups: DuplicateGroup[] = [
    { hash: "h1", size_bytes: 10, paths: ["/x/1", "/y/1"] },
    { hash: "h2", size_bytes: 20, paths: ["/x/2", "/y/2", "/z/2"] },
    { hash: "h3", size_bytes: 30, paths: ["/x/3", "/y/3", "/x/3"] },
  ];
  it.each([
    ["a whole group keeps its first copy", ["/x/1", "/y/1"], ["/y/1"]],
    ["part of a group is marked as named", ["/y/2", "/x/2"], ["/x/2", "/y/2"]],
    ["unlisted paths are ignored", ["/elsewhere", "/z/2"], ["/z/2"]],
    ["nothing named", [], []],
    ["a copy listed twice counts once", ["/x/3", "/y/3"], ["/y/3"]],
  ])("%s", (_name, paths, expected) => {
    expect(duplicateMarksFor(groups, paths)).toEqual(expected);
  });
});

describe("large files and disk keep only what they list", () => {
  const files = [
    { path: "/u/a", size_bytes: 5, modified_secs: 1 },
    { path: "/u/b", size_bytes: 9, modified_secs: 2 },
  ];
  it("large files", () => {
    expect(largeMarksFor(files, ["/u/b", "/etc/passwd", "/u/b"])).toEqual(["/u/b"]);
  });
  it("disk map", () => {
    const folder = {
      name: "u",
      path: "/u",
      size_bytes: 30,
      children: [
        { name: "small", path: "/u/small", size_bytes: 1 },
        { name: "empty", path: "/u/empty", size_bytes: 0 },
        { name: "rest", path: "__outros__", size_bytes: 50 },
        ...Array.from({ length: 16 }, (_, i) => ({ name: `f${i}`, path: `/u/f${i}`, size_bytes: 100 + i })),
      ],
    };
    const items = diskPackItems(folder);
    expect(items).toHaveLength(15);
    expect(items[0]).toEqual({ path: "/u/f15", size_bytes: 115, label: "f15" });
    expect(items.some((i) => i.path === "__outros__" || i.path === "/u/empty")).toBe(false);
    const listed = folder.children.map((c) => c.path);
    expect(diskPendingFor({ ids: [], paths: ["/nowhere", "/u/small"] }, listed)).toBe("/u/small");
    expect(diskPendingFor({ ids: [], paths: ["/nowhere"] }, listed)).toBeNull();
  });
});

describe("startup", () => {
  const item = (id: string, over: Partial<StartupItem> = {}): StartupItem => ({
    id,
    label: id,
    kind: "launch_agent",
    path: `/L/${id}.plist`,
    enabled: true,
    managed_by_system: false,
    ...over,
  });
  const items = [item("off", { enabled: false }), item("login", { kind: "login_item" }), item("system", { managed_by_system: true }), item("on")];

  it.each([
    ["a selected agent that is on", ["on"], "on"],
    ["the first eligible of several", ["off", "login", "on"], "on"],
    ["an agent already off", ["off"], null],
    ["a login item", ["login"], null],
    ["a system-managed agent", ["system"], null],
    ["an id not listed", ["ghost"], null],
    ["nothing selected, whatever is listed", [], null],
  ])("%s", (_name, selected, expected) => {
    expect(startupProposalFor(items, selected)?.id ?? null).toBe(expected);
  });

  it("selects listed ids, or the items of the named paths", () => {
    expect(startupSelectionFor(items, { ids: ["ghost", "on"], paths: ["/L/off.plist"] })).toEqual(["on"]);
    expect(startupSelectionFor(items, { ids: [], paths: ["/L/off.plist", "/nope"] })).toEqual(["off"]);
  });
});

describe("uninstall", () => {
  it.each([
    ["loaded plan, idle, applications tab", { tab: "apps", chosenPath: "/A.app", planPath: "/A.app", busy: false }, true],
    ["plan still loading", { tab: "apps", chosenPath: "/A.app", planPath: null, busy: false }, false],
    ["plan of another app", { tab: "apps", chosenPath: "/A.app", planPath: "/B.app", busy: false }, false],
    ["busy", { tab: "apps", chosenPath: "/A.app", planPath: "/A.app", busy: true }, false],
    ["leftovers tab", { tab: "leftovers", chosenPath: "/A.app", planPath: "/A.app", busy: false }, false],
    ["nothing chosen", { tab: "apps", chosenPath: null, planPath: null, busy: false }, false],
  ])("%s", (_name, state, expected) => {
    expect(uninstallCanConfirm(state)).toBe(expected);
  });

  it("names a listed application by path or id", () => {
    const apps = [{ path: "/Applications/A.app" }, { path: "/Applications/B.app" }];
    expect(uninstallAppFor(apps, { ids: [], paths: ["/Applications/B.app"] })).toBe(apps[1]);
    expect(uninstallAppFor(apps, { ids: ["/Applications/A.app"], paths: [] })).toBe(apps[0]);
    expect(uninstallAppFor(apps, { ids: [], paths: ["/Applications/C.app"] })).toBeNull();
  });

  it("describes a leftovers group", () => {
    const group = { bundle_id: "com.x", items: [], total_bytes: 7, last_modified_secs: 3, recently_used: false, may_contain_user_data: false };
    expect(orphanGroupItem(group)).toEqual({ id: "com.x", path: "com.x", size_bytes: 7, modified_secs: 3 });
  });
});

describe("trash confirmations on the large-files screen", () => {
  function Listener({ listed, onTrash }: { listed: string[]; onTrash: (paths: string[]) => void }) {
    useTrashConfirmationListener(() => listed, onTrash);
    return null;
  }
  const request = (paths: string[], kind: "trash_paths" | "clean_selected" = "trash_paths") =>
    publishConfirmationRequest({ kind, dryRunForced: true, paths, summary: "s" });

  afterEach(resetAssistantToolSources);

  it("marks only listed cache files and ignores everything else", () => {
    registerAssistantToolSources({ homeFolder: () => "/Users/ana" });
    const listed = ["~/Library/Caches/a/b", "~/Downloads/x.zip", "~/Library/Caches/c/d"];
    const onTrash = vi.fn();
    const view = render(<Listener listed={listed} onTrash={onTrash} />);
    request(["~/Downloads/x.zip"]);
    request(["~/Library/Caches/not/listed"]);
    request(["~/Library/Caches/a/b"], "clean_selected");
    request([]);
    expect(onTrash).not.toHaveBeenCalled();
    request(["~/Library/Caches/c/d", "~/Downloads/x.zip", "~/Library/Caches/not/listed"]);
    expect(onTrash).toHaveBeenCalledWith(["~/Library/Caches/c/d"]);
    view.unmount();
    request(["~/Library/Caches/a/b"]);
    expect(onTrash).toHaveBeenCalledTimes(1);
    expect(confirmablePaths(["~/Library/Caches/../x"], ["~/Library/Caches/../x"])).toEqual([]);
  });

  it("marks nothing while the home folder is not known", () => {
    registerAssistantToolSources({ homeFolder: () => null });
    expect(confirmablePaths(["/home/ana/Library/Caches/a/b"], ["/home/ana/Library/Caches/a/b"])).toEqual([]);
  });
});

describe("what the clean screen selects on its own", () => {
  it.each([
    [{ safety: "safe" }, true],
    [{ safety: "safe", sensitive: [], running: null }, true],
    [{ safety: "review" }, false],
    [{ safety: "caution" }, false],
    [{ safety: "safe", sensitive: ["cookies"] }, false],
    [{ safety: "safe", running: "Slack" }, false],
    // Not wholly read: what lies there is not known.
    [{ safety: "safe", unread: true }, false],
  ])("%j → %s", (row, expected) => {
    expect(isAutoSelectableCleanRow(row)).toBe(expected);
  });
});
