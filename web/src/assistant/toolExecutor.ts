// The tools' local implementations: reads through the call layer or the screens' stores,
// a selection on the current screen, or a dry run plus a request for the screen's own
// confirmation. Nothing here ever runs a destructive step for real, and a malformed
// argument is answered as an error, never thrown.
import { api } from "../api";
import { translate, translateOr, type Locale } from "../i18n";
import type { ConfirmationRequest } from "./confirmationBus";
import { folderHint, folderRiskLabelKey, lastPathComponent } from "./folderHints";
import { isUnsafeToolPath } from "./pathGuard";
import { navigableScreens } from "./toolSchemas";
import { assistantToolSources } from "./toolSources";

export interface ToolResult {
  ok: boolean;
  data?: unknown;
  error?: string;
  needs_confirmation?: ConfirmationRequest;
}

export interface ToolContext {
  screen: string;
  locale?: Locale;
  applySelection?: (selection: { ids?: string[]; paths?: string[] }) => ToolResult | Promise<ToolResult>;
  navigate?: (screen: string) => void;
}

export const assistantCleanAllowlist: readonly string[] = [
  "user_caches",
  "user_logs",
  "xcode_derived_data",
  "simulator_caches",
  "xcode_device_support",
  "npm_cache",
  "cargo_registry_cache",
  "gradle_caches",
  "user_trash",
];

const DEFAULT_LARGE_ROOTS = ["Downloads", "Desktop", "Documents"];
const DEFAULT_LARGE_MIN_BYTES = 104_857_600;
const DEFAULT_DUPLICATE_ROOTS = ["Downloads", "Documents"];
const DUPLICATE_HASH_LIMIT = 50 * 1024 * 1024;

const fail = (error: string, data?: unknown): ToolResult => (data === undefined ? { ok: false, error } : { ok: false, error, data });
const done = (data: unknown, needs_confirmation?: ConfirmationRequest): ToolResult =>
  needs_confirmation ? { ok: true, data, needs_confirmation } : { ok: true, data };

const isText = (value: unknown): value is string => typeof value === "string";
const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** A list of texts; undefined when absent; "bad" when present in any other form. */
function textList(value: unknown): string[] | undefined | "bad" {
  if (value === undefined || value === null) return undefined;
  if (!Array.isArray(value) || !value.every(isText)) return "bad";
  return value;
}

const RECOMMENDATIONS: Record<"usually_ok" | "personal" | "caution", Record<Locale, string>> = {
  usually_ok: {
    en: "Often safe to clean if you recognize it as cache/temp; still confirm in the UI.",
    "pt-BR": "Em geral seguro limpar se for cache/temporário; confirme na UI.",
  },
  personal: {
    en: "Personal files — only remove what you recognize.",
    "pt-BR": "Arquivos pessoais — apague só o que reconhecer.",
  },
  caution: {
    en: "Be careful; prefer selecting and reviewing before cleanup.",
    "pt-BR": "Cuidado; prefira selecionar e revisar antes de limpar.",
  },
};

function explainItem(input: Record<string, unknown>, locale: Locale): ToolResult {
  const path = input.path;
  if (!isText(path) || path === "") return fail("missing_path");
  const hint = folderHint(path);
  const name = lastPathComponent(path);
  const fallback =
    locale === "en" ? `This is “${name}”. Review before deleting.` : `Isto é “${name}”. Revise antes de apagar.`;
  const advice = hint.risk === "usually_ok" || hint.risk === "personal" ? hint.risk : "caution";
  const data: Record<string, unknown> = {};
  if (isText(input.id)) data.id = input.id;
  data.path = path;
  if (isNumber(input.size_bytes)) data.size_bytes = input.size_bytes;
  if (isNumber(input.modified_secs)) data.modified_secs = input.modified_secs;
  Object.assign(data, {
    folder_hint_id: hint.id,
    risk: hint.risk,
    risk_label: translate(folderRiskLabelKey(hint.risk)),
    summary: translateOr(`disk.folders.${hint.id}.blurb`, fallback),
    recommendation: RECOMMENDATIONS[advice][locale === "en" ? "en" : "pt-BR"],
  });
  return done(data);
}

async function listTargets(): Promise<ToolResult> {
  const sources = assistantToolSources();
  const items = sources.cleanItems() ?? (await api.scanCaches());
  const rows = sources.flattenCleanItems(items);
  return done(
    rows.map((row) => ({
      id: row.id,
      label: row.label,
      risk: row.safety === "safe" ? "low" : "medium",
      safety: row.safety,
      size_bytes: row.size_bytes,
      path: row.path,
    })),
  );
}

function diskMapQuery(input: Record<string, unknown>): ToolResult {
  if (input.path !== undefined && input.path !== null && !isText(input.path)) return fail("invalid_arguments");
  const root = assistantToolSources().diskMapTree();
  if (!root) return fail("disk_map_not_cached");
  const path = isText(input.path) ? input.path : undefined;
  let node = root;
  if (path !== undefined && path !== "" && path !== "~" && path !== root.path) {
    const name = lastPathComponent(path);
    const child = (root.children ?? []).find((c) => c.path === path || c.name === name);
    if (!child) return fail("disk_map_not_cached");
    node = child;
  }
  return done({
    name: node.name,
    path: node.path,
    size_bytes: node.size_bytes,
    children: (node.children ?? []).slice(0, 20).map((c) => ({ name: c.name, path: c.path, size_bytes: c.size_bytes })),
  });
}

