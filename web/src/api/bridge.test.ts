import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// Pretend the page runs inside the desktop host.
vi.mock("./bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("./bridge")>()),
  isDesktopHost: true,
}));

const { api } = await import("./api");
const { decodeAnswer, decodeRejection } = await import("./bridge");

type Message = { cmd: string; args: Record<string, unknown> };
type Reply = (message: Message) => Promise<unknown>;
let posted: Message[] = [];

// Stands in for the host's side of the bridge: a resolved reply is the answer (200), a
// rejected one the rejection (400).
function host(reply: Reply) {
  posted = [];
  vi.stubGlobal("fetch", async (url: string, init?: RequestInit) => {
    const call = /^ipc:\/\/localhost\/call\/(.+)$/.exec(url);
    if (!call || init?.method !== "POST") return new Response('"invalid IPC message"', { status: 400 });
    const message = { cmd: decodeURIComponent(call[1]), args: JSON.parse(String(init.body)) };
    posted.push(message);
    try {
      return new Response(String(await reply(message)));
    } catch (reason) {
      return new Response(reason instanceof Error ? reason.message : String(reason), { status: 400 });
    }
  });
}

beforeEach(() => host(async () => "null"));
afterEach(() => {
  vi.unstubAllGlobals();
  delete window.__nimbraCalls;
});

describe("host bridge", () => {
  it("posts the command with its camelCase arguments and parses the JSON answer", async () => {
    host(async () => JSON.stringify({ trashed: ["/a"], errors: [], rejected: [] }));
    await expect(api.trashFiles(["/a"], true)).resolves.toEqual({ trashed: ["/a"], errors: [], rejected: [] });
    expect(posted).toEqual([{ cmd: "trash_files", args: { paths: ["/a"], dryRun: true } }]);
    expect(window.__nimbraCalls).toBeUndefined();
  });

  it("sends an empty object for commands without arguments and null answers stay null", async () => {
    await expect(api.setKeepInMenuBar(true)).resolves.toBeNull();
    await expect(api.getWhitelist()).resolves.toBeNull();
    expect(posted[1]).toEqual({ cmd: "get_whitelist", args: {} });
  });

  it("turns a rejection back into the engine record or the plain text", async () => {
    const record = { code: "outside_home", params: { path: "/etc" }, message: "/etc não está dentro da sua pasta de usuário" };
    host(async () => Promise.reject(new Error(JSON.stringify(record))));
    await expect(api.volumeSpace()).rejects.toEqual(record);
    host(async () => Promise.reject(new Error(JSON.stringify("no pending update"))));
    await expect(api.appUpdateInstall()).rejects.toBe("no pending update");
    host(async () => Promise.reject(new Error("Command nope not found")));
    await expect(api.openApp("/x")).rejects.toBe("Command nope not found");
  });

  it("escapes command names that are not plain words", async () => {
    const { invokeCommand } = await import("./bridge");
    await invokeCommand("plugin:window|set_theme", { theme: "dark" });
    expect(posted).toEqual([{ cmd: "plugin:window|set_theme", args: { theme: "dark" } }]);
  });

  it("rejects with a plain text when the host cannot be reached", async () => {
    vi.stubGlobal("fetch", async () => Promise.reject(new TypeError("Load failed")));
    await expect(api.volumeSpace()).rejects.toBe("IPC bridge unavailable");
  });

  it("asks the host for icons", async () => {
    host(async () => JSON.stringify("iVBORw0KGgo="));
    await expect(api.appIcon("/Applications/Figma.app", null)).resolves.toBe("iVBORw0KGgo=");
    expect(posted[0]).toEqual({ cmd: "app_icon", args: { path: "/Applications/Figma.app", bundleHint: null } });
  });

  it("delivers host events to subscribers until they unsubscribe", async () => {
    const seen: unknown[] = [];
    const stop = await api.onDiskMapProgress((p) => seen.push(p));
    const payload = { root: "/Users/u", scanned: 10, unreadable: 0, current: "/Users/u/a", elapsed_ms: 200 };
    window.__nimbraEvent?.("disk-map-progress", payload);
    window.__nimbraEvent?.("tray-smart-scan", null);
    stop();
    window.__nimbraEvent?.("disk-map-progress", payload);
    expect(seen).toEqual([payload]);
  });

  it("raises nimbra:trashed without recording a sample session", async () => {
    host(async ({ cmd }) => (cmd === "trash_history" ? JSON.stringify({ sessions: [] }) : JSON.stringify({ trashed: ["/a"], errors: [] })));
    const seen: string[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail.source);
    window.addEventListener("nimbra:trashed", listener);
    await api.trashOrphans(["/a"], false);
    window.removeEventListener("nimbra:trashed", listener);
    expect(seen).toEqual(["orphans"]);
    await expect(api.trashHistory()).resolves.toEqual({ sessions: [] });
  });
});

describe("decoding", () => {
  it.each([
    ['{"code":"io","message":"m"}', { code: "io", message: "m" }],
    ['"plain"', "plain"],
    ["not json at all", "not json at all"],
  ])("rejection %s", (message, value) => {
    expect(decodeRejection(new Error(message))).toEqual(value);
  });

  it("answers", () => {
    expect(decodeAnswer("[1,2]")).toEqual([1, 2]);
    expect(decodeAnswer(undefined)).toBeNull();
    expect(decodeAnswer({ already: "parsed" })).toEqual({ already: "parsed" });
  });
});
