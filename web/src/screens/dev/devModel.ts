// The developer screen's rules as plain functions: stored roots and advanced mode, which
// chip stands for which stored root, icons, ages, which worktrees and tools can be chosen,
// and how a finished removal reads.
import { Box, Folder, Hammer } from "lucide-react";
import { translate } from "../../i18n";
import { isReasonKind, reasonAt, reasonText } from "../../lib/failureReason";
import { NOTE_TONE, failureReasonText, removalState, reportFailures, type NoteTone, type RemovalFailure } from "../../lib/removalOutcome";
import type { IconSpec } from "../../components";
import type {
  DevtoolItem,
  DevtoolRunResult,
  FailureReason,
  ProjectArtifact,
  TrashProjectsReport,
  WorktreeInfo,
  WorktreeRepo,
  WorktreeScan,
} from "../../api/types";

export { ROOTS_KEY, readRoots, writeRoots } from "../../lib/projectRoots";
export const ADVANCED_KEY = "nimbra.projects.advanced.v1";

export function readAdvanced(storage: Pick<Storage, "getItem"> = localStorage): boolean {
  try {
    return storage.getItem(ADVANCED_KEY) === "1";
  } catch {
    return false;
  }
}

export function writeAdvanced(on: boolean, storage: Pick<Storage, "setItem"> = localStorage): void {
  try {
    storage.setItem(ADVANCED_KEY, on ? "1" : "0");
  } catch {
    // as above
  }
}

/** The roots after adding `text`, or null when there is nothing to add. */
export function addRoot(roots: string[], text: string): string[] | null {
  const root = text.trim();
  if (root === "" || roots.includes(root)) return null;
  return [...roots, root];
}

function components(path: string): string[] {
  return path.split("/").filter((part) => part !== "" && part !== ".");
}

/** The home folder a chip's path lies in, when its path shows it ("/Users/<name>"). */
export function homeOf(path: string): string | null {
  const match = /^\/Users\/[^/]+(?=\/|$)/.exec(path);
  return match ? match[0] : null;
}

/**
 * Whether the stored root `text` names the folder of a chip's `path`: the text expanded as
 * the engine expands it ("~" and relative texts below the home folder), compared component
 * by component. Without a known home folder, a home-relative text must match the whole
 * tail of the path, never a part of one component.
 */
export function rootNamesPath(text: string, path: string): boolean {
  const target = components(path);
  let wanted: string[];
  if (text.startsWith("/")) {
    wanted = components(text);
    return wanted.length === target.length && wanted.every((part, i) => part === target[i]);
  }
  const rest = text === "~" ? [] : components(text.startsWith("~/") ? text.slice(2) : text);
  const home = homeOf(path);
  if (home !== null) {
    wanted = [...components(home), ...rest];
    return wanted.length === target.length && wanted.every((part, i) => part === target[i]);
  }
  if (rest.length === 0 || rest.length > target.length) return false;
  const tail = target.slice(target.length - rest.length);
  return rest.every((part, i) => part === tail[i]);
}

/** The stored root a chip stands for, or null for a default folder nobody stored. */
export function storedRootFor(roots: string[], path: string): string | null {
  return roots.find((text) => rootNamesPath(text, path)) ?? null;
}

/** A path as shown: the user's home folder as "~". */
export function displayPath(path: string): string {
  const home = homeOf(path);
  return home === null ? path : "~" + path.slice(home.length);
}

export function daysSince(secs: number, nowMs: number): number {
  return Math.max(0, Math.floor((nowMs / 1000 - secs) / 86400));
}

const PACKAGE_KINDS = ["node_modules", "dist", ".nuxt", ".turbo", ".parcel-cache", ".svelte-kit", ".astro", ".angular", "coverage"];

