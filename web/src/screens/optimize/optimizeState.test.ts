import { describe, expect, it } from "vitest";
import type { OptimizeStatus, OptimizeTaskState } from "../../api";
import { isSelectable, keepSelectable, runRequest } from "./optimizeState";

const task = (id: string, items: string[] = [], blocked: OptimizeTaskState["blocked"] = null): OptimizeTaskState => ({
  id,
  admin: id === "dns_flush",
  blocked,
  items,
});

const status: OptimizeStatus = {
  env: { on_battery: false, battery_percent: null, vpn_connected: false, memory_pressure_critical: false, unread: [] },
  tasks: [
    task("quick_look"),
    task("launch_services", [], "low_battery"),
    task("broken_agents", ["/h/a.plist", "/h/b.plist"]),
    task("saved_state"),
    task("dns_flush"),
  ],
};

describe("optimize selection", () => {
  it.each([
    ["quick_look", true],
    ["launch_services", false],
    ["broken_agents", true],
    ["saved_state", false],
    ["dns_flush", true],
  ])("%s selectable: %s", (id, want) => {
    expect(isSelectable(status.tasks.find((t) => t.id === id)!)).toBe(want);
  });

  it("drops ticks that are no longer selectable", () => {
    expect([...keepSelectable(new Set(["saved_state", "quick_look", "launch_services"]), status)]).toEqual(["quick_look"]);
  });

  it("sends ids and items in the status order", () => {
    expect(runRequest(status, new Set(["dns_flush", "broken_agents", "quick_look"]))).toEqual({
      tasks: ["quick_look", "broken_agents", "dns_flush"],
      items: ["/h/a.plist", "/h/b.plist"],
    });
  });
});
