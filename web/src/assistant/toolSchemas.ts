// The tools the assistant may call, as JSON schemas a model can be offered. Their
// implementations are in toolExecutor.ts; none of them removes anything.
import type { ToolSchema } from "./types";

const obj = (properties: Record<string, unknown> = {}, required?: string[]): Record<string, unknown> => ({
  type: "object",
  properties,
  ...(required ? { required } : {}),
  additionalProperties: false,
});
const str = { type: "string" };
const num = { type: "number" };
const bool = { type: "boolean" };
const strList = { type: "array", items: { type: "string" } };

export const navigableScreens = [
  "dashboard",
  "clean",
  "disk",
  "large",
  "duplicates",
  "startup",
  "uninstall",
  "status",
  "settings",
  "assistant",
] as const;

const tool = (name: string, description: string, input_schema = obj()): ToolSchema => ({ name, description, input_schema });

export const assistantToolSchemas: readonly ToolSchema[] = [
  tool("system_status", "Get CPU, memory, and disk status."),
  tool("list_targets", "List known clean targets (allowlisted)."),
  tool("scan_caches", "Scan cache/log targets and sizes."),
  tool("disk_summary", "Summarize disk / home usage."),
  tool("disk_map_query", "Query the cached disk map or a path subtree.", obj({ path: str })),
  tool(
    "large_files",
    "List large files using current Large Files filters or defaults.",
    obj({ min_bytes: num, roots: strList }),
  ),
  tool("find_duplicates", "Find duplicate files.", obj({ roots: strList })),
  tool("list_apps", "List installed applications."),
  tool("list_startup_items", "List login/startup items."),
  tool("get_whitelist", "Read the clean whitelist (read-only)."),
  tool(
    "explain_item",
    "Pack metadata and folder hints for an item (for What is this?).",
    obj({ id: str, path: str, size_bytes: num, modified_secs: num }, ["path"]),
  ),
  tool("select_items", "Select items in the current screen UI (does not delete).", obj({ ids: strList, paths: strList })),
  tool("navigate_to", "Navigate to a Nimbra screen.", obj({ screen: { type: "string", enum: [...navigableScreens] } }, ["screen"])),
  tool(
    "propose_plan",
    "Propose a cleanup plan without executing it.",
    obj({
      title: str,
      steps: {
        type: "array",
        items: obj({ action: str, ids: strList, paths: strList, rationale: str }),
      },
    }),
  ),
  tool(
    "clean_selected",
    "Dry-run clean selected allowlisted target ids; real delete needs UI confirm.",
    obj({ ids: strList, dry_run: bool }, ["ids"]),
  ),
  tool(
    "trash_paths",
    "Propose moving paths to Trash; real trash needs UI confirm.",
    obj({ paths: strList, dry_run: bool }, ["paths"]),
  ),
  tool(
    "uninstall_app",
    "Propose uninstalling an app; real uninstall needs UI confirm.",
    obj({ path: str, dry_run: bool }, ["path"]),
  ),
  tool(
    "set_launch_agent_enabled",
    "Propose enabling/disabling a user LaunchAgent; needs UI confirm.",
    obj({ path: str, enabled: bool }, ["path", "enabled"]),
  ),
];
