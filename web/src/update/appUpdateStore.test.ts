import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import type { UpdateInfo } from "../api";
import { createAppUpdateStore } from "./appUpdateStore";

const INFO: UpdateInfo = { version: "0.3.0", current_version: "0.2.2", notes: "Fixes", date: null };

afterEach(() => vi.restoreAllMocks());

describe("appUpdateStore.check", () => {
  it.each([
    ["manual, update found", true, () => Promise.resolve(INFO), { info: INFO, open: true, lastManual: "available" }],
    ["manual, up to date", true, () => Promise.resolve(null), { info: null, open: false, lastManual: "upToDate" }],
    ["manual, failure", true, () => Promise.reject("offline"), { info: null, open: false, lastManual: "error", checkError: "offline" }],
    [
      "manual, engine error record",
      true,
      () => Promise.reject({ code: "not_in_dictionary", message: "falha de E/S" }),
      { lastManual: "error", checkError: "falha de E/S" },
    ],
    ["automatic, update found", false, () => Promise.resolve(INFO), { info: INFO, open: true, lastManual: null }],
    ["automatic, failure is silent", false, () => Promise.reject("offline"), { info: null, open: false, lastManual: null, checkError: null }],
  ] as const)("%s", async (_name, manual, answer, expected) => {
    vi.spyOn(api, "appUpdateCheck").mockImplementation(answer as () => Promise<UpdateInfo | null>);
    const store = createAppUpdateStore();
    await store.getState().check(manual);
    expect(store.getState()).toMatchObject({ ...expected, checking: false });
  });

  it("runs one check at a time and none during an installation", async () => {
    let finish!: (v: UpdateInfo | null) => void;
    const spy = vi
      .spyOn(api, "appUpdateCheck")
      .mockImplementation(() => new Promise<UpdateInfo | null>((r) => (finish = r)));
    const store = createAppUpdateStore();
    const first = store.getState().check(true);
    await store.getState().check(true);
    expect(spy).toHaveBeenCalledTimes(1);
    finish(null);
    await first;

    store.setState({ installing: true });
    await store.getState().check(true);
    expect(spy).toHaveBeenCalledTimes(1);
  });

  it("a manual check clears the previous outcome while it runs", async () => {
    let finish!: (v: UpdateInfo | null) => void;
    vi.spyOn(api, "appUpdateCheck").mockImplementation(() => new Promise((r) => (finish = r)));
    const store = createAppUpdateStore();
    store.setState({ lastManual: "error", checkError: "offline" });
    const running = store.getState().check(true);
    expect(store.getState()).toMatchObject({ checking: true, lastManual: null, checkError: null });
    finish(INFO);
    await running;
    expect(store.getState().lastManual).toBe("available");
  });
});

describe("appUpdateStore.install and dismiss", () => {
  it("keeps the dialog open with the error text when the installation fails", async () => {
    vi.spyOn(api, "appUpdateInstall").mockRejectedValue("no pending update");
    const store = createAppUpdateStore();
    store.setState({ info: INFO, open: true });
    await store.getState().install();
    expect(store.getState()).toMatchObject({ open: true, installing: false, error: "no pending update" });

    store.getState().dismiss();
    expect(store.getState()).toMatchObject({ open: false, error: null, info: INFO });
  });

  it("checks again after a failed installation before the retry is offered", async () => {
    const NEWER: UpdateInfo = { ...INFO, version: "0.3.1" };
    let answer!: (v: UpdateInfo | null) => void;
    const check = vi.spyOn(api, "appUpdateCheck").mockImplementation(() => new Promise((r) => (answer = r)));
    vi.spyOn(api, "appUpdateInstall").mockRejectedValue("the update's signature does not match its contents");
    const store = createAppUpdateStore();
    store.setState({ info: INFO, open: true });
    const installing = store.getState().install();
    await vi.waitFor(() => expect(check).toHaveBeenCalledTimes(1));
    expect(store.getState()).toMatchObject({ installing: true, error: "the update's signature does not match its contents" });
    answer(NEWER);
    await installing;
    expect(store.getState()).toMatchObject({ installing: false, open: true, info: NEWER });
  });

  it("ignores dismiss and a second install while installing", async () => {
    const spy = vi.spyOn(api, "appUpdateInstall").mockImplementation(() => new Promise(() => {}));
    const store = createAppUpdateStore();
    store.setState({ info: INFO, open: true });
    void store.getState().install();
    void store.getState().install();
    store.getState().dismiss();
    expect(spy).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ open: true, installing: true });
  });
});
