// Cache scan, cleans and privacy traces in browser mode.
import type {
  BreakdownItem,
  CleanItemReport,
  CleanReport,
  PrivacyCleanReport,
  PrivacyKind,
  PrivacyTarget,
  Safety,
  TargetScan,
  Whitelist,
} from "../api/types";
import { GiB, HOME, KiB, MiB, flag, mock } from "./state";

type Child = [key: string, label: string, size: number, category: string, safety: Safety, extra?: Partial<BreakdownItem>];

const cacheChildren: Child[] = [
  ["com.spotify.client", "Spotify", 1.9 * GiB, "media", "safe"],
  ["Google", "Google Chrome", 1.4 * GiB, "browser", "safe", { running: "Google Chrome" }],
  ["com.apple.Safari", "Safari", 620 * MiB, "browser", "safe"],
  ["Homebrew", "Homebrew", 2.2 * GiB, "developer", "safe"],
  ["pip", "pip", 410 * MiB, "developer", "safe"],
  ["com.figma.Desktop", "Figma", 380 * MiB, "design", "safe"],
  ["com.tinyspeck.slackmacgap", "Slack", 350 * MiB, "communication", "safe", { sensitive: ["messages"] }],
  ["us.zoom.xos", "Zoom", 290 * MiB, "communication", "safe"],
  ["com.microsoft.VSCode", "Visual Studio Code", 270 * MiB, "developer", "safe"],
  ["com.openai.chat", "ChatGPT", 240 * MiB, "ai", "safe", { sensitive: ["ai_context"] }],
  ["@apple", "Apple (sistema)", 230 * MiB, "system", "review"],
  ["com.docker.docker", "Docker", 210 * MiB, "developer", "safe"],
  ["net.whatsapp.WhatsApp", "WhatsApp", 190 * MiB, "communication", "safe"],
  ["ru.keepcoder.Telegram", "Telegram", 170 * MiB, "communication", "safe"],
  ["company.thebrowser.Browser", "Arc", 160 * MiB, "browser", "safe"],
  ["Firefox", "Firefox", 150 * MiB, "browser", "safe"],
  ["com.adobe.Photoshop", "Adobe Photoshop", 140 * MiB, "design", "safe"],
  ["com.bohemiancoding.sketch3", "Sketch", 120 * MiB, "design", "safe"],
  ["com.microsoft.teams2", "Microsoft Teams", 110 * MiB, "communication", "safe"],
  ["com.anthropic.claudefordesktop", "Claude", 95 * MiB, "ai", "safe", { sensitive: ["ai_context"] }],
  ["com.jetbrains.intellij", "IntelliJ IDEA", 90 * MiB, "developer", "safe"],
  ["com.hnc.Discord", "Discord", 85 * MiB, "communication", "safe"],
  ["com.postmanlabs.mac", "Postman", 70 * MiB, "developer", "safe"],
  ["com.github.GitHubClient", "GitHub Desktop", 64 * MiB, "developer", "safe"],
  ["com.notion.id", "Notion", 60 * MiB, "other", "safe"],
  ["com.obsproject.obs-studio", "OBS Studio", 55 * MiB, "media", "safe"],
  ["org.videolan.vlc", "VLC", 48 * MiB, "media", "safe"],
  ["com.readdle.smartemail-Mac", "Spark", 44 * MiB, "communication", "review", { sensitive: ["messages"] }],
  ["com.1password.1password", "1Password", 40 * MiB, "other", "caution", { sensitive: ["logins"] }],
  ["com.raycast.macos", "Raycast", 36 * MiB, "other", "safe"],
  ["com.linear", "Linear", 32 * MiB, "developer", "safe"],
  ["com.todesktop.230313mzl4w4u92", "Cursor", 30 * MiB, "developer", "safe"],
  ["com.apple.dt.Xcode", "Xcode", 28 * MiB, "developer", "safe"],
  ["com.microsoft.Word", "Microsoft Word", 24 * MiB, "other", "safe"],
  ["com.microsoft.Excel", "Microsoft Excel", 22 * MiB, "other", "safe"],
  ["com.apple.Music", "Música", 18 * MiB, "media", "review"],
  ["com.google.Keystone", "Google Updater", 12 * MiB, "other", "safe", { kb: "updater" }],
  ["com.brave.Browser", "Brave", 10 * MiB, "browser", "safe"],
  ["com.electron.dockerdesktop", "Docker Desktop (Electron)", 8 * MiB, "developer", "safe"],
  ["@other", "", 26 * MiB, "other", "review", { kb: "other_small" }],
];

