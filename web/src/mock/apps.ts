// Installed applications, uninstall plans, startup items, updates and leftovers in browser mode.
import type {
  ApiError,
  AppUpdatesReport,
  InstalledApp,
  LeftoverItem,
  OrphanGroup,
  StartupItem,
  TrashOrphansReport,
  UninstallExtras,
  UninstallReport,
} from "../api/types";
import { GiB, HOME, KiB, MiB, daysAgo, flag } from "./state";

const app = (name: string, bundle: string, version: string, size: number, path = `/Applications/${name}.app`): InstalledApp => ({
  name,
  bundle_id: bundle,
  version,
  path,
  size_bytes: Math.round(size),
  protected: bundle.startsWith("com.apple."),
  icon_base64: null,
  bundle_unread: false,
  folder_unread: false,
});

/** "nimbra.mock.appsUnread": this app's Info.plist could not be read (the rest read as usual). */
const UNREAD_APP = "/Applications/Little Snitch Network Monitor.app";
const appsUnread = () => flag("nimbra.mock.appsUnread") === "1";
/** "nimbra.mock.appsFolderUnread": the home folder's Applications could not be listed (a disk not connected). */
const USER_APPS = `${HOME}/Applications`;
const appsFolderUnread = () => flag("nimbra.mock.appsFolderUnread") === "1";

function notRead(path: string): ApiError {
  return {
    code: "not_read",
    params: { path, reason_kind: "not_read" },
    message: `${path}: não foi possível ler — nada que dependa disso foi tocado`,
  };
}

const apps: InstalledApp[] = [
  app("Figma", "com.figma.Desktop", "124.3.2", 410 * MiB),
  app("Little Snitch Network Monitor", "at.obdev.littlesnitch.networkmonitor", "6.1.2", 95 * MiB),
  app("Safari", "com.apple.Safari", "18.1", 24 * MiB),
  app("Slack", "com.tinyspeck.slackmacgap", "4.41.97", 520 * MiB),
  app("Spotify", "com.spotify.client", "1.2.48", 380 * MiB),
  app("Visual Studio Code", "com.microsoft.VSCode", "1.95.2", 610 * MiB),
  app("Xcode", "com.apple.dt.Xcode", "16.1", 11.8 * GiB),
];

// "nimbra.mock.sizesUnread": the first app and the first leftover have a part that could not be read.
const sizesUnread = () => flag("nimbra.mock.sizesUnread") === "1";

export function sampleApps(): InstalledApp[] {
  const listed = apps.map((a, i) =>
    appsUnread() && a.path === UNREAD_APP
      ? { ...a, bundle_id: null, version: null, bundle_unread: true }
      : { ...a, ...(sizesUnread() && i === 0 ? { size_unread: true } : {}) },
  );
  if (!appsFolderUnread()) return listed;
  const folder: InstalledApp = { ...app("Applications", "", "", 0, USER_APPS), bundle_id: null, version: null, bundle_unread: true, folder_unread: true };
  return [...listed, folder];
}

function planFor(target: InstalledApp): LeftoverItem[] {
  const id = target.bundle_id ?? target.name;
  const L = `${HOME}/Library`;
  const item = (path: string, kind: string, size: number, selected = true): LeftoverItem => ({
    path,
    kind,
    size_bytes: Math.round(size),
    default_selected: selected,
  });
  return [
    item(target.path, "Aplicativo", target.size_bytes),
    item(`${L}/Application Support/${id}`, "Application Support", 96 * MiB),
    item(`${L}/Caches/${id}`, "Cache", 140 * MiB),
    item(`${L}/Preferences/${id}.plist`, "Preferências", 12 * KiB),
    item(`${L}/Saved Application State/${id}.savedState`, "Estado salvo", 64 * KiB),
    item(`${L}/LaunchAgents/${id}.helper.plist`, "Agente de inicialização", 4 * KiB),
    item(`${L}/Group Containers/group.${id}`, "Group Container (pode ser compartilhado)", 22 * MiB, false),
    item(`${L}/QuickLook/${target.name}.qlgenerator`, "Quick Look", 1.2 * MiB),
    item(`${L}/Logs/DiagnosticReports/${target.name}-2024-05-01-101500.ips`, "Relatório de falha", 48 * KiB),
  ];
}

