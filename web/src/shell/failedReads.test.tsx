// Every reading a screen makes, failing in turn, in both languages: the screen says which
// reading failed, offers to read again (and the reading comes back when it does), and no
// figure drawn from that reading shows as a number. The first-reading table beside this
// one checks the wording of each screen's first note; this one covers every later read.
// A reading fails in two orders: from the first, or once it has worked (the order "worked,
// then failed"), when what the screen drew from it must no longer stand as current nor be
// offered for removal. Each row loads the interface afresh, so no store keeps a figure
// from the row before.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const calls = new Set<string>();
/** Calls of this row not answered yet: the figures are looked at once the screen has every answer. */
let inFlight = 0;
/** The row the calls belong to: the answers of an earlier row's screen count for none. */
let rowNumber = 0;

/**
 * The sample answers without their delay: the rows wait for what the screen shows, never a
 * clock. Each row's interface has calls of its own: a timer an earlier row left (a refresh
 * after a removal) answers, but counts for no later row.
 */
function answerCalls(born: number) {
  vi.doMock("../api/call", async (original) => {
    const real = await original<typeof import("../api/call")>();
    const { sampleFailure } = await import("../mock/state");
    return {
      ...real,
      callBackend: (command: string, _args: unknown, sample: () => unknown) => {
        const counted = born === rowNumber;
        if (counted) {
          calls.add(command);
          inFlight++;
        }
        return new Promise((resolve, reject) => {
          setTimeout(() => {
            try {
              const failure = sampleFailure(command);
              if (failure) throw failure;
              resolve(sample());
            } catch (error) {
              reject(error);
            } finally {
              setTimeout(() => {
                if (counted && born === rowNumber) inFlight--;
              }, 1);
            }
          }, 1);
        });
      },
    };
  });
}

const FAILING = "nimbra.mock.failingCommands";
/** Any command: the sample failure is the same for all. */
const FAILED_ANY = "any";
const LOCALES = ["en", "pt-BR"] as const;

type ScreenId = keyof typeof import("./screens").SCREENS;

/**
 * What the user does: a control pressed by its name (a dictionary key), an element clicked
 * (a row of a list, a switch), the window coming back into view (which reads the live
 * figures again), or the clock moved on (a kept answer goes stale and is read again).
 */
type Step =
  | {
      role: "button" | "tab";
      /** Dictionary key of the control's name. */
      name: string;
    }
  | { click: string }
  | { event: "focus" | "nimbra:trashed" }
  | { clock: number };

/**
 * The order "worked, then failed": the reading works first (the row's `steps` taken while
 * it does), and the screen draws from it; then its command fails and the user's step that
 * reads again is taken.
 */
interface Worked {
  /** The user's step that reads again, once the reading has worked. */
  again: Step[];
  /**
   * Where the figures drawn from the reading show: each holds a number once it worked (so
   * there is something a failure could take away), and none after it failed, unless inside
   * `kept`; a place gone from the screen shows nothing.
   */
  drawn: string[];
  /**
   * Controls that act on what the reading drew (a removal, a choice of items): there and
   * enabled once it worked, gone or disabled after it failed.
   */
  offered?: string[];
  /**
   * Where the reading's items are ticked for a removal: some are once it worked (preselected,
   * or by the row's steps), none after it failed.
   */
  ticks?: string;
  /** The mark of figures kept plainly as those of the last reading that worked. */
  kept?: string;
  /** Commands the steps call that are not readings of the screen: a removal, the figures it refreshes. */
  acts?: string[];
}

interface Row {
  screen: ScreenId;
  command: string;
  /** Names a row apart from another of the same screen, command and order. */
  case?: string;
  /** Dictionary key of what the note names as being read. */
  what: string;
  /** What the user does before the reading starts. */
  steps?: Step[];
  /** Dictionary key of the button that reads again; "common.retry" when not given. */
  retry?: string;
  /** Web-storage entries the screen starts from. */
  storage?: Record<string, string>;
  /**
   * The note is the text itself, whole: the assistant's failure before any request, which
   * has no "why" of its own; a provider key is saved, and no provider may be asked.
   */
  whole?: boolean;
  /** How many places say the failure: one, unless each of the reading's rows says it for its own figure. */
  said?: number;
  /** Where the figures drawn from this reading show: "—", never a number. */
  figures?: string[];
  /** Another screen mounted beside, as the shell keeps each screen it has shown: the steps may act on it. */
  beside?: ScreenId;
  worked?: Worked;
}