const logChildren: Child[] = [
  ["DiagnosticReports", "Relatórios de falha", 180 * MiB, "system", "safe", { kb: "crash_reports" }],
  ["com.docker.docker", "Docker", 95 * MiB, "developer", "safe", { kb: "logs" }],
  ["JetBrains", "JetBrains", 60 * MiB, "developer", "safe", { kb: "logs" }],
  ["zoom.us", "Zoom", 24 * MiB, "communication", "safe", { kb: "logs" }],
  ["Homebrew", "Homebrew", 12 * MiB, "developer", "safe", { kb: "logs" }],
  ["@other", "", 6 * MiB, "other", "safe", { kb: "other_small" }],
];

const supportChildren: Child[] = [
  ["Slack", "Slack", 1.1 * GiB, "communication", "safe", { cleans: ["Cache", "Service Worker/CacheStorage"] }],
  ["Code", "Visual Studio Code", 860 * MiB, "developer", "safe", { cleans: ["CachedData", "Cache"] }],
  ["discord", "Discord", 640 * MiB, "communication", "safe", { cleans: ["Cache", "Code Cache"] }],
  ["Claude", "Claude", 410 * MiB, "ai", "safe", { cleans: ["Cache", "Code Cache"], sensitive: ["ai_context"] }],
  ["Cursor", "Cursor", 380 * MiB, "developer", "safe", { cleans: ["CachedData", "Cache"] }],
  ["Microsoft Teams", "Microsoft Teams", 260 * MiB, "communication", "safe", { cleans: ["Cache"] }],
  ["Spotify", "Spotify", 210 * MiB, "media", "safe", { cleans: ["PersistentCache"] }],
  ["Figma", "Figma", 190 * MiB, "design", "safe", { cleans: ["DesktopProfile/Cache"] }],
  ["Notion", "Notion", 150 * MiB, "other", "safe", { cleans: ["Cache"] }],
  ["Postman", "Postman", 120 * MiB, "developer", "safe", { cleans: ["Cache"] }],
  ["obsidian", "Obsidian", 90 * MiB, "other", "safe", { cleans: ["Cache"] }],
  ["Signal", "Signal", 80 * MiB, "communication", "review", { cleans: ["Cache"], sensitive: ["messages"] }],
  ["Google", "Google Chrome", 70 * MiB, "browser", "review", { cleans: ["Chrome/Default/Service Worker"], running: "Google Chrome" }],
  ["Zed", "Zed", 45 * MiB, "developer", "safe", { cleans: ["cache"] }],
  ["WhatsApp", "WhatsApp", 38 * MiB, "communication", "safe", { cleans: ["Cache"] }],
  ["GitHub Desktop", "GitHub Desktop", 30 * MiB, "developer", "safe", { cleans: ["Cache"] }],
];

