import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, type CleanReport, type DiskMapNode, type TargetScan } from "../api";
import { setLocale } from "../i18n";
import { onConfirmationRequest, publishConfirmationRequest, type ConfirmationRequest } from "./confirmationBus";
import { executeAssistantTool, type ToolContext } from "./toolExecutor";
import { createToolRegistry } from "./toolRegistry";
import { assistantToolSchemas } from "./toolSchemas";
import { registerAssistantToolSources, resetAssistantToolSources } from "./toolSources";

const report: CleanReport = { dry_run: true, total_bytes: 0, items: [], trashed_bytes: 0, permanent_bytes: 0 };
const ctx = (over: Partial<ToolContext> = {}): ToolContext => ({ screen: "clean", locale: "en", ...over });

beforeEach(() => {
  setLocale("en");
  vi.spyOn(api, "cleanSelected").mockResolvedValue(report);
  vi.spyOn(api, "trashFiles").mockResolvedValue({ trashed: [], errors: [] });
  vi.spyOn(api, "uninstallApp").mockRejectedValue(new Error("not stubbed"));
  vi.spyOn(api, "setLaunchAgentEnabled").mockResolvedValue(undefined);
  vi.spyOn(api, "cleanSelectedWithWhitelist").mockRejectedValue(new Error("never"));
});
afterEach(() => {
  resetAssistantToolSources();
  setLocale("pt-BR");
});

describe("tool schemas", () => {
  it("offer the eighteen tools in order, closed to other arguments", () => {
    expect(assistantToolSchemas.map((s) => s.name)).toEqual([
      "system_status", "list_targets", "scan_caches", "disk_summary", "disk_map_query", "large_files", "find_duplicates",
      "list_apps", "list_startup_items", "get_whitelist", "explain_item", "select_items", "navigate_to", "propose_plan",
      "clean_selected", "trash_paths", "uninstall_app", "set_launch_agent_enabled",
    ]);
    for (const schema of assistantToolSchemas) {
      expect(schema.input_schema).toMatchObject({ type: "object", additionalProperties: false });
    }
    expect(assistantToolSchemas[17].input_schema.required).toEqual(["path", "enabled"]);
  });
});

describe("destructive tools only run dry and ask for confirmation", () => {
  it("cleans only allowlisted ids", async () => {
    const result = await executeAssistantTool("clean_selected", { ids: ["user_caches", "chrome_cache"], dry_run: false }, ctx());
    expect(api.cleanSelected).toHaveBeenCalledWith(["user_caches"], true);
    expect(result).toEqual({
      ok: true,
      data: { report, note: "dry_run_only" },
      needs_confirmation: { kind: "clean_selected", dryRunForced: true, ids: ["user_caches"], summary: "clean 1 targets" },
    });
    expect(await executeAssistantTool("clean_selected", { ids: ["chrome_cache"] }, ctx())).toEqual({ ok: false, error: "invalid_ids" });
  });

  it("refuses a whole trash list for one unsafe path", async () => {
    const refused = await executeAssistantTool("trash_paths", { paths: ["~/Downloads/a.zip", "/etc/hosts"] }, ctx());
    expect(refused).toEqual({ ok: false, error: "path_rejected" });
    expect(api.trashFiles).not.toHaveBeenCalled();
    const ok = await executeAssistantTool("trash_paths", { paths: ["~/Downloads/a.zip"], dry_run: false }, ctx());
    expect(api.trashFiles).toHaveBeenCalledWith(["~/Downloads/a.zip"], true);
    expect(ok.needs_confirmation).toEqual({ kind: "trash_paths", dryRunForced: true, paths: ["~/Downloads/a.zip"], summary: "trash 1 path(s)" });
  });

  it("plans an uninstall only for an application path", async () => {
    vi.mocked(api.uninstallApp).mockResolvedValue({} as never);
    const ok = await executeAssistantTool("uninstall_app", { path: "/Applications/Foo.app" }, ctx());
    expect(api.uninstallApp).toHaveBeenCalledWith("/Applications/Foo.app", true);
    expect(ok.needs_confirmation?.summary).toBe("uninstall /Applications/Foo.app");
    expect(await executeAssistantTool("uninstall_app", { path: "/Applications/Foo" }, ctx())).toEqual({ ok: false, error: "invalid_app_path" });
  });

  it("never switches a launch agent", async () => {
    const path = "~/Library/LaunchAgents/com.x.plist";
    const ok = await executeAssistantTool("set_launch_agent_enabled", { path, enabled: 0 }, ctx());
    expect(ok).toEqual({
      ok: true,
      data: { note: "needs_ui_confirm", path, enabled: false },
      needs_confirmation: { kind: "set_launch_agent_enabled", dryRunForced: true, paths: [path], summary: `disable ${path}` },
    });
    expect(await executeAssistantTool("set_launch_agent_enabled", { path: "~/Library/Other/x", enabled: true }, ctx())).toEqual({
      ok: false,
      error: "system_managed_use_settings",
      data: { hint: "Open Startup screen / System Settings for login items." },
    });
    expect(api.setLaunchAgentEnabled).not.toHaveBeenCalled();
  });
});