/** Items ticked for a removal. */
const TICKED = "input[type=checkbox]:checked, .list-row.selected, .photo-card.selected";
const tickedIn = (where: string) =>
  [...document.querySelectorAll(where)].flatMap((place) => [...place.querySelectorAll(TICKED)]);

const scan: Step = { role: "button", name: "dashboard.smartScan" };
const rescan: Step = { role: "button", name: "dashboard.rescan" };
const focus: Step = { event: "focus" };
const advanced = { "nimbra.projects.advanced.v1": "1" };

const rows: Row[] = [
  { screen: "dashboard", command: "scan_caches_with_whitelist", what: "failedStep.cleanScan" },
  {
    screen: "dashboard",
    command: "scan_caches_with_whitelist",
    what: "failedStep.cleanScan",
    steps: [scan],
    figures: ["[data-testid=home-hero] .home-big-figure", "[data-testid=home-clean]", "[data-testid=quick-clean] .quick-value", "[data-row=dev] .cell-size"],
  },
  { screen: "dashboard", command: "get_whitelist", what: "common.whitelistNotRead" },
  { screen: "dashboard", command: "volume_space", what: "home.volumeFailed" },
  { screen: "dashboard", command: "scan_trash_bin", what: "failedStep.trash", figures: ["[data-testid=quick-trash] .quick-value"] },
  {
    screen: "dashboard",
    command: "scan_trash_bin",
    what: "failedStep.trash",
    steps: [scan],
    figures: ["[data-testid=quick-trash] .quick-value", "[data-row=trash] .cell-size", ".home-review .card-head"],
  },
  { screen: "dashboard", command: "find_orphans", what: "failedStep.leftoversScan", steps: [scan], figures: ["[data-row=orphans] .cell-size"] },
  {
    screen: "dashboard",
    command: "scan_forgotten",
    what: "dashboard.tileForgottenNotRead",
    steps: [scan],
    retry: "dashboard.rescan",
    // Installers and backups come from this one scan: each row says why it has no figure.
    said: 2,
    figures: ["[data-row=installers] .cell-size", "[data-row=backups] .cell-size"],
  },
  { screen: "dashboard", command: "scan_projects", what: "failedStep.buildScan", steps: [scan], figures: ["[data-row=dev] .cell-size"] },
  { screen: "dashboard", command: "list_apps", what: "failedStep.appsList", steps: [scan], figures: ["[data-testid=quick-uninstall] .quick-value"] },
  { screen: "clean", command: "scan_caches_with_whitelist", what: "failedStep.cleanScan", retry: "clean.rescan" },
  { screen: "clean", command: "get_whitelist", what: "common.whitelistNotRead" },
  { screen: "clean", command: "scan_trash_bin", what: "failedStep.trash", figures: [".clean-trash-row .cell-size"] },
  // The inline assistant reads the user's choices before each request.
  {
    screen: "clean",
    command: "get_assistant_prefs",
    what: "assistant.errors.PREFS_NOT_READ",
    whole: true,
    steps: [{ role: "button", name: "assistant.chips.whatCanClean" }],
    retry: "assistant.inline.retry",
  },
  { screen: "doctor", command: "run_doctor", what: "doctor.loadFailed", retry: "doctor.rerun" },
  { screen: "optimize", command: "optimize_status", what: "failedStep.optimizeStatus", retry: "status.refreshButton" },
  { screen: "dev", command: "scan_projects", what: "failedStep.buildScan", retry: "projects.rescan" },
  { screen: "dev", command: "scan_worktrees", what: "failedStep.worktreesScan", retry: "projects.rescan" },
  { screen: "dev", command: "scan_devtools", what: "failedStep.toolsScan", storage: advanced, retry: "projects.rescan" },
  { screen: "dev", command: "scan_caches_with_whitelist", what: "failedStep.toolCachesScan", storage: advanced, retry: "projects.rescan" },
  { screen: "dev", command: "get_whitelist", what: "common.whitelistNotRead", storage: advanced },
  {
    screen: "dev",
    command: "scan_projects",
    what: "failedStep.buildScan",
    retry: "projects.rescan",
    worked: { again: [{ click: ".dev-roots .icon-btn" }], drawn: [".dev-build .cell-size"] },
  },
  {
    screen: "dev",
    command: "scan_worktrees",
    what: "failedStep.worktreesScan",
    retry: "projects.rescan",
    worked: { again: [{ click: ".dev-worktrees .icon-btn" }], drawn: [".dev-worktrees ul.list"] },
  },
  {
    screen: "dev",
    command: "scan_devtools",
    what: "failedStep.toolsScan",
    storage: advanced,
    retry: "projects.rescan",
    worked: { again: [{ click: ".dev-tools .icon-btn" }], drawn: [".dev-tools .list"], offered: [".dev-tools .list .btn"] },
  },
  {
    screen: "dev",
    command: "scan_caches_with_whitelist",
    what: "failedStep.toolCachesScan",
    storage: advanced,
    retry: "projects.rescan",
    worked: { again: [{ click: ".dev-caches .icon-btn" }], drawn: [".dev-caches .cell-size"] },
  },
  { screen: "disk", command: "get_whitelist", what: "common.whitelistNotRead" },
  { screen: "disk", command: "build_disk_map", what: "disk.scanFailed", steps: [{ role: "button", name: "disk.scanButton" }], retry: "disk.scanButton" },
  { screen: "large", command: "find_large_files", what: "failedStep.largeScan", retry: "large.scanButton" },
  {
    screen: "duplicates",
    command: "find_duplicates",
    what: "failedStep.duplicatesSearch",
    steps: [{ role: "button", name: "duplicates.scanButton" }],
    retry: "duplicates.scanButton",
  },
  {
    screen: "duplicates",
    command: "find_similar_photos",
    what: "failedStep.photosSearch",
    steps: [{ role: "tab", name: "duplicates.tabSimilar" }, { role: "button", name: "similar.scanButton" }],
    retry: "similar.scanButton",
  },
  { screen: "startup", command: "list_startup_items", what: "failedStep.startupList" },
  { screen: "uninstall", command: "list_apps", what: "uninstall.listFailed" },
  {
    screen: "uninstall",
    command: "find_orphans",
    what: "failedStep.leftoversScan",
    steps: [{ role: "tab", name: "uninstall.tabOrphans" }],
    retry: "orphans.rescan",
  },
  {
    screen: "uninstall",
    command: "check_app_updates",
    what: "failedStep.updatesCheck",
    steps: [{ role: "tab", name: "uninstall.tabUpdates" }, { role: "button", name: "updates.check" }],
    retry: "updates.check",
  },
  { screen: "privacy", command: "scan_privacy", what: "failedStep.privacyScan", retry: "privacy.rescan" },
  { screen: "trash", command: "scan_trash_bin", what: "failedStep.trash", retry: "trash.refresh" },
  { screen: "history", command: "trash_history", what: "failedStep.history" },
  { screen: "status", command: "system_status", what: "status.loadFailed" },
  { screen: "status", command: "status_extras", what: "status.processesFailed" },
  { screen: "status", command: "status_counters", what: "status.countersFailed" },
  { screen: "settings", command: "get_whitelist", what: "whitelist.loadError" },
  { screen: "settings", command: "launch_at_login_status", what: "settings.launchAtLoginUnread" },
  { screen: "settings", command: "get_assistant_prefs", what: "settings.assistant.prefsUnread" },
  {
    screen: "clean",
    command: "scan_trash_bin",
    what: "failedStep.trash",
    worked: { again: [{ role: "button", name: "clean.rescan" }], drawn: [".clean-trash-row .cell-size"] },
  },
  // The home screen: the live disk figures, and each reading of the smart scan, failing
  // on the user's next step once they worked.
  {
    screen: "dashboard",
    command: "volume_space",
    what: "home.volumeFailed",
    worked: { again: [focus], drawn: ["[data-testid=home-hero] .home-big-figure", ".home-sub", "[data-testid=capacity-bar]", ".capacity-legend"] },
  },
  {
    screen: "dashboard",
    command: "volume_space",
    case: "after a scan",
    what: "home.volumeFailed",
    steps: [scan],
    worked: { again: [focus], drawn: ["[data-testid=home-projection]", "[data-testid=capacity-bar]", ".capacity-legend"] },
  },
  {
    screen: "dashboard",
    command: "scan_caches_with_whitelist",
    what: "failedStep.cleanScan",
    steps: [scan],
    worked: {
      again: [rescan],
      drawn: ["[data-testid=home-hero] .home-big-figure", "[data-testid=quick-clean] .quick-value", "[data-testid=home-map]"],
      offered: ["[data-testid=home-clean]"],
    },
  },
  {
    screen: "dashboard",
    command: "get_whitelist",
    what: "common.whitelistNotRead",
    steps: [scan],
    worked: {
      again: [rescan],
      drawn: ["[data-testid=home-hero] .home-big-figure", "[data-testid=quick-clean] .quick-value"],
      offered: ["[data-testid=home-clean]"],
    },
  },
  {
    screen: "dashboard",
    command: "scan_trash_bin",
    what: "failedStep.trash",
    steps: [scan],
    worked: { again: [rescan], drawn: ["[data-testid=quick-trash] .quick-value", "[data-row=trash] .cell-size"] },
  },
  // Without a scan the Trash tile reads the bin alone, and again after each move into it.
  {
    screen: "dashboard",
    command: "scan_trash_bin",
    case: "the tile alone",
    what: "failedStep.trash",
    worked: { again: [{ event: "nimbra:trashed" }], drawn: ["[data-testid=quick-trash] .quick-value"] },
  },
  {
    screen: "dashboard",
    command: "find_orphans",
    what: "failedStep.leftoversScan",
    steps: [scan],
    worked: { again: [rescan], drawn: ["[data-row=orphans] .cell-size"] },
  },
  {
    screen: "dashboard",
    command: "scan_forgotten",
    what: "dashboard.tileForgottenNotRead",
    steps: [scan],
    retry: "dashboard.rescan",
    said: 2,
    worked: {
      again: [rescan],
      drawn: ["[data-row=installers] .cell-size", "[data-row=backups] .cell-size"],
      offered: ["[data-row=installers] button", "[data-row=backups] button"],
    },
  },
  {
    screen: "dashboard",
    command: "scan_projects",
    what: "failedStep.buildScan",
    steps: [scan],
    worked: { again: [rescan], drawn: ["[data-row=dev] .cell-size"] },
  },
  {
    screen: "dashboard",
    command: "list_apps",
    what: "failedStep.appsList",
    steps: [scan],
    // The list is kept five minutes: the scan after that reads it again.
    worked: { again: [{ clock: 6 * 60_000 }, rescan], drawn: ["[data-testid=quick-uninstall] .quick-value"] },
  },
  // The large-files tile draws from the search of the large-files screen.
  {
    screen: "dashboard",
    command: "find_large_files",
    what: "failedStep.largeScan",
    beside: "large",
    worked: { again: [{ role: "button", name: "large.scanButton" }], drawn: ["[data-testid=quick-large] .quick-value"] },
  },
  // The clean screen: a rescan, and the rescan after a real clean.
  {
    screen: "clean",
    command: "scan_caches_with_whitelist",
    what: "failedStep.cleanScan",
    retry: "clean.rescan",
    worked: {
      again: [{ role: "button", name: "clean.rescan" }],
      drawn: [".clean-section .card-actions", ".clean-list .cell-size"],
      offered: ["[data-testid=clean-main]"],
      ticks: ".clean-list",
    },
  },
  {
    screen: "clean",
    command: "scan_caches_with_whitelist",
    case: "after a real clean",
    what: "failedStep.cleanScan",
    retry: "clean.rescan",
    worked: {
      again: [{ click: ".dry-banner [role=switch]" }, { click: "[data-testid=clean-main]" }, { click: ".modal-actions .danger" }],
      drawn: [".clean-section .card-actions", ".clean-list .cell-size"],
      offered: ["[data-testid=clean-main]"],
      ticks: ".clean-list",
      acts: ["clean_selected_with_whitelist", "volume_space"],
    },
  },
  // The assistant's choices, read before each request: the first request reads them.
  {
    screen: "clean",
    command: "get_assistant_prefs",
    what: "assistant.errors.PREFS_NOT_READ",
    whole: true,
    steps: [{ role: "button", name: "assistant.chips.whatCanClean" }],
    retry: "assistant.inline.retry",
    worked: { again: [{ role: "button", name: "assistant.chips.whatCanClean" }], drawn: [] },
  },
  // What the whitelist draws is the choice made for the user.
  {
    screen: "clean",
    command: "get_whitelist",
    what: "common.whitelistNotRead",
    worked: { again: [{ role: "button", name: "clean.rescan" }], drawn: [], offered: ["[data-testid=clean-main]"], ticks: ".clean-list" },
  },
  {
    screen: "disk",
    command: "build_disk_map",
    what: "disk.scanFailed",
    steps: [{ role: "button", name: "disk.scanButton" }, { click: ".disk-top-row" }],
    retry: "disk.scanButton",
    worked: {
      again: [{ role: "button", name: "disk.rescan" }],
      drawn: [".disk-toolbar strong", ".disk-map-card .treemap"],
      offered: ["#disk-trash"],
    },
  },
  {
    screen: "large",
    command: "find_large_files",
    what: "failedStep.largeScan",
    retry: "large.scanButton",
    steps: [{ click: ".large-list .list-row" }],
    worked: {
      again: [{ role: "button", name: "large.scanButton" }],
      drawn: [".large-list .cell-size"],
      offered: ["#large-trash"],
      ticks: ".large-list",
    },
  },
  {
    screen: "duplicates",
    command: "find_duplicates",
    what: "failedStep.duplicatesSearch",
    steps: [{ role: "button", name: "duplicates.scanButton" }, { role: "button", name: "duplicates.markExtras" }],
    retry: "duplicates.scanButton",
    worked: {
      again: [{ role: "button", name: "duplicates.scanButton" }],
      drawn: [".dup-group-head"],
      offered: ["#dup-trash", "#dup-mark-extras"],
      ticks: ".dup-group",
    },
  },
  {
    screen: "duplicates",
    command: "find_similar_photos",
    what: "failedStep.photosSearch",
    steps: [
      { role: "tab", name: "duplicates.tabSimilar" },
      { role: "button", name: "similar.scanButton" },
      { role: "button", name: "similar.selectCopies" },
    ],
    retry: "similar.scanButton",
    worked: {
      again: [{ role: "button", name: "similar.scanButton" }],
      drawn: [".similar-group .dup-group-head"],
      offered: ["#similar-trash", "#similar-select-copies"],
      ticks: ".similar-group",
    },
  },
  // The snapshots card lists only when asked.
  { screen: "disk", command: "list_local_snapshots", what: "failedStep.snapshotsList", steps: [{ role: "button", name: "snapshots.check" }] },
  {
    screen: "disk",
    command: "list_local_snapshots",
    what: "failedStep.snapshotsList",
    steps: [{ role: "button", name: "snapshots.check" }],
    worked: {
      again: [{ role: "button", name: "snapshots.recheck" }],
      drawn: [".snapshot-list"],
      // The Terminal commands drawn from the list.
      offered: [".snapshots-card details .btn"],
    },
  },
  {
    screen: "privacy",
    command: "scan_privacy",
    what: "failedStep.privacyScan",
    retry: "privacy.rescan",
    worked: {
      again: [{ role: "button", name: "privacy.rescan" }],
      drawn: ["[data-testid=privacy-size]"],
      offered: [".privacy-screen .action-bar .btn"],
      ticks: ".privacy-group",
    },
  },
  {
    screen: "trash",
    command: "scan_trash_bin",
    what: "failedStep.trash",
    retry: "trash.refresh",
    steps: [{ click: ".trash-row input" }],
    worked: {
      again: [{ role: "button", name: "trash.refresh" }],
      drawn: ["[data-testid=trash-total]", "[data-testid=trash-item-size]"],
      offered: ["[data-testid=trash-empty-all]", "[data-testid=trash-delete-selected]"],
      ticks: ".trash-list",
    },
  },
  {
    screen: "history",
    command: "trash_history",
    what: "failedStep.history",
    worked: {
      // An undo reads the history again, as every restore does.
      again: [{ click: ".history-row .btn" }],
      drawn: [".history-row .cell-size"],
      offered: [".history-row .btn"],
      acts: ["restore_trash_session", "volume_space"],
    },
  },
  {
    screen: "doctor",
    command: "run_doctor",
    what: "doctor.loadFailed",
    retry: "doctor.rerun",
    worked: {
      again: [{ role: "button", name: "doctor.rerun" }],
      drawn: ["[data-check=disk]", "[data-check=crashes_all]"],
      // The way to a permission the checks found missing.
      offered: [".card-buttons .btn.primary"],
    },
  },
  {
    screen: "optimize",
    command: "optimize_status",
    what: "failedStep.optimizeStatus",
    retry: "status.refreshButton",
    steps: [{ click: "[data-task=quick_look]" }],
    worked: {
      again: [{ role: "button", name: "status.refreshButton" }],
      drawn: ["[data-task=broken_agents]"],
      offered: [".optimize-page .btn.primary"],
      ticks: ".optimize-tasks",
    },
  },
  // The status is read again at each tick of its own.
  {
    screen: "status",
    command: "system_status",
    what: "status.loadFailed",
    worked: {
      again: [],
      // The subtitle, the health, processor and memory tiles, the volumes.
      drawn: [".page-head .page-title p", ".status-tiles > .card:nth-child(-n+3)", ".volumes-card"],
    },
  },
  {
    screen: "status",
    command: "status_extras",
    what: "status.processesFailed",
    worked: { again: [], drawn: [".proc-table", ".tile-figure"], offered: [".proc-table td.num .btn"] },
  },
  {
    screen: "status",
    command: "status_counters",
    what: "status.countersFailed",
    worked: { again: [], drawn: ["[data-rate]", "[data-testid=fact-stacked] > span:last-child"] },
  },
  {
    screen: "uninstall",
    command: "list_apps",
    what: "uninstall.listFailed",
    worked: {
      // The kept list grown old is read again when the apps tab is shown again.
      again: [{ clock: 301_000 }, { role: "tab", name: "uninstall.tabOrphans" }, { role: "tab", name: "uninstall.tabApps" }],
      drawn: ["[data-testid=app-size]"],
    },
  },
];

