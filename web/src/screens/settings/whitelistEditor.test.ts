import { describe, expect, it, vi } from "vitest";
import type { Whitelist } from "../../api";
import { createWhitelistEditor, type WhitelistBackend } from "./whitelistEditor";

const wl = (ids: string[] = [], paths: string[] = []): Whitelist => ({
  excluded_target_ids: ids,
  excluded_rel_paths: paths,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function backend(stored: Whitelist = wl()) {
  const writes: Whitelist[] = [];
  const api: WhitelistBackend = {
    getWhitelist: vi.fn(async () => structuredClone(stored)),
    setWhitelist: vi.fn(async (next: Whitelist) => {
      writes.push(structuredClone(next));
    }),
  };
  return { api, writes };
}

describe("whitelist editor", () => {
  it("adds trimmed entries once and removes every copy", async () => {
    const { api, writes } = backend(wl(["npm_cache"], ["Library/A", "Library/A"]));
    const editor = createWhitelistEditor(api);
    await editor.getState().load();
    const { add, remove } = editor.getState();

    expect(add("excluded_rel_paths", "  Documents/Keep  ")).toBe(true);
    expect(add("excluded_rel_paths", "Documents/Keep")).toBe(false);
    expect(add("excluded_target_ids", "   ")).toBe(false);
    remove("excluded_rel_paths", "Library/A");
    await flush();

    expect(editor.getState().wl).toEqual(wl(["npm_cache"], ["Documents/Keep"]));
    expect(writes.at(-1)).toEqual(wl(["npm_cache"], ["Documents/Keep"]));
  });

  it("never writes after a failed load: editing stays locked until a retry succeeds", async () => {
    const { api, writes } = backend(wl(["xcode_derived"], ["Projects"]));
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.mocked(api.getWhitelist).mockRejectedValueOnce({ code: "io", message: "falha" });
    const editor = createWhitelistEditor(api);

    await editor.getState().load();
    expect(editor.getState().loadError).toEqual({ code: "io", message: "falha" });
    expect(editor.getState().wl).toBeNull();
    expect(consoleError).toHaveBeenCalled();

    expect(editor.getState().add("excluded_rel_paths", "Music")).toBe(false);
    editor.getState().remove("excluded_target_ids", "xcode_derived");
    editor.getState().retrySave();
    await flush();
    expect(api.setWhitelist).not.toHaveBeenCalled();

    await editor.getState().load();
    expect(editor.getState().loadError).toBeNull();
    expect(editor.getState().add("excluded_rel_paths", "Music")).toBe(true);
    await flush();
    expect(writes).toEqual([wl(["xcode_derived"], ["Projects", "Music"])]);
  });

  it("sends saves one at a time so the newest list lands last", async () => {
    const { api } = backend();
    const editor = createWhitelistEditor(api);
    await editor.getState().load();
    const first = deferred<void>();
    const sent: Whitelist[] = [];
    vi.mocked(api.setWhitelist).mockImplementation((next) => {
      sent.push(structuredClone(next));
      return sent.length === 1 ? first.promise : Promise.resolve();
    });

    editor.getState().add("excluded_rel_paths", "A");
    editor.getState().add("excluded_rel_paths", "B");
    editor.getState().add("excluded_rel_paths", "C");
    await flush();
    // Only the first save is out while it is pending.
    expect(sent).toEqual([wl([], ["A"])]);
    expect(editor.getState().saving).toBe(true);

    first.resolve();
    await flush();
    // The edits made meanwhile go out as one newest record.
    expect(sent).toEqual([wl([], ["A"]), wl([], ["A", "B", "C"])]);
    expect(editor.getState().saving).toBe(false);
    expect(editor.getState().saveError).toBeNull();
  });

  it("shows a failed save, keeps the edited list and clears the error once a save succeeds", async () => {
    const { api, writes } = backend();
    const editor = createWhitelistEditor(api);
    await editor.getState().load();
    vi.mocked(api.setWhitelist).mockRejectedValueOnce("disk full");

    editor.getState().add("excluded_target_ids", "npm_cache");
    await flush();
    expect(editor.getState().saveError).toBe("disk full");
    expect(editor.getState().wl).toEqual(wl(["npm_cache"]));

    editor.getState().retrySave();
    await flush();
    expect(editor.getState().saveError).toBeNull();
    expect(writes).toEqual([wl(["npm_cache"])]);
  });

  it("keeps the error of an older failed save only until a newer one succeeds", async () => {
    const { api } = backend();
    const editor = createWhitelistEditor(api);
    await editor.getState().load();
    const first = deferred<void>();
    vi.mocked(api.setWhitelist).mockImplementationOnce(() => first.promise);

    editor.getState().add("excluded_rel_paths", "A");
    editor.getState().add("excluded_rel_paths", "B");
    first.reject("busy");
    await flush();
    expect(editor.getState().saveError).toBeNull();
    expect(vi.mocked(api.setWhitelist).mock.calls.at(-1)?.[0]).toEqual(wl([], ["A", "B"]));
  });
});
