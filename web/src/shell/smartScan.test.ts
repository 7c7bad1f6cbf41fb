import { describe, expect, it, vi } from "vitest";
import { onTraySmartScan, requestSmartScan, SMART_SCAN_EVENT, takeSmartScanRequest } from "./smartScan";

describe("smart-scan request", () => {
  it("waits for the home screen and is taken once", () => {
    const heard = vi.fn();
    window.addEventListener(SMART_SCAN_EVENT, heard);
    expect(takeSmartScanRequest()).toBe(false);
    requestSmartScan();
    expect(heard).toHaveBeenCalledTimes(1);
    expect(takeSmartScanRequest()).toBe(true);
    expect(takeSmartScanRequest()).toBe(false);
    window.removeEventListener(SMART_SCAN_EVENT, heard);
  });

  it("subscribes to nothing in a plain browser", async () => {
    const callback = vi.fn();
    const stop = await onTraySmartScan(callback);
    expect(typeof stop).toBe("function");
    stop();
    expect(callback).not.toHaveBeenCalled();
  });
});