/**
 * Commands a screen calls that are not its own readings: the inline assistant's key, checked
 * and read before a request (the assistant's own tests fail them); and a photo's thumbnail,
 * a picture that draws no figure, whose failure shows "!" in its place.
 */
const NOT_SCREEN_READS = new Set(["assistant_key_status", "assistant_key_get", "photo_thumbnail"]);

/** A figure of nothing: a size, a count of items, apps or installers that is zero. */
const ZERO =
  /(^|[^\d.,])0([.,]0+)?\s?(B|KB|MB|GB|TB|items?|itens|item\(s\)|apps?|installers?|instaladores?|instalador\(es\)|files?|arquivos?)\b/;

async function load() {
  vi.resetModules();
  answerCalls(rowNumber);
  const [{ SCREENS }, { SettingsProvider }, i18n] = await Promise.all([
    import("./screens"),
    import("../settings/settings"),
    import("../i18n"),
  ]);
  const { errorDetails, errorText } = await import("../api/errors");
  const { sampleFailure } = await import("../mock/state");
  return {
    SCREENS,
    SettingsProvider,
    i18n,
    why: () => errorText(sampleFailure(FAILED_ANY)),
    details: () => errorDetails(sampleFailure(FAILED_ANY)),
  };
}

/** The clock of the page, moved on by a row's step. */
let clockShift = 0;
const realNow = Date.now.bind(Date);