describe("malformed arguments are answered, never thrown", () => {
  it.each([
    ["explain_item", { path: 42 }, "missing_path"],
    ["explain_item", null, "missing_path"],
    ["select_items", { ids: "user_caches" }, "invalid_arguments"],
    ["select_items", { paths: [1, {}] }, "invalid_arguments"],
    ["navigate_to", { screen: ["clean"] }, "navigate_unavailable"],
    ["navigate_to", { screen: "nowhere" }, "invalid_arguments"],
    ["clean_selected", { ids: { user_caches: true } }, "invalid_ids"],
    ["clean_selected", { ids: [null, 7] }, "invalid_ids"],
    ["trash_paths", { paths: "~/Library/Caches/x" }, "missing_paths"],
    ["trash_paths", { paths: ["~/Library/Caches/x", 5] }, "path_rejected"],
    ["uninstall_app", { path: ["/Applications/A.app"] }, "invalid_app_path"],
    ["set_launch_agent_enabled", { path: { a: 1 } }, "invalid_path"],
    ["disk_map_query", { path: 12 }, "invalid_arguments"],
    ["no_such_tool", {}, "unknown_tool"],
  ])("%s %j → %s", async (name, input, error) => {
    const context = ctx({ applySelection: vi.fn(() => ({ ok: true })), navigate: vi.fn() });
    await expect(executeAssistantTool(name, input, context)).resolves.toMatchObject({ ok: false, error });
    expect(context.applySelection).not.toHaveBeenCalled();
    expect(context.navigate).not.toHaveBeenCalled();
  });
});

describe("reading tools", () => {
  const tree: DiskMapNode = {
    name: "ana",
    path: "/Users/ana",
    size_bytes: 100,
    children: Array.from({ length: 25 }, (_, i) => ({ name: `c${i}`, path: `/Users/ana/c${i}`, size_bytes: i, children: [] })),
  };

  it("queries only the disk map already held", async () => {
    expect(await executeAssistantTool("disk_map_query", {}, ctx())).toEqual({ ok: false, error: "disk_map_not_cached" });
    registerAssistantToolSources({ diskMapTree: () => tree });
    const root = await executeAssistantTool("disk_map_query", { path: "~" }, ctx());
    expect((root.data as { children: unknown[] }).children).toHaveLength(20);
    const child = await executeAssistantTool("disk_map_query", { path: "~/somewhere/c3" }, ctx());
    expect(child.data).toEqual({ name: "c3", path: "/Users/ana/c3", size_bytes: 3, children: [] });
    expect(await executeAssistantTool("disk_map_query", { path: "/Users/ana/c3/deeper" }, ctx())).toEqual({
      ok: false,
      error: "disk_map_not_cached",
    });
  });

  it("lists the clean screen's rows, scanning only when the screen has none", async () => {
    const scan = [{ id: "user_caches", label: "Caches", safety: "safe", size_bytes: 5, path: "/c", risk: "low" }] as TargetScan[];
    vi.spyOn(api, "scanCaches").mockResolvedValue(scan);
    const listed = await executeAssistantTool("list_targets", {}, ctx());
    expect(listed.data).toEqual([{ id: "user_caches", label: "Caches", risk: "low", safety: "safe", size_bytes: 5, path: "/c" }]);
    registerAssistantToolSources({
      cleanItems: () => scan,
      flattenCleanItems: () => [{ id: "child", label: "Child", safety: "review", size_bytes: 1, path: "/c/x" }],
    });
    const fromScreen = await executeAssistantTool("list_targets", {}, ctx());
    expect(fromScreen.data).toEqual([{ id: "child", label: "Child", risk: "medium", safety: "review", size_bytes: 1, path: "/c/x" }]);
    expect(api.scanCaches).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["~/Library/Caches/", "en", "caches", "usually_ok", "Caches that apps rebuild on their own.", "Often safe to clean if you recognize it as cache/temp; still confirm in the UI."],
    ["~/Documents", "pt-BR", "documents", "personal", "Seus documentos.", "Arquivos pessoais — apague só o que reconhecer."],
    ["~/Stuff", "en", "generic", "unknown", "A folder of no known kind.", "Be careful; prefer selecting and reviewing before cleanup."],
    ["~/Library/Logs", "pt-BR", "logs", "usually_ok", "Registros de diagnóstico de apps e do sistema.", "Em geral seguro limpar se for cache/temporário; confirme na UI."],
  ] as const)("explains %s in %s", async (path, locale, id, risk, summary, recommendation) => {
    setLocale(locale);
    const result = await executeAssistantTool("explain_item", { path, id: 5, size_bytes: 10 }, ctx({ locale }));
    expect(result.data).toMatchObject({ path, size_bytes: 10, folder_hint_id: id, risk, summary, recommendation });
    expect(result.data).not.toHaveProperty("id");
  });
});

