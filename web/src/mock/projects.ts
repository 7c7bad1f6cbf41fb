// Project build folders, git worktrees and developer tools in browser mode.
import type {
  ApiError,
  DevtoolItem,
  DevtoolRunResult,
  DevtoolScan,
  ProjectArtifact,
  ProjectScan,
  PruneWorktreesReport,
  RemoveWorktreesReport,
  TrashProjectsReport,
  WorktreeInfo,
  WorktreeRepo,
  WorktreeScan,
} from "../api/types";
import { GiB, HOME, MiB, daysAgo, flag, lastComponent, mock } from "./state";

const P = `${HOME}/Projects`;

function artifact(project: string, kind: string, size: number, ageDays: number, root = P): ProjectArtifact {
  const projectPath = `${root}/${project}`;
  return {
    path: `${projectPath}/${kind}`,
    kind,
    project_name: project,
    project_path: projectPath,
    size_bytes: Math.round(size),
    modified_secs: daysAgo(ageDays),
    recent: ageDays < 7,
  };
}

const artifacts: ProjectArtifact[] = [
  artifact("loja-online", "node_modules", 1.4 * GiB, 45),
  artifact("api-pagamentos", "target", 3.2 * GiB, 2),
  artifact("loja-online", ".next", 420 * MiB, 45),
  artifact("app-ios", "DerivedData", 2.1 * GiB, 120),
  artifact("site-pessoal", "node_modules", 610 * MiB, 200, `${HOME}/Developer`),
  artifact("analise-dados", ".venv", 880 * MiB, 3, `${HOME}/Code`),
  artifact("jogo-godot", "build", 260 * MiB, 60, `${HOME}/GitHub`),
];

const roots = ["Projects", "GitHub", "Developer", "Code", "Documents"].map((r) => ({ path: `${HOME}/${r}`, exists: true }));

export function sampleProjectScan(): ProjectScan {
  const list = artifacts
    .filter((a) => !mock.removedArtifacts.has(a.path))
    .map((a) => ({ ...a }))
    .sort((a, b) => b.size_bytes - a.size_bytes);
  const scan: ProjectScan = { artifacts: list, roots: roots.map((r) => ({ ...r })), total_bytes: list.reduce((s, a) => s + a.size_bytes, 0) };
  // "nimbra.mock.projectsNotRead" = "1": a project folder and part of the largest build folder could not be read.
  if (flag("nimbra.mock.projectsNotRead") === "1") {
    scan.not_read = [`${HOME}/Projects/cliente-antigo`];
    if (list[0]) list[0].size_unread = true;
  }
  return scan;
}

export function sampleTrashProjects(paths: string[], dryRun: boolean): TrashProjectsReport {
  const byPath = new Map(artifacts.filter((a) => !mock.removedArtifacts.has(a.path)).map((a) => [a.path, a]));
  const trashed: string[] = [];
  const rejected: ApiError[] = [];
  let total = 0;
  for (const path of paths) {
    const found = byPath.get(path);
    if (!found) {
      rejected.push({ code: "no_longer_exists", params: { path }, message: `${path}: não existe mais` });
      continue;
    }
    trashed.push(path);
    total += found.size_bytes;
  }
  if (!dryRun) {
    for (const path of trashed) mock.removedArtifacts.add(path);
    mock.freedBytes += total;
  }
  return { dry_run: dryRun, total_bytes: total, trashed, errors: [], error_reasons: [], rejected };
}

function wt(repo: string, name: string, size: number, state: Partial<WorktreeInfo>): WorktreeInfo {
  return {
    path: `${HOME}/.claude/worktrees/${repo}-${name}`,
    branch: name,
    head: "3f9c2a17d0b84e6f9a1c5d2e7b8a4f6c0d1e2f3a",
    exists: true,
    size_bytes: Math.round(size),
    last_commit_secs: daysAgo(12),
    dirty: false,
    changed_files: 0,
    no_commits: false,
    merged: false,
    locked: false,
    prunable: false,
    has_env_files: false,
    ...state,
  };
}

function sampleRepos(): WorktreeRepo[] {
  const loja: WorktreeInfo[] = [
    wt("loja", "feature-carrinho", 940 * MiB, { merged: true }),
    wt("loja", "fix-checkout", 620 * MiB, { has_env_files: true }),
    wt("loja", "experimento-ia", 510 * MiB, { dirty: true, changed_files: 12 }),
    wt("loja", "rascunho", 80 * MiB, { no_commits: true, dirty: true, changed_files: 3, has_env_files: true, head: null, last_commit_secs: null, merged: null }),
  ];
  const api: WorktreeInfo[] = [
    wt("api", "refactor-auth", 330 * MiB, { merged: true }),
    { ...wt("api", "antigo", 0, { exists: false, prunable: true }), path: `${HOME}/worktrees/api-antigo` },
  ];
  const repos: WorktreeRepo[] = [
    { name: "loja-online", main_path: `${P}/loja-online`, git_dir: `${P}/loja-online/.git`, default_branch: "origin/main", worktrees: loja, total_bytes: 0, prunable_count: 0, unreadable: null, unreadable_reason: null },
    { name: "api-pagamentos", main_path: `${P}/api-pagamentos`, git_dir: `${P}/api-pagamentos/.git`, default_branch: "main", worktrees: api, total_bytes: 0, prunable_count: 0, unreadable: null, unreadable_reason: null },
  ];
  return repos;
}

