import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetMock } from "../mock";
import { api } from "./api";
import { SAMPLE_DELAY_MS, callBackend, runDestructive } from "./call";
import { answerPendingNow } from "./sampleCalls";
import { errorText } from "./errors";
import { volumeSpaceStore } from "./volume";

function trashedEvents() {
  const seen: string[] = [];
  const listener = (e: Event) => seen.push((e as CustomEvent<{ source: string }>).detail.source);
  window.addEventListener("nimbra:trashed", listener);
  return { seen, stop: () => window.removeEventListener("nimbra:trashed", listener) };
}

beforeEach(() => {
  vi.useFakeTimers();
  resetMock();
  delete window.__nimbraCalls;
  volumeSpaceStore.setState({ data: null, lastUpdated: null, error: null });
});
afterEach(() => vi.useRealTimers());

describe("callBackend in browser mode", () => {
  it("counts the call, waits 350 ms and answers the sample", async () => {
    let answered = false;
    const call = callBackend("scan_caches", undefined, () => "sample").then((v) => {
      answered = true;
      return v;
    });
    expect(window.__nimbraCalls).toEqual({ scan_caches: 1 });
    await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS - 1);
    expect(answered).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(call).resolves.toBe("sample");
  });

  it("rejects when the sample throws, and still counts the call", async () => {
    const call = api.restoreTrashSession("nope");
    const check = expect(call).rejects.toThrow("session not found");
    await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS);
    await check;
    expect(window.__nimbraCalls?.restore_trash_session).toBe(1);
  });

  it("sample answers on their way are given at once when asked, each once", async () => {
    const first = callBackend("scan_caches", undefined, () => "first");
    const second = callBackend("list_apps", undefined, () => "second");
    expect(answerPendingNow()).toBe(2);
    await expect(first).resolves.toBe("first");
    await expect(second).resolves.toBe("second");
    expect(answerPendingNow()).toBe(0);
    await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS);
  });

  it("answers appIcon with null at once and does not count it", async () => {
    await expect(api.appIcon("/Applications/Figma.app", "com.figma.Desktop")).resolves.toBeNull();
    expect(window.__nimbraCalls?.app_icon).toBeUndefined();
  });
});

describe("runDestructive", () => {
  it("does nothing more on a dry run", async () => {
    const events = trashedEvents();
    const refresh = vi.spyOn(volumeSpaceStore.getState(), "refresh");
    await runDestructive(true, async () => ({ trashed: ["/a"] }), "files");
    await vi.advanceTimersByTimeAsync(6000);
    expect(events.seen).toEqual([]);
    expect(refresh).not.toHaveBeenCalled();
    events.stop();
  });

  it("refreshes the volume and raises nimbra:trashed after a real run with a source", async () => {
    const events = trashedEvents();
    const before = (await (async () => {
      const p = api.trashHistory();
      await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS);
      return p;
    })()).sessions.length;
    const result = await runDestructive(false, async () => ({ trashed: ["/Users/voce/a.zip"], errors: [] }), "files");
    expect(result.trashed).toEqual(["/Users/voce/a.zip"]);
    expect(events.seen).toEqual(["files"]);
    const history = api.trashHistory();
    await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS);
    const sessions = (await history).sessions;
    expect(sessions.length).toBe(before + 1);
    expect(sessions[0]).toMatchObject({ source: "files", entries: [{ original: "/Users/voce/a.zip", trashed: "/Users/voce/.Trash/a.zip", restored: false }] });
    await vi.advanceTimersByTimeAsync(6000);
    expect(window.__nimbraCalls?.volume_space).toBe(3);
    events.stop();
  });

  it("lets a failure through with no refresh and no event", async () => {
    const events = trashedEvents();
    await expect(runDestructive(false, async () => Promise.reject(new Error("x")), "clean")).rejects.toThrow("x");
    await vi.advanceTimersByTimeAsync(6000);
    expect(events.seen).toEqual([]);
    expect(window.__nimbraCalls?.volume_space).toBeUndefined();
    events.stop();
  });

  it.each([
    ["run_devtool", () => api.runDevtool("brew_cleanup", false)],
    ["empty_trash_bin", () => api.emptyTrashBin(null, false)],
    ["prune_worktrees", () => api.pruneWorktrees([], false)],
    ["clean_delete_permanently", () => api.cleanDeletePermanently([], ["/x"], { excluded_target_ids: [], excluded_rel_paths: [] })],
  ])("a real %s refreshes the figures but raises no event", async (_name, start) => {
    const events = trashedEvents();
    const call = start();
    await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS);
    await call;
    await vi.advanceTimersByTimeAsync(6000);
    expect(events.seen).toEqual([]);
    expect(window.__nimbraCalls?.volume_space).toBe(3);
    events.stop();
  });
});

describe("volume refresh", () => {
  it("three quick real runs schedule nine refreshes but never two requests at once", async () => {
    let inFlight = 0;
    let most = 0;
    const spy = vi.spyOn(api, "volumeSpace").mockImplementation(async () => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((r) => setTimeout(r, 2000));
      inFlight -= 1;
      return null;
    });
    for (let i = 0; i < 3; i++) await runDestructive(false, async () => ({}));
    expect(vi.getTimerCount()).toBe(9);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(most).toBe(1);
    expect(spy.mock.calls.length).toBeLessThanOrEqual(3);
  });

  it("keeps the last figures and records the failure; an answer of no figures is a failure too", async () => {
    const figures = { mount_point: "/", total_bytes: 10, available_bytes: 5, free_bytes: 4, purgeable_bytes: 1 };
    const spy = vi.spyOn(api, "volumeSpace").mockResolvedValueOnce(figures);
    await volumeSpaceStore.getState().refresh();
    expect(volumeSpaceStore.getState()).toMatchObject({ data: figures, error: null });
    spy.mockRejectedValueOnce("boom");
    await expect(volumeSpaceStore.getState().refresh()).resolves.toEqual(figures);
    expect(volumeSpaceStore.getState()).toMatchObject({ data: figures, error: "boom" });
    spy.mockResolvedValueOnce(figures);
    await volumeSpaceStore.getState().refresh();
    expect(volumeSpaceStore.getState()).toMatchObject({ data: figures, error: null });
    // No figures: the system could not read them, which is said, not the earlier figures confirmed.
    spy.mockResolvedValueOnce(null);
    await expect(volumeSpaceStore.getState().refresh()).resolves.toEqual(figures);
    expect(volumeSpaceStore.getState().data).toEqual(figures);
    expect(errorText(volumeSpaceStore.getState().error)).toBe("O macOS não deu os números do disco de inicialização");
  });

  it("refreshes after a restore whether it succeeded or not", async () => {
    const call = api.restoreTrashSession("missing").catch(() => "failed");
    await vi.advanceTimersByTimeAsync(SAMPLE_DELAY_MS);
    expect(await call).toBe("failed");
    await vi.advanceTimersByTimeAsync(6000);
    expect(window.__nimbraCalls?.volume_space).toBe(3);
  });
});