async function take(i18n: Awaited<ReturnType<typeof load>>["i18n"], step: Step) {
  if ("clock" in step) {
    clockShift += step.clock;
    return;
  }
  if ("event" in step) {
    await act(async () => {
      window.dispatchEvent(new Event(step.event));
    });
    return;
  }
  const control =
    "click" in step
      ? await waitFor(
          () => {
            const found = document.querySelector<HTMLElement>(step.click);
            expect(found, `${step.click} is on the screen`).not.toBeNull();
            return found!;
          },
          { timeout: 10_000 },
        )
      : await screen.findByRole(step.role, { name: i18n.translate(step.name) }, { timeout: 10_000 });
  await waitFor(() => expect(control).toBeEnabled(), { timeout: 10_000 });
  fireEvent.click(control);
}

/** Of the buttons, the one closest to the note: a screen with a button per section reads that section again. */
function nearest(note: Element, buttons: HTMLElement[]): HTMLElement | undefined {
  for (let at: Element | null = note; at; at = at.parentElement) {
    const inside = buttons.find((button) => at!.contains(button));
    if (inside) return inside;
  }
  return undefined;
}

/** What a place shows, said aloud or on hover too: a bar's label, a segment's tooltip. */
function shownIn(place: Element): string {
  const said = [place, ...place.querySelectorAll("*")].flatMap((element) =>
    ["aria-label", "title"].map((name) => element.getAttribute(name) ?? ""),
  );
  return [place.textContent ?? "", ...said].join("\n");
}