/**
 * "nimbra.mock.worktreeUnreadable" adds a repository whose git gave no answer in time ("1"),
 * or one where git's record of a worktree is no plain file ("irregular").
 */
function unreadableRepo(): WorktreeRepo {
  const irregular = flag("nimbra.mock.worktreeUnreadable") === "irregular";
  return {
    name: "monorepo",
    main_path: `${P}/monorepo`,
    git_dir: `${P}/monorepo/.git`,
    default_branch: null,
    worktrees: [],
    total_bytes: 0,
    prunable_count: 0,
    ...(irregular
      ? {
          unreadable: "worktrees/feat-b/HEAD não é um arquivo comum",
          unreadable_reason: { kind: "not_a_file", entry: "worktrees/feat-b/HEAD" },
        }
      : { unreadable: "sem resposta em 30s", unreadable_reason: { kind: "timed_out", tool: "git" } }),
  };
}

function liveRepos(): WorktreeRepo[] {
  const out: WorktreeRepo[] = [];
  if (flag("nimbra.mock.worktreeUnreadable")) out.push(unreadableRepo());
  for (const repo of sampleRepos()) {
    const worktrees = repo.worktrees
      .filter((w) => !mock.removedWorktrees.has(w.path))
      .filter((w) => !(w.prunable && w.prune_passes_by == null && mock.prunedRepos.has(repo.git_dir)))
      .sort((a, b) => b.size_bytes - a.size_bytes);
    if (worktrees.length === 0) continue;
    out.push({
      ...repo,
      worktrees,
      total_bytes: worktrees.reduce((s, w) => s + w.size_bytes, 0),
      prunable_count: worktrees.filter((w) => w.prunable).length,
    });
  }
  return out.sort((a, b) => b.total_bytes - a.total_bytes);
}

/** "nimbra.mock.toolsThereButFailing": xcode-select fails, so whether git is there cannot be told. */
export function sampleWorktreeScan(): WorktreeScan {
  if (flag("nimbra.mock.toolsThereButFailing") === "1")
    return {
      git_available: false,
      repos: [],
      count: 0,
      total_bytes: 0,
      roots: [`${HOME}/.claude/worktrees`, `${HOME}/worktrees`, P],
      git_failure: { kind: "tool_failed", tool: "xcode-select" },
      git_error: "xcode-select -p: exit status: 3: it broke",
    };
  const repos = liveRepos();
  const scan: WorktreeScan = {
    git_available: true,
    repos,
    count: repos.reduce((s, r) => s + r.worktrees.length, 0),
    total_bytes: repos.reduce((s, r) => s + r.total_bytes, 0),
    roots: [`${HOME}/.claude/worktrees`, `${HOME}/worktrees`, P],
  };
  // "nimbra.mock.projectsNotRead" = "1": a project folder could not be entered, so the search
  // for worktrees could not look inside it.
  if (flag("nimbra.mock.projectsNotRead") === "1") {
    const place = `${HOME}/Projects/cliente-antigo`;
    scan.not_read = [`não foi possível ler ${place}: Permission denied (os error 13)`];
    scan.not_read_places = [{ path: place, reason_kind: "permission", detail: "Permission denied (os error 13)" }];
  }
  return scan;
}

export function sampleRemoveWorktrees(paths: string[], allowDirty: boolean, dryRun: boolean): RemoveWorktreesReport {
  const repos = liveRepos();
  const trashed: string[] = [];
  const rejected: ApiError[] = [];
  const touched = new Set<string>();
  let total = 0;
  for (const path of paths) {
    const repo = repos.find((r) => r.worktrees.some((w) => w.path === path));
    const info = repo?.worktrees.find((w) => w.path === path);
    if (!repo || !info || !info.exists || info.locked || (info.dirty && !allowDirty)) {
      const dirty = !!info && info.exists && !info.locked && info.dirty;
      const count = String(info?.changed_files ?? 0);
      rejected.push({ code: dirty ? "worktree_dirty" : "no_longer_exists", params: { count, path }, message: path });
      continue;
    }
    trashed.push(path);
    total += info.size_bytes;
    touched.add(repo.git_dir);
  }
  if (!dryRun) {
    for (const path of trashed) mock.removedWorktrees.add(path);
    mock.freedBytes += total;
  }
  return {
    dry_run: dryRun,
    total_bytes: total,
    trashed,
    errors: [],
    error_reasons: [],
    rejected,
    pruned_repos: dryRun ? [] : [...touched].sort(),
  };
}

