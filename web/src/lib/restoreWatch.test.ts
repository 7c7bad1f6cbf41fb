import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api } from "../api";
import type { InstalledApp, TargetScan } from "../api/types";
import { appsCache, appsStore } from "./appsStore";
import { cleanItemsCache, cleanStore } from "./cleanStore";
import { watchRestores } from "./restoreWatch";

const flush = () => act(async () => { for (let i = 0; i < 10; i++) await Promise.resolve(); });
const app = (name: string): InstalledApp => ({
  name,
  bundle_id: `com.acme.${name}`,
  version: "1",
  path: `/Applications/${name}.app`,
  size_bytes: 1,
  protected: false,
  icon_base64: null,
});
const scan: TargetScan[] = [];

let stop: () => void;
beforeEach(() => {
  cleanItemsCache.clear();
  appsCache.clear();
  vi.spyOn(api, "getWhitelist").mockResolvedValue({ excluded_target_ids: [], excluded_rel_paths: [] });
  vi.spyOn(api, "scanCachesWithWhitelist").mockResolvedValue(scan);
  stop = watchRestores();
});
afterEach(() => {
  stop();
  vi.restoreAllMocks();
  appsStore.invalidate();
  cleanStore.setState({ items: null, report: null });
});

describe("after a restore", () => {
  it("loads again the caches and the applications shown, and drops the clean's report", async () => {
    cleanStore.setState({ items: [], report: { dry_run: false, total_bytes: 1, items: [], trashed_bytes: 1, permanent_bytes: 0 } });
    appsStore.setState({ apps: [app("Notes")] });
    const list = vi.spyOn(api, "listApps").mockResolvedValue([app("Notes"), app("Slack")]);
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    await flush();
    expect(cleanStore.getState().report).toBeNull();
    expect(api.scanCachesWithWhitelist).toHaveBeenCalledTimes(1);
    expect(list).toHaveBeenCalledTimes(1);
    expect(appsStore.getState().apps?.map((a) => a.name)).toEqual(["Notes", "Slack"]);
  });

  it("leaves alone what was never loaded", async () => {
    const list = vi.spyOn(api, "listApps");
    await act(async () => {
      window.dispatchEvent(new CustomEvent("nimbra:restored"));
    });
    await flush();
    expect(api.scanCachesWithWhitelist).not.toHaveBeenCalled();
    expect(list).not.toHaveBeenCalled();
  });
});