// The explanation key of the applications the samples know, as the back end's
// known-application table gives it.
const KNOWN_KB: Record<string, string> = {
  "com.spotify.client": "spotify",
  Google: "chrome",
  "com.apple.Safari": "safari",
  Homebrew: "homebrew",
  pip: "pip",
  "com.figma.Desktop": "figma",
  "com.tinyspeck.slackmacgap": "slack",
  "us.zoom.xos": "zoom",
  "com.microsoft.VSCode": "vscode",
  "com.openai.chat": "chatgpt",
  "com.docker.docker": "docker",
  "net.whatsapp.WhatsApp": "whatsapp",
  "ru.keepcoder.Telegram": "telegram",
  "company.thebrowser.Browser": "arc",
  Firefox: "firefox",
  "com.adobe.Photoshop": "adobe",
  "com.bohemiancoding.sketch3": "sketch",
  "com.microsoft.teams2": "teams",
  "com.anthropic.claudefordesktop": "claude",
  "com.jetbrains.intellij": "jetbrains",
  "com.hnc.Discord": "discord",
  "com.todesktop.230313mzl4w4u92": "cursor",
  "com.apple.dt.Xcode": "xcode",
  "com.brave.Browser": "brave",
  Slack: "slack",
  Code: "vscode",
  discord: "discord",
  Claude: "claude",
  Cursor: "cursor",
  Spotify: "spotify",
  Figma: "figma",
  obsidian: "obsidian",
};

const bucketRel: Record<string, string> = {
  user_caches: "Library/Caches",
  user_logs: "Library/Logs",
  app_support_caches: "Library/Application Support",
};

function buildChildren(bucket: string, rows: Child[]): BreakdownItem[] {
  return rows.map(([key, label, size, category, safety, extra]) => {
    const sizeBytes = Math.round(size);
    const isOther = key === "@other" || key === "@apple";
    const members = isOther ? ["a", "b", "c"].map((s) => `${key.slice(1)}-${s}`) : [key];
    const item: BreakdownItem = {
      id: `${bucket}/${key}`,
      bucket,
      key,
      label,
      kb: extra?.kb !== undefined ? extra.kb : key === "@apple" ? "apple" : (KNOWN_KB[key] ?? null),
      category,
      safety,
      default_selected: safety === "safe" && !extra?.sensitive && !extra?.running,
      size_bytes: sizeBytes,
      members,
      member_count: members.length,
      path: members.length === 1 ? `${HOME}/${bucketRel[bucket]}/${key}` : `${HOME}/${bucketRel[bucket]}`,
      app_path: isOther ? null : `/Applications/${label}.app`,
      bundle_hint: key.includes(".") ? key : null,
      running: extra?.running ?? null,
    };
    if (extra?.cleans) item.cleans = extra.cleans;
    if (extra?.sensitive) item.sensitive = extra.sensitive;
    return item;
  });
}

interface TargetRow {
  id: string;
  label: string;
  rel: string;
  category: string;
  risk: "low" | "medium";
  selected: boolean;
  size: number;
  entries: number;
  nested?: string;
  safety: Safety;
  path?: string;
}