export function artifactIcon(kind: string): IconSpec {
  if (PACKAGE_KINDS.includes(kind) || kind.startsWith(".next")) return { icon: Box, tint: "green" };
  if (["target", ".build", "build", "zig-out", ".zig-cache"].includes(kind)) return { icon: Hammer, tint: "orange" };
  if (kind === "DerivedData" || kind === "Pods") return { icon: Hammer, tint: "blue" };
  if (kind.includes("venv") || kind.includes("cache") || ["__pycache__", ".tox", ".nox"].includes(kind))
    return { icon: Hammer, tint: "teal" };
  return { icon: Folder, tint: "gray" };
}

export function selectOld(artifacts: ProjectArtifact[]): Set<string> {
  return new Set(artifacts.filter((a) => !a.recent).map((a) => a.path));
}

export function keepListed(selected: Set<string>, listed: string[]): Set<string> {
  const present = new Set(listed);
  return new Set([...selected].filter((path) => present.has(path)));
}

/**
 * The scan without the worktrees at `paths` (those a removal moved to the Trash), its sizes
 * and counts without theirs: shown at once, while the rescan may still wait on git.
 */
export function withoutWorktrees(scan: WorktreeScan, paths: readonly string[]): WorktreeScan {
  const gone = new Set(paths);
  if (gone.size === 0) return scan;
  let count = 0;
  let total = 0;
  const repos = scan.repos.map((repo) => {
    const kept = repo.worktrees.filter((w) => !gone.has(w.path));
    if (kept.length === repo.worktrees.length) {
      count += kept.length;
      total += repo.total_bytes;
      return repo;
    }
    const dropped = repo.worktrees.filter((w) => gone.has(w.path));
    const repoTotal = Math.max(0, repo.total_bytes - dropped.reduce((sum, w) => sum + w.size_bytes, 0));
    count += kept.length;
    total += repoTotal;
    return {
      ...repo,
      worktrees: kept,
      total_bytes: repoTotal,
      prunable_count: Math.max(0, repo.prunable_count - dropped.filter((w) => w.prunable).length),
    };
  });
  return { ...scan, repos, count, total_bytes: total };
}

/** Gone, and its record is one git's prune takes (not one it passes by, such as a locked one). */
export function isPrunedByPrune(w: Pick<WorktreeInfo, "prunable" | "prune_passes_by">): boolean {
  return w.prunable && w.prune_passes_by == null;
}

/** Left unexamined by the scan (its .git leads to another repository): never removable, whatever the mode. */
export function isLeftOut(w: Pick<WorktreeInfo, "left_out" | "left_out_reason">): boolean {
  return w.left_out != null || w.left_out_reason != null;
}

export function isSelectableWorktree(w: WorktreeInfo, advanced: boolean): boolean {
  return w.exists && !w.locked && !w.prunable && !isLeftOut(w) && (advanced || !w.dirty);
}

export function isCleanAndMerged(w: WorktreeInfo): boolean {
  return w.exists && !w.locked && !w.prunable && !isLeftOut(w) && !w.dirty && w.merged === true;
}

/** Why the scan left a worktree unexamined, in the current language. */
export function leftOutText(w: Pick<WorktreeInfo, "left_out" | "left_out_reason">): string {
  const kind = w.left_out_reason?.kind;
  return translate("devclean.wtLeftOut", {
    reason: kind && isReasonKind(kind) ? reasonText(kind, w.left_out_reason?.tool) : translate("outcome.reason.other_repository"),
  });
}

/** Why the worktree's changes are not known: git could not give its status (its kind, then its words). */
export function statusNotReadText(w: Pick<WorktreeInfo, "status_not_read" | "status_not_read_reason">): string {
  const kind = w.status_not_read_reason?.kind;
  return translate("devclean.wtStatusNotReadTip", {
    reason: reasonText(kind && isReasonKind(kind) ? kind : "tool_failed", w.status_not_read_reason?.tool ?? "git"),
    detail: w.status_not_read ?? "",
  });
}

export function isRunnableTool(item: DevtoolItem): boolean {
  return item.available && (item.kind === "git_gc" || item.count > 0 || (item.reclaim_bytes ?? 0) > 0);
}