async function largeFiles(input: Record<string, unknown>): Promise<ToolResult> {
  let files = assistantToolSources().largeFiles();
  if (!files || files.length === 0) {
    const roots = textList(input.roots);
    files = await api.findLargeFiles(
      Array.isArray(roots) ? roots : DEFAULT_LARGE_ROOTS,
      isNumber(input.min_bytes) ? input.min_bytes : DEFAULT_LARGE_MIN_BYTES,
    );
  }
  return done(files.slice(0, 40).map((f) => ({ path: f.path, size_bytes: f.size_bytes, modified_secs: f.modified_secs })));
}

export async function executeAssistantTool(name: string, rawInput: unknown, context: ToolContext): Promise<ToolResult> {
  const input: Record<string, unknown> =
    rawInput !== null && typeof rawInput === "object" && !Array.isArray(rawInput) ? (rawInput as Record<string, unknown>) : {};
  const locale: Locale = context.locale ?? "pt-BR";
  switch (name) {
    case "system_status": {
      const s = await api.systemStatus();
      return done({
        cpu_pct: s.cpu_usage_percent,
        cpu_count: s.cpu_count,
        mem_used_bytes: s.mem_used_bytes,
        mem_total_bytes: s.mem_total_bytes,
        disks: s.disks,
        os_name: s.os_name,
        os_version: s.os_version,
        // The readings not made: their fields above hold neutral values, not figures.
        unread: s.unread,
      });
    }
    case "list_targets":
      return listTargets();
    case "scan_caches":
      return done(await api.scanCaches());
    case "disk_summary": {
      const disk = (await api.systemStatus()).disks[0];
      return done({
        home_bytes: null,
        volume_total_bytes: disk ? disk.total_bytes : null,
        volume_available_bytes: disk ? disk.available_bytes : null,
      });
    }
    case "disk_map_query":
      return diskMapQuery(input);
    case "large_files":
      return largeFiles(input);
    case "find_duplicates": {
      const roots = textList(input.roots);
      const groups = await api.findDuplicates(Array.isArray(roots) ? roots : DEFAULT_DUPLICATE_ROOTS, DUPLICATE_HASH_LIMIT);
      return done(groups.slice(0, 20));
    }
    case "list_apps":
      return done(
        (await api.listApps()).filter((app) => !app.folder_unread).map((app) => ({
          name: app.name,
          path: app.path,
          size_bytes: app.size_bytes,
          // Its size counts only what could be read: "at least".
          size_unread: app.size_unread === true,
          protected: app.protected,
        })),
      );
    case "list_startup_items":
      // An agent not read has no known state: never handed on as "off".
      return done(
        (await api.listStartupItems()).map((item) => (item.not_read ? { ...item, enabled: null } : item)),
      );
    case "get_whitelist":
      return done(await api.getWhitelist());
    case "explain_item":
      return explainItem(input, locale);
    case "select_items": {
      if (!context.applySelection) return fail("no_selection_target");
      const ids = textList(input.ids);
      const paths = textList(input.paths);
      if (ids === "bad" || paths === "bad") return fail("invalid_arguments");
      const selection: { ids?: string[]; paths?: string[] } = {};
      if (ids) selection.ids = ids;
      if (paths) selection.paths = paths;
      return context.applySelection(selection);
    }
    case "navigate_to": {
      if (!isText(input.screen) || input.screen === "" || !context.navigate) return fail("navigate_unavailable");
      if (!(navigableScreens as readonly string[]).includes(input.screen)) return fail("invalid_arguments");
      context.navigate(input.screen);
      return done({ screen: input.screen });
    }
    case "propose_plan":
      return done({
        title: isText(input.title) ? input.title : "Proposed plan",
        steps: Array.isArray(input.steps) ? input.steps : [],
        note: "plan_only_never_executes",
      });
    case "clean_selected": {
      const given = Array.isArray(input.ids) ? input.ids : [];
      const ids = [...new Set(given.filter((id): id is string => isText(id) && assistantCleanAllowlist.includes(id)))];
      if (ids.length === 0) return fail("invalid_ids");
      const report = await api.cleanSelected(ids, true);
      return done(
        { report, note: "dry_run_only" },
        { kind: "clean_selected", dryRunForced: true, ids, summary: `clean ${ids.length} targets` },
      );
    }
    case "trash_paths": {
      const given = Array.isArray(input.paths) ? (input.paths as unknown[]) : [];
      if (given.length === 0) return fail("missing_paths");
      if (given.some((path) => !isText(path) || isUnsafeToolPath(path))) return fail("path_rejected");
      const paths = given as string[];
      const report = await api.trashFiles(paths, true);
      return done(
        { report, note: "dry_run_only" },
        { kind: "trash_paths", dryRunForced: true, paths, summary: `trash ${paths.length} path(s)` },
      );
    }
    case "uninstall_app": {
      const path = input.path;
      if (!isText(path) || path.trim() === "" || isUnsafeToolPath(path) || !path.includes(".app")) {
        return fail("invalid_app_path");
      }
      const report = await api.uninstallApp(path, true);
      return done(
        { report, note: "dry_run_only" },
        { kind: "uninstall_app", dryRunForced: true, paths: [path], summary: `uninstall ${path}` },
      );
    }
    case "set_launch_agent_enabled": {
      const path = input.path;
      if (!isText(path) || path.trim() === "" || isUnsafeToolPath(path)) return fail("invalid_path");
      if (!path.includes("LaunchAgents") && !path.includes("LaunchDaemons")) {
        return fail("system_managed_use_settings", { hint: "Open Startup screen / System Settings for login items." });
      }
      const enabled = Boolean(input.enabled);
      return done(
        { note: "needs_ui_confirm", path, enabled },
        {
          kind: "set_launch_agent_enabled",
          dryRunForced: true,
          paths: [path],
          summary: `${enabled ? "enable" : "disable"} ${path}`,
        },
      );
    }
    default:
      return fail("unknown_tool");
  }
}