const targets: TargetRow[] = [
  { id: "user_caches", label: "Caches de apps", rel: "Library/Caches", category: "system", risk: "low", selected: false, size: 0, entries: 0, safety: "safe" },
  { id: "user_logs", label: "Logs do usuário", rel: "Library/Logs", category: "system", risk: "low", selected: false, size: 0, entries: 0, safety: "safe" },
  { id: "app_support_caches", label: "Caches dentro do Application Support", rel: "Library/Application Support", category: "system", risk: "low", selected: false, size: 0, entries: 0, safety: "safe" },
  { id: "xcode_derived_data", label: "Xcode DerivedData", rel: "Library/Developer/Xcode/DerivedData", category: "developer", risk: "low", selected: true, size: 12.8 * GiB, entries: 14, safety: "safe" },
  { id: "simulator_caches", label: "Caches do Simulator", rel: "Library/Developer/CoreSimulator/Caches", category: "developer", risk: "low", selected: true, size: 1.7 * GiB, entries: 6, safety: "safe" },
  { id: "xcode_device_support", label: "iOS DeviceSupport", rel: "Library/Developer/Xcode/iOS DeviceSupport", category: "developer", risk: "medium", selected: false, size: 4.3 * GiB, entries: 3, safety: "review" },
  { id: "npm_cache", label: "Cache do npm", rel: ".npm/_cacache", category: "developer", risk: "low", selected: false, size: 1.2 * GiB, entries: 3, safety: "safe" },
  { id: "cargo_registry_cache", label: "Cache do Cargo", rel: ".cargo/registry/cache", category: "developer", risk: "low", selected: false, size: 0, entries: 0, safety: "safe" },
  { id: "gradle_caches", label: "Caches do Gradle", rel: ".gradle/caches", category: "developer", risk: "medium", selected: false, size: 0, entries: 0, safety: "review" },
  { id: "user_trash", label: "Lixeira", rel: ".Trash", category: "trash", risk: "medium", selected: false, size: 780 * MiB, entries: 57, safety: "caution" },
  { id: "chrome_cache", label: "Cache do Chrome", rel: "Library/Caches/Google/Chrome", category: "browser", risk: "low", selected: false, size: 1.3 * GiB, entries: 4, nested: "user_caches", safety: "safe" },
  { id: "homebrew_cache", label: "Downloads do Homebrew", rel: "Library/Caches/Homebrew", category: "developer", risk: "low", selected: false, size: 2.2 * GiB, entries: 31, nested: "user_caches", safety: "safe" },
  { id: "pip_cache", label: "Cache do pip (Python)", rel: "Library/Caches/pip", category: "developer", risk: "low", selected: false, size: 410 * MiB, entries: 2, nested: "user_caches", safety: "safe" },
  { id: "jetbrains_caches", label: "Caches das IDEs JetBrains", rel: "Library/Caches/JetBrains", category: "developer", risk: "low", selected: false, size: 0, entries: 0, nested: "user_caches", safety: "safe" },
  { id: "maven_repo", label: "Repositório local do Maven", rel: ".m2/repository", category: "developer", risk: "medium", selected: false, size: 0, entries: 0, safety: "review" },
  { id: "xcode_archives", label: "Arquivos do Xcode (Archives)", rel: "Library/Developer/Xcode/Archives", category: "developer", risk: "medium", selected: false, size: 2.6 * GiB, entries: 5, safety: "caution" },
  { id: "slack_cache", label: "Slack — cache", rel: "Library/Application Support/Slack/Cache", category: "communication", risk: "low", selected: false, size: 820 * MiB, entries: 1, nested: "app_support_caches", safety: "safe" },
  { id: "docker_build_cache", label: "Docker build cache", rel: "docker-nimbra/build-cache", category: "developer", risk: "medium", selected: false, size: 3.4 * GiB, entries: 212, safety: "review", path: "docker://build-cache" },
  { id: "docker_dangling_images", label: "Imagens Docker dangling", rel: "docker-nimbra/dangling-images", category: "developer", risk: "medium", selected: false, size: 1.9 * GiB, entries: 7, safety: "review", path: "docker://dangling-images" },
  { id: "docker_stopped_old", label: "Containers Docker parados (≥14 dias)", rel: "docker-nimbra/stopped-old", category: "developer", risk: "medium", selected: false, size: 640 * MiB, entries: 3, safety: "review", path: "docker://stopped-containers-old" },
];

const childrenByBucket: Record<string, BreakdownItem[]> = {
  user_caches: buildChildren("user_caches", cacheChildren),
  user_logs: buildChildren("user_logs", logChildren),
  app_support_caches: buildChildren("app_support_caches", supportChildren),
};

/** "nimbra.mock.toolsThereButFailing": Docker is there and cannot run, so its rows are not read. */
export function sampleTargetScan(): TargetScan[] {
  const dockerFails = flag("nimbra.mock.toolsThereButFailing") === "1";
  return targets.map((t) => {
    const children = childrenByBucket[t.id];
    const size = children ? children.reduce((s, c) => s + c.size_bytes, 0) : Math.round(t.size);
    const scan: TargetScan = {
      id: t.id,
      label: t.label,
      description: `${t.label} (exemplo)`,
      rel_path: t.rel,
      category: t.category,
      risk: t.risk,
      default_selected: t.selected,
      path: t.path ?? `${HOME}/${t.rel}`,
      exists: size > 0,
      size_bytes: size,
      entries: children ? children.reduce((s, c) => s + c.member_count, 0) : t.entries,
      nested_in: t.nested ?? null,
      safety: t.safety,
    };
    if (children) scan.children = structuredClone(children);
    // "nimbra.mock.cacheMemberUnread": the first cache folder could not be wholly read.
    if (flag("nimbra.mock.cacheMemberUnread") === "1" && t.id === "user_caches" && scan.children?.[0]) {
      const first = scan.children[0];
      Object.assign(first, { default_selected: false, failure: { kind: "not_read" }, error: `not read: ${first.path}` });
    }
    if (dockerFails && t.id.startsWith("docker_")) {
      Object.assign(scan, { exists: false, size_bytes: 0, entries: 0 });
      scan.failure = { kind: "tool_unavailable", tool: "docker" };
      scan.error = "docker version: Permission denied (os error 13)";
    }
    return scan;
  });
}