export function samplePruneWorktrees(gitDirs: string[], dryRun: boolean): PruneWorktreesReport {
  const repos = liveRepos();
  const out: PruneWorktreesReport = { dry_run: dryRun, repos: [], errors: [], error_reasons: [], rejected: [] };
  for (const gitDir of gitDirs) {
    const repo = repos.find((r) => r.git_dir === gitDir);
    if (!repo) continue;
    out.repos.push({
      git_dir: repo.git_dir,
      name: repo.name,
      stale: repo.worktrees.filter((w) => w.prunable && w.prune_passes_by == null).map((w) => lastComponent(w.path)),
    });
    if (!dryRun) mock.prunedRepos.add(gitDir);
  }
  return out;
}

const devtools: DevtoolItem[] = [
  {
    kind: "simctl_unavailable",
    id: "simctl_unavailable",
    available: true,
    reclaim_bytes: null,
    count: 3,
    detail: ["iPhone 12 (iOS 15.5)", "iPad Air (iOS 16.0)", "Apple Watch Series 7 (watchOS 8.5)"],
    path: null,
    size_bytes: Math.round(6.4 * GiB),
    failure: null,
    error: null,
  },
  {
    kind: "brew_cleanup",
    id: "brew_cleanup",
    available: true,
    reclaim_bytes: Math.round(1.1 * GiB),
    count: 14,
    detail: ["Would remove: /opt/homebrew/Cellar/node/21.7.1 (2,301 files, 71MB)", "Would remove: ~/Library/Caches/Homebrew/downloads (12 files)"],
    path: null,
    size_bytes: 0,
    failure: null,
    error: null,
  },
  {
    kind: "docker_prune",
    id: "docker_prune",
    available: true,
    reclaim_bytes: Math.round(2.7 * GiB),
    count: 9,
    detail: ["Build cache: 2.3GB", "Images: 4 dangling", "Containers: 5 stopped"],
    path: null,
    size_bytes: 0,
    failure: null,
    error: null,
  },
  {
    kind: "git_gc",
    id: `git_gc:${P}/loja-online`,
    available: true,
    reclaim_bytes: null,
    count: 1,
    detail: [`${P}/loja-online/.git — 1.8 GB`],
    path: `${P}/loja-online`,
    size_bytes: Math.round(1.8 * GiB),
    failure: null,
    error: null,
  },
];

/** "nimbra.mock.devtoolsFail": xcrun gives no answer in time and brew answers what it never prints. */
const failures: Record<string, Pick<DevtoolItem, "failure" | "error">> = {
  simctl_unavailable: { failure: { kind: "timed_out", tool: "xcrun" }, error: "xcrun simctl: sem resposta em 30s" },
  brew_cleanup: { failure: { kind: "tool_failed", tool: "brew" }, error: "brew cleanup: resposta ilegível" },
};

export function sampleDevtoolScan(): DevtoolScan {
  const failing = flag("nimbra.mock.devtoolsFail") === "1";
  return {
    items: devtools.map((item) =>
      failing && failures[item.id]
        ? { ...item, available: false, reclaim_bytes: null, count: 0, detail: [], size_bytes: 0, ...failures[item.id] }
        : mock.ranDevtools.has(item.id)
          ? { ...item, reclaim_bytes: item.reclaim_bytes === null ? null : 0, count: 0, detail: [] }
          : structuredClone(item),
    ),
  };
}

/**
 * "nimbra.mock.devtoolHangs" names a tool whose real run gives no answer in time;
 * "nimbra.mock.devtoolUnconfined" one whose real run is refused where the system cannot keep git inside the repository.
 */
export function sampleRunDevtool(id: string, dryRun: boolean): DevtoolRunResult {
  const item = sampleDevtoolScan().items.find((i) => i.id === id);
  if (item?.failure) return { id, dry_run: dryRun, ok: false, output: item.error ?? "", reclaim_bytes: null, reason: item.failure };
  if (!dryRun && item && flag("nimbra.mock.devtoolHangs") === id) {
    const tool = id.startsWith("git_gc:") ? "git" : id === "simctl_unavailable" ? "xcrun" : id.split("_")[0];
    return { id, dry_run: false, ok: false, output: "sem resposta em 900s", reclaim_bytes: null, reason: { kind: "timed_out", tool } };
  }
  if (!dryRun && item && flag("nimbra.mock.devtoolUnconfined") === id)
    return {
      id,
      dry_run: false,
      ok: false,
      output: "falha ao executar: o sistema não consegue limitar onde o programa escreve",
      reclaim_bytes: null,
      reason: { kind: "unconfined" },
    };
  if (!dryRun && item) mock.ranDevtools.add(id);
  return {
    id,
    dry_run: dryRun,
    ok: item !== undefined,
    output: dryRun ? (item?.detail ?? []).join("\n") : "OK",
    reclaim_bytes: item?.reclaim_bytes ?? null,
    reason: null,
  };
}