/** Once every reading has answered (those that follow the failure too), the figures stand. */
async function settled() {
  await waitFor(() => expect(inFlight).toBe(0), { timeout: 10_000 });
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 20));
  });
  await waitFor(() => expect(inFlight).toBe(0), { timeout: 10_000 });
}

/** The figures of a reading that worked: each place there, with a number. */
async function drawnShown(worked: Worked, what: string) {
  for (const selector of worked.drawn) {
    await waitFor(
      () => {
        const places = document.querySelectorAll(selector);
        expect(places.length, `${selector} is on the screen ${what}`).toBeGreaterThan(0);
        for (const place of places) expect(shownIn(place), `${selector} shows a figure ${what}`).toMatch(/\d/);
      },
      { timeout: 10_000 },
    );
  }
}

beforeEach(() => {
  clockShift = 0;
  vi.spyOn(Date, "now").mockImplementation(() => realNow() + clockShift);
  // Figures shown at once, as for a user who asks for less motion: the rows look at what
  // the screen shows, and a screen is not drawn again on every frame of an easing figure.
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query.includes("prefers-reduced-motion"),
    media: query,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
    addListener: () => undefined,
    removeListener: () => undefined,
  }));
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const order = (row: Row) =>
  `${row.worked ? " (worked, then failed)" : row.steps ? " (later)" : ""}${row.case ? ` [${row.case}]` : ""}`;