function reportItem(id: string, path: string, bytes: number, entries: number, toTrash: boolean): CleanItemReport {
  return {
    id,
    path,
    bytes,
    entries_removed: entries,
    errors: [],
    to_trash: toTrash,
    trash_failed: [],
    error_reasons: [],
    trash_failed_reasons: [],
  };
}

/**
 * "nimbra.mock.cleanFails" names an item whose folder macOS does not let go on a real run;
 * "nimbra.mock.cleanTrashRefused" one whose entry the Trash refuses because it is in use.
 */
export function sampleCleanReport(ids: string[], dryRun: boolean): CleanReport {
  const wanted = new Set(ids);
  const items: CleanItemReport[] = [];
  for (const child of Object.values(childrenByBucket).flat()) {
    if (wanted.has(child.id) && !child.running) {
      items.push(reportItem(child.id, child.path, child.size_bytes, child.member_count, true));
    }
  }
  for (const scan of sampleTargetScan()) {
    if (!wanted.has(scan.id) || scan.children) continue;
    const toTrash = scan.id !== "user_trash" && !scan.id.startsWith("docker_");
    items.push(reportItem(scan.id, scan.path, scan.size_bytes, scan.entries, toTrash));
  }
  const refused = flag("nimbra.mock.cleanFails");
  for (const item of items) {
    if (dryRun || item.id !== refused) continue;
    item.errors = [`${item.path}/data: Operation not permitted (os error 1)`];
    item.error_reasons = [{ kind: "permission" }];
  }
  const busy = flag("nimbra.mock.cleanTrashRefused");
  for (const item of items) {
    if (dryRun || item.id !== busy) continue;
    item.trash_failed = [`${item.path}/Cache.db`];
    item.trash_failed_reasons = [{ kind: "in_use" }];
  }
  const total = items.reduce((s, i) => s + i.bytes, 0);
  const trashed = items.filter((i) => i.to_trash).reduce((s, i) => s + i.bytes, 0);
  return { dry_run: dryRun, total_bytes: total, items, trashed_bytes: trashed, permanent_bytes: total - trashed };
}

export function sampleDeletePermanently(paths: string[]): CleanReport {
  return {
    dry_run: false,
    total_bytes: 0,
    items: [reportItem("user_caches", `${HOME}/Library/Caches`, 0, paths.length, false)],
    trashed_bytes: 0,
    permanent_bytes: 0,
  };
}

type PrivacyRow = [owner: string, app: string, bundle: string, kind: PrivacyKind, bytes: number, running: boolean, paths: string[]];

const chromeProfile = `${HOME}/Library/Application Support/Google/Chrome/Default`;
const firefoxProfile = `${HOME}/Library/Application Support/Firefox/Profiles/x1y2z3.default-release`;