function extrasFor(target: InstalledApp): UninstallExtras {
  const extras: UninstallExtras = {
    in_dock: true,
    system_launch_items: [],
    personal_data: [],
    vendor_uninstaller: null,
    security_software: false,
    dock_unreadable: null,
  };
  if (target.name === "Spotify") {
    extras.in_dock = false;
    extras.system_launch_items = ["/Library/LaunchDaemons/com.spotify.client.helper.plist"];
    extras.vendor_uninstaller = "/Applications/Spotify.app/Contents/Resources/Uninstall Spotify.app";
  }
  // "nimbra.mock.dockUnreadable": defaults could not read the Dock's preferences.
  if (flag("nimbra.mock.dockUnreadable") === "1") {
    extras.in_dock = false;
    extras.dock_unreadable = { kind: "tool_failed", tool: "defaults" };
  }
  if (target.name === "Figma") {
    extras.personal_data = [
      { kind: "icloud", path: `${HOME}/Library/Mobile Documents/com~apple~CloudDocs/Figma`, size_bytes: 340 * MiB },
    ];
  }
  return extras;
}

export interface UninstallSampleOptions {
  dryRun: boolean;
  skipPaths?: string[];
  keepApp?: boolean;
  removeFromDock?: boolean;
}

/** A path spelled once: repeated and trailing slashes and "." parts dropped, as the host compares. */
function normalisedPath(path: string): string {
  const parts = path.split("/").filter((part) => part !== "" && part !== ".");
  return (path.startsWith("/") ? "/" : "") + parts.join("/");
}

export function sampleUninstall(path: string, options: UninstallSampleOptions): UninstallReport {
  if (appsUnread() && path === UNREAD_APP) throw notRead(UNREAD_APP);
  const target = apps.find((a) => a.path === path) ?? apps[0];
  const skip = new Set((options.skipPaths ?? []).map(normalisedPath));
  const items = planFor(target)
    .filter((i) => !(options.keepApp && i.kind === "Aplicativo"))
    .filter((i) => !skip.has(normalisedPath(i.path)));
  // "nimbra.mock.appBundleStays" makes the bundle refuse to move: the run stops there.
  const stopped = !options.dryRun && !options.keepApp && flag("nimbra.mock.appBundleStays") === "1";
  const trashed = options.dryRun || stopped ? [] : items.map((i) => i.path);
  const dockRemoved = !options.dryRun && !stopped && !options.keepApp && !!options.removeFromDock;
  return {
    dry_run: options.dryRun,
    keep_app: !!options.keepApp,
    app_running: false,
    app: { ...target, ...(sizesUnread() && target === apps[0] ? { size_unread: true } : {}) },
    items,
    total_bytes: items.filter((i) => options.dryRun || trashed.includes(i.path)).reduce((s, i) => s + i.size_bytes, 0),
    trashed,
    errors: stopped ? [`${target.path}: Operation not permitted`] : [],
    extras: extrasFor(target),
    dock_removed: dockRemoved,
    login_item_removed: false,
    // "nimbra.mock.dockNotRestarted": pgrep could not tell which Dock runs.
    dock_restart_failed:
      dockRemoved && flag("nimbra.mock.dockNotRestarted") === "1" ? { kind: "tool_failed", tool: "pgrep" } : null,
    // A helper's cache that the unread app might own stays out of the plan.
    left_out: appsUnread() ? [`${HOME}/Library/Caches/${target.bundle_id ?? target.name}.helper`] : [],
    apps_not_read: appsUnread() ? [UNREAD_APP] : [],
  };
}

export function sampleStartupItems(): StartupItem[] {
  const agents = `${HOME}/Library/LaunchAgents`;
  return [
    { id: "launch_agent_com.spotify.webhelper", label: "com.spotify.webhelper", kind: "launch_agent", path: `${agents}/com.spotify.webhelper.plist`, enabled: true, managed_by_system: false },
    { id: "launch_agent_com.google.keystone.agent", label: "com.google.keystone.agent", kind: "launch_agent", path: `${agents}/com.google.keystone.agent.plist`, enabled: true, managed_by_system: false },
    { id: "login_item_Dropbox", label: "Dropbox", kind: "login_item", path: "/Applications/Dropbox.app", enabled: true, managed_by_system: true },
    // "nimbra.mock.startupUnread": an agent file that is there but cannot be read.
    ...(flag("nimbra.mock.startupUnread") === "1"
      ? [{ id: "launch_agent_com.example.locked", label: "com.example.locked", kind: "launch_agent" as const, path: `${agents}/com.example.locked.plist`, enabled: false, managed_by_system: false, not_read: true }]
      : []),
  ];
}