/** The first lines of a tool's preview, for its confirmation. */
export function previewLines(output: string, max = 14): string {
  return output.trim().split("\n").slice(0, max).join("\n");
}

/** A failure the engine worded, with the kind it gave when it gave one. */
function failureFrom(words: string, reason: FailureReason | null | undefined): RemovalFailure {
  const given = reasonAt(reason ? [reason] : null, 0);
  return given ? { path: null, reason: words, kind: given.kind, tool: given.tool, entry: given.entry } : { path: null, reason: words };
}

/** Why a tool's run failed; its own words (the first 300 characters) are the details. */
export function toolFailure(result: Pick<DevtoolRunResult, "output" | "reason">): RemovalFailure {
  return failureFrom(result.output.slice(0, 300), result.reason);
}

/** Why a tool's run failed, in the current language. */
export function toolFailureText(result: Pick<DevtoolRunResult, "output" | "reason">): string {
  return failureReasonText(toolFailure(result));
}

/** Why git could not read a repository; its words are the details. */
export function unreadableFailure(repo: Pick<WorktreeRepo, "unreadable" | "unreadable_reason">): RemovalFailure {
  return failureFrom(repo.unreadable ?? "", repo.unreadable_reason);
}

/** Why git could not read a repository, in the current language. */
export function unreadableText(repo: Pick<WorktreeRepo, "unreadable" | "unreadable_reason">): string {
  return failureReasonText(unreadableFailure(repo));
}

export type Outcome = { tone: NoteTone; moved: number; bytes: number; failures: RemovalFailure[] };

/**
 * How a real move reads: success only when something went to the Trash and nothing failed;
 * every failure and refusal is listed, so "0 in the Trash" never looks like success.
 * The failures keep their kinds and records, so they are written in the language shown.
 */
export function moveOutcome(
  report: Pick<TrashProjectsReport, "trashed" | "total_bytes" | "errors" | "error_reasons"> & Partial<Pick<TrashProjectsReport, "rejected">>,
): Outcome {
  const moved = report.trashed.length;
  const failures = reportFailures(report);
  return { tone: NOTE_TONE[removalState(moved, failures.length)], moved, bytes: moved > 0 ? report.total_bytes : 0, failures };
}

/**
 * A size added up over parts of which some were not read: null when none was read (no
 * figure), `partial` when some were (the sum is a floor), else the sum as it stands.
 */
export interface ReadTotal {
  bytes: number | null;
  partial: boolean;
}

/** A repository's size: its worktrees not examined, or the repository itself, are not measured. */
/** The number of worktrees listed, as a floor when a place where more could be was not read. */
export function worktreesCount(scan: WorktreeScan): string {
  if (!scan.git_available) return "—";
  if ((scan.not_read?.length ?? 0) === 0) return String(scan.count);
  return scan.count === 0 ? "—" : translate("devclean.atLeast", { size: String(scan.count) });
}

export function repoTotal(repo: Pick<WorktreeRepo, "worktrees" | "total_bytes" | "not_examined" | "unreadable">): ReadTotal {
  if (repo.not_examined || repo.unreadable != null) return { bytes: null, partial: true };
  const unread = repo.worktrees.filter(isLeftOut).length;
  if (unread > 0 && unread === repo.worktrees.length) return { bytes: null, partial: true };
  const partRead = repo.worktrees.some((w) => w.size_not_read != null);
  return { bytes: repo.total_bytes, partial: unread > 0 || partRead };
}

/** The section's size over every repository; none while git could not be run at all. */
export function worktreesTotal(scan: WorktreeScan): ReadTotal {
  if (!scan.git_available) return { bytes: null, partial: true };
  const parts = scan.repos.map(repoTotal);
  const read = parts.filter((part) => part.bytes !== null);
  const partial = parts.some((part) => part.partial) || scan.git_stopped != null || (scan.not_read?.length ?? 0) > 0;
  if (partial && read.length === 0) return { bytes: null, partial };
  return { bytes: scan.total_bytes, partial };
}