const privacyRows: PrivacyRow[] = [
  ["safari", "Safari", "com.apple.Safari", "cache", 310 * MiB, false, [`${HOME}/Library/Caches/com.apple.Safari/WebKitCache`]],
  ["safari", "Safari", "com.apple.Safari", "history", 18 * MiB, false, [`${HOME}/Library/Safari/History.db`, `${HOME}/Library/Safari/History.db-wal`]],
  ["safari", "Safari", "com.apple.Safari", "cookies", 2 * MiB, false, [`${HOME}/Library/Cookies/Cookies.binarycookies`]],
  ["chrome", "Google Chrome", "com.google.Chrome", "cache", 1.3 * GiB, true, [`${HOME}/Library/Caches/Google/Chrome/Default/Cache`]],
  ["chrome", "Google Chrome", "com.google.Chrome", "history", 42 * MiB, true, [`${chromeProfile}/History`, `${chromeProfile}/Visited Links`]],
  ["chrome", "Google Chrome", "com.google.Chrome", "cookies", 6 * MiB, true, [`${chromeProfile}/Cookies`]],
  ["chrome", "Google Chrome", "com.google.Chrome", "passwords", 512 * KiB, true, [`${chromeProfile}/Login Data`]],
  ["firefox", "Firefox", "org.mozilla.firefox", "cache", 150 * MiB, false, [`${HOME}/Library/Caches/Firefox/Profiles/x1y2z3.default-release`]],
  ["firefox", "Firefox", "org.mozilla.firefox", "cookies", 4 * MiB, false, [`${firefoxProfile}/cookies.sqlite`]],
  ["firefox", "Firefox", "org.mozilla.firefox", "sessions", 3 * MiB, false, [`${firefoxProfile}/sessionstore.jsonlz4`]],
  ["system", "macOS", "", "recent_items", 96 * KiB, false, [`${HOME}/Library/Application Support/com.apple.sharedfilelist/com.apple.LSSharedFileList.RecentDocuments.sfl3`]],
];

export function samplePrivacyTargets(): PrivacyTarget[] {
  // A trace whose files all went to the Trash is not found any more.
  const gone = (paths: string[]) => paths.every((p) => mock.trashedPaths.has(p));
  return privacyRows.filter((row) => !gone(row[6])).map(([owner, app, bundle, kind, bytes, running, paths]) => ({
    id: `${owner}:${kind}`,
    owner,
    app_name: app,
    bundle_id: bundle,
    kind,
    default_selected: kind === "cache",
    running,
    paths: [...paths],
    bytes: Math.round(bytes),
  })).map((row, i) =>
    // "nimbra.mock.privacyNotRead": the first row's folder could not be wholly read.
    i === 0 && flag("nimbra.mock.privacyNotRead") === "1"
      ? { ...row, default_selected: false, not_read: row.paths.slice(0, 1) }
      : row,
  );
}

/** "nimbra.mock.privacyFails" names a file that the Trash refuses on a real run. */
export function samplePrivacyClean(ids: string[], dryRun: boolean): PrivacyCleanReport {
  const byId = new Map(samplePrivacyTargets().map((t) => [t.id, t]));
  const refused = flag("nimbra.mock.privacyFails");
  const fails = (p: string) => !dryRun && refused !== null && refused !== "" && p.endsWith(`/${refused}`);
  const items = ids
    .map((id) => byId.get(id))
    .filter((t): t is PrivacyTarget => t !== undefined)
    .map((t) => {
      const errors = t.running ? [] : t.paths.filter(fails);
      return {
        id: t.id,
        bytes: t.bytes,
        paths: t.paths,
        trashed: dryRun || t.running ? [] : t.paths.filter((p) => !fails(p)),
        errors,
        skipped_running: t.running,
        error_reasons: errors.map(() => ({ kind: "permission" as const })),
      };
    });
  const total = items.filter((i) => !i.skipped_running).reduce((s, i) => s + i.bytes, 0);
  if (!dryRun) for (const item of items) for (const p of item.trashed) mock.trashedPaths.add(p);
  return { dry_run: dryRun, total_bytes: total, items };
}

/** The saved whitelist; "nimbra.mock.whitelistUnreadable" makes it unreadable. */
export function sampleWhitelist(): Whitelist {
  if (flag("nimbra.mock.whitelistUnreadable") === "1") throw new Error("whitelist.json: unreadable (sample)");
  return { excluded_target_ids: [], excluded_rel_paths: [] };
}