describe("every reading a screen makes, failing", () => {
  const cases = rows.flatMap((row) =>
    LOCALES.map((locale) => [`${row.screen} · ${row.command}${order(row)}`, locale, row] as const),
  );
  it.each(cases)("%s (%s)", async (_name, locale, row) => {
    localStorage.setItem("locale", locale);
    for (const [key, value] of Object.entries(row.storage ?? {})) localStorage.setItem(key, value);
    localStorage.setItem(FAILING, row.command);
    calls.clear();
    rowNumber++;
    inFlight = 0;
    const { SCREENS, SettingsProvider, i18n, why: whyOf, details: detailsOf } = await load();
    i18n.setLocale(locale);
    const what = i18n.translate(row.what);
    const retry = i18n.translate(row.retry ?? "common.retry");
    localStorage.setItem(FAILING, FAILED_ANY);
    const why = whyOf();
    const details = detailsOf();
    // In the order "worked, then failed" every reading works until the user's step that reads again.
    if (row.worked) localStorage.removeItem(FAILING);
    else localStorage.setItem(FAILING, row.command);
    expect(what).not.toBe(row.what);
    const fetched = vi.fn(() => Promise.reject(new Error("no network in tests")));
    vi.stubGlobal("fetch", fetched);
    if (row.whole) (await import("../mock/host")).sampleKeySet("sk-or-test", null);
    // The screen shown, as the shell names it in the address.
    window.location.hash = row.screen;
    const props = { go: () => undefined, active: true, onLocaleChange: () => undefined };
    render(
      <SettingsProvider>
        <div data-screen={row.screen}>{SCREENS[row.screen](props)}</div>
        {row.beside && <div data-screen={row.beside}>{SCREENS[row.beside](props)}</div>}
      </SettingsProvider>,
    );
    const mine = within(document.querySelector<HTMLElement>(`[data-screen=${row.screen}]`)!);
    for (const step of row.steps ?? []) await take(i18n, step);

    if (row.worked) {
      // The reading works: its figures are drawn, and what acts on them is offered.
      await drawnShown(row.worked, "once the reading worked");
      await settled();
      for (const selector of row.worked.offered ?? []) {
        const control = document.querySelector(selector);
        expect(control, `${selector} is offered once the reading worked`).not.toBeNull();
        expect(control, `${selector} is offered once the reading worked`).toBeEnabled();
      }
      if (row.worked.ticks) expect(tickedIn(row.worked.ticks).length, "items ticked once the reading worked").toBeGreaterThan(0);
      localStorage.setItem(FAILING, row.command);
      // A provider asked while the reading worked is not one asked after it failed.
      fetched.mockClear();
      for (const step of row.worked.again) await take(i18n, step);
    }

    // The reading named, then why: "{what}: {why}", or the text's own place for the why.
    const prefix = row.whole ? what : what.includes("{") ? what.slice(0, what.indexOf("{")) : `${what}: `;
    const naming = (_: string, element: Element | null) =>
      element !== null &&
      element.textContent?.startsWith(prefix) === true &&
      ![...element.children].some((child) => child.textContent?.startsWith(prefix));
    const notes = await mine.findAllByText(naming, {}, { timeout: 10_000 }).catch(() => {
      throw new Error(`no note "${prefix}…" on ${row.screen}; shown:\n${document.body.textContent?.slice(0, 900)}`);
    });
    expect(notes.length, "the failure is said once").toBe(row.said ?? 1);
    const note = notes[0];
    if (row.whole) expect(fetched).not.toHaveBeenCalled();
    else {
      expect(note.textContent).toContain(why);
      // The system's own words stay on hover.
      expect(note.closest("[title]")?.getAttribute("title")).toBe(details);
    }
    await settled();
    // The action bars sum what the user chose, not what a reading found.
    const page = document.body.cloneNode(true) as HTMLElement;
    page.querySelectorAll(".action-bar, .dev-actions").forEach((bar) => bar.remove());
    // Text by text: elements side by side run together in `textContent` ("0.0 GBcan be…").
    const texts: string[] = [];
    const walker = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node.textContent ?? "");
    const shown = texts.join("\n");
    const zero = ZERO.exec(shown);
    expect(zero && JSON.stringify(shown.slice(Math.max(0, zero.index - 40), zero.index + 12)), "a figure of the failed reading shows as zero").toBeNull();

    for (const selector of row.figures ?? []) {
      const places = document.querySelectorAll(selector);
      expect(places.length, `${selector} is on the screen`).toBeGreaterThan(0);
      for (const figure of places) {
        expect(figure.textContent, `${selector} shows a figure of the failed reading`).not.toMatch(/\d/);
      }
    }
    if (row.worked) {
      // What the reading that worked drew stands no longer as current, and nothing acts on it.
      const { kept } = row.worked;
      for (const selector of row.worked.drawn) {
        for (const place of document.querySelectorAll(selector)) {
          if (kept && place.closest(kept)) continue;
          expect(shownIn(place), `${selector} shows a figure of the failed reading as current`).not.toMatch(/\d/);
        }
      }
      for (const selector of row.worked.offered ?? []) {
        const control = document.querySelector(selector);
        if (control) expect(control, `${selector} is offered on a list whose reading failed`).toBeDisabled();
      }
      if (row.worked.ticks) {
        const ticked = tickedIn(row.worked.ticks).filter((item) => !(kept && item.closest(kept)));
        expect(ticked.map((item) => item.textContent), "items stay ticked on a list whose reading failed").toEqual([]);
      }
    }

    // Reading again, now that the reading works, replaces the note.
    const again = nearest(note, screen.queryAllByRole("button", { name: retry }).filter((button) => !button.hasAttribute("disabled")));
    expect(again, `no enabled "${retry}" on ${row.screen}`).toBeDefined();
    localStorage.removeItem(FAILING);
    fireEvent.click(again!);
    await waitFor(() => expect(mine.queryAllByText(naming)).toHaveLength(0), {
      timeout: 10_000,
    });
    // And what it draws is shown again.
    if (row.worked) await drawnShown(row.worked, "once the reading worked again");

    // Every reading the screen made on this way is a row of the table.
    expect(calls.has(row.command), `${row.command} was read through this row's answers`).toBe(true);
    const listed = new Set(
      rows.filter((other) => other.screen === row.screen || other.screen === row.beside).map((other) => other.command),
    );
    const acts = new Set(row.worked?.acts ?? []);
    expect([...calls].filter((command) => !listed.has(command) && !NOT_SCREEN_READS.has(command) && !acts.has(command))).toEqual([]);
  });
});