/**
 * "nimbra.mock.updatesUnanswered" makes every feed fail, with no Homebrew to ask;
 * "nimbra.mock.homebrewFails" makes Homebrew fail while the feeds answer with nothing new;
 * "nimbra.mock.toolsThereButFailing" gives a brew that is there and cannot run.
 */
export function sampleAppUpdates(): AppUpdatesReport {
  if (flag("nimbra.mock.updatesUnanswered") === "1") return { updates: [], checked: 4, failed: 4, homebrew_available: false };
  if (flag("nimbra.mock.homebrewFails") === "1")
    return {
      updates: [],
      checked: 4,
      failed: 0,
      homebrew_available: true,
      homebrew_failure: { kind: "tool_failed", tool: "brew" },
      homebrew_error: "brew outdated: exit status: 1",
    };
  if (flag("nimbra.mock.toolsThereButFailing") === "1")
    return {
      updates: [],
      checked: 4,
      failed: 0,
      homebrew_available: false,
      homebrew_failure: { kind: "tool_unavailable", tool: "brew" },
      homebrew_error: "brew outdated: Permission denied (os error 13)",
    };
  return {
    updates: [
      { name: "Figma", bundle_id: "com.figma.Desktop", path: "/Applications/Figma.app", installed_version: "124.3.2", latest_version: "124.5.0", source: "sparkle", command: null },
      { name: "visual-studio-code", bundle_id: null, path: "", installed_version: "1.95.2", latest_version: "1.96.0", source: "homebrew", command: "brew upgrade --cask visual-studio-code" },
    ],
    checked: 4,
    failed: 0,
    homebrew_available: true,
    apps_not_read: appsFolderUnread() ? [USER_APPS] : [],
  };
}

function orphan(bundle: string, ageDays: number, userData: boolean, sizes: [string, string, number][]): OrphanGroup {
  const modified = daysAgo(ageDays);
  const items = sizes.map(([folder, kind, size]) => ({
    path: `${HOME}/Library/${folder}/${bundle}${kind.startsWith("Preferências") ? ".plist" : ""}`,
    kind,
    size_bytes: Math.round(size),
    modified_secs: modified,
  }));
  return {
    bundle_id: bundle,
    items,
    total_bytes: items.reduce((s, i) => s + i.size_bytes, 0),
    last_modified_secs: modified,
    recently_used: ageDays <= 30,
    may_contain_user_data: userData,
  };
}

export function sampleOrphans(): OrphanGroup[] {
  // An app whose identifiers could not be read may own any of them: none is offered.
  if (appsUnread()) throw notRead(UNREAD_APP);
  const groups = orphanGroups();
  if (sizesUnread() && groups[0]?.items[0]) groups[0].items[0] = { ...groups[0].items[0], size_unread: true };
  return groups;
}

function orphanGroups(): OrphanGroup[] {
  return [
    orphan("com.evernote.Evernote", 900, true, [
      ["Application Support", "Application Support", 1.2 * GiB],
      ["Caches", "Cache", 310 * MiB],
      ["Preferences", "Preferências", 24 * KiB],
    ]),
    orphan("com.skype.skype", 120, false, [
      ["Caches", "Cache", 420 * MiB],
      ["Logs", "Logs", 18 * MiB],
    ]),
    orphan("com.notion.id", 2, true, [
      ["Containers", "Container (sandbox)", 260 * MiB],
      ["HTTPStorages", "HTTP Storage", 2 * MiB],
    ]),
  ];
}

/** "nimbra.mock.orphansFails" names the last component of a leftover the Trash refuses. */
export function sampleTrashOrphans(paths: string[], dryRun: boolean): TrashOrphansReport {
  const sizes = new Map(orphanGroups().flatMap((g) => g.items.map((i) => [i.path, i.size_bytes] as const)));
  if (appsUnread())
    return { dry_run: dryRun, total_bytes: 0, trashed: [], errors: [], error_reasons: [], rejected: paths.map(() => notRead(UNREAD_APP)) };
  const refused = flag("nimbra.mock.orphansFails");
  const fails = (p: string) => !dryRun && refused !== null && refused !== "" && p.endsWith(`/${refused}`);
  const trashed = paths.filter((p) => sizes.has(p) && !fails(p));
  const stayed = paths.filter((p) => sizes.has(p) && fails(p));
  return {
    dry_run: dryRun,
    total_bytes: trashed.reduce((s, p) => s + (sizes.get(p) ?? 0), 0),
    trashed,
    errors: stayed.map((p) => `${p}: trashItemAtURL failed: Operation not permitted`),
    error_reasons: stayed.map(() => ({ kind: "permission" as const })),
    rejected: [],
  };
}