describe("reading tools that could not read everything", () => {
  it("hands on an unread agent's state as unknown and an app's size read in part as such", async () => {
    const agent = { id: "launch_agent_x", label: "x", kind: "launch_agent" as const, path: "/h/Library/LaunchAgents/x.plist", managed_by_system: false };
    vi.spyOn(api, "listStartupItems").mockResolvedValue([{ ...agent, enabled: false, not_read: true }]);
    expect(await executeAssistantTool("list_startup_items", {}, ctx())).toMatchObject({ ok: true, data: [{ enabled: null, not_read: true }] });
    vi.spyOn(api, "listApps").mockResolvedValue([
      { name: "A", bundle_id: null, version: null, path: "/Applications/A.app", size_bytes: 5, protected: false, icon_base64: null, size_unread: true },
    ]);
    expect(await executeAssistantTool("list_apps", {}, ctx())).toMatchObject({ ok: true, data: [{ size_bytes: 5, size_unread: true }] });
  });
});

describe("registry and confirmation bus", () => {
  it("publishes prepared steps to every listener, past a failing one, and stops on unsubscribe", async () => {
    const heard: ConfirmationRequest[] = [];
    const offBad = onConfirmationRequest(() => {
      throw new Error("listener failed");
    });
    const off = onConfirmationRequest((request) => heard.push(request));
    const contextOf = vi.fn(() => ({ screen: "large" }));
    const registry = createToolRegistry(contextOf);
    const result = await registry.execute("trash_paths", { paths: ["~/Library/Caches/a/b"] });
    expect(result.ok).toBe(true);
    expect(heard).toEqual([result.needs_confirmation]);
    off();
    offBad();
    publishConfirmationRequest({ kind: "trash_paths", dryRunForced: true, paths: ["x"], summary: "s" });
    expect(heard).toHaveLength(1);
  });

  it("answers unknown names without building a context and fills the locale", async () => {
    const contextOf = vi.fn((): ToolContext => ({ screen: "clean", applySelection: (s) => ({ ok: true, data: s }) }));
    const registry = createToolRegistry(contextOf);
    expect(await registry.execute("rm_rf", {})).toEqual({ ok: false, error: "unknown_tool" });
    expect(contextOf).not.toHaveBeenCalled();
    const explained = await registry.execute("explain_item", { path: "~/Stuff" });
    expect((explained.data as { recommendation: string }).recommendation).toBe("Be careful; prefer selecting and reviewing before cleanup.");
    expect(await registry.execute("select_items", { ids: ["a"] })).toEqual({ ok: true, data: { ids: ["a"] } });
  });
});

describe("system status tool", () => {
  it("tells the assistant which readings were not made, beside their neutral values", async () => {
    vi.spyOn(api, "systemStatus").mockResolvedValue({
      os_name: "Darwin",
      os_version: null,
      host_name: null,
      uptime_secs: 0,
      cpu_brand: "",
      cpu_count: 0,
      cpu_usage_percent: null,
      mem_total_bytes: 0,
      mem_used_bytes: 0,
      swap_total_bytes: 0,
      swap_used_bytes: 0,
      disks: [],
      memory: null,
      unread: ["osName", "osVersion", "cpu", "memory"],
    });
    const result = await executeAssistantTool("system_status", {}, ctx());
    expect(result).toMatchObject({ ok: true, data: { os_name: "Darwin", mem_total_bytes: 0, unread: ["osName", "osVersion", "cpu", "memory"] } });
  });
});
