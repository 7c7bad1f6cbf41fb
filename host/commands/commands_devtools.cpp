// The developer commands: project build folders, developer-tool clean-ups, and git worktrees
// with their removal and pruning.
#include "engine/clean/devtools.h"
#include "engine/clean/project_artifacts.h"
#include "engine/clean/worktree_removal.h"
#include "engine/clean/worktree_scan.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {

// Maps the developer commands (devtool scan and run, project build folders, git worktree scan,
// removal and pruning) onto engine workers. Each handler reads its keys in a fixed order, and the
// first failed read returns err with that read's error. The checked values are moved into a
// BlockingJob lambda, which calls the worker and turns its result into an answer with to_answer.
// Each listed key is required, including extraRoots when the caller has no extra roots, in which
// case it must be given as an empty list. Problems found during the work, such as an unknown
// devtool id, a relative path or a missing git, come from the workers rather than from these
// handlers.
Prepared scan_devtools(const Args& args, CommandContext&) {
  auto extra_roots = arg_string_list(args, "extraRoots");
  if (!extra_roots) return err(extra_roots.error());
  return BlockingJob([extra_roots = std::move(*extra_roots)] { return to_answer(scan_devtools_worker(extra_roots)); });
}

Prepared run_devtool(const Args& args, CommandContext&) {
  auto id = arg_string(args, "id");
  if (!id) return err(id.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  // The id is passed through unchecked, and an id that names no devtool fails inside the worker
  // with unknown_target.
  return BlockingJob([id = std::move(*id), dry_run = *dry_run] { return to_answer(run_devtool_worker(id, dry_run)); });
}

Prepared scan_projects(const Args& args, CommandContext&) {
  auto extra_roots = arg_string_list(args, "extraRoots");
  if (!extra_roots) return err(extra_roots.error());
  return BlockingJob([extra_roots = std::move(*extra_roots)] { return to_answer(scan_projects_worker(extra_roots)); });
}

// Reads paths, then extraRoots, then dryRun; a request holding only paths and dryRun therefore
// fails on extraRoots.
Prepared trash_projects(const Args& args, CommandContext&) {
  auto paths = arg_string_list(args, "paths");
  if (!paths) return err(paths.error());
  auto extra_roots = arg_string_list(args, "extraRoots");
  if (!extra_roots) return err(extra_roots.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  // A relative entry in paths does not fail the call; it is listed under rejected with
  // path_not_absolute while the other paths are still handled.
  return BlockingJob([paths = std::move(*paths), extra_roots = std::move(*extra_roots), dry_run = *dry_run] {
    return to_answer(trash_projects_worker(paths, extra_roots, dry_run));
  });
}

Prepared scan_worktrees(const Args& args, CommandContext&) {
  auto extra_roots = arg_string_list(args, "extraRoots");
  if (!extra_roots) return err(extra_roots.error());
  return BlockingJob([extra_roots = std::move(*extra_roots)] { return to_answer(scan_worktrees_worker(extra_roots)); });
}

// Even with an empty paths list, the worker fails with git_unavailable when git cannot be used.
Prepared remove_worktrees(const Args& args, CommandContext&) {
  auto paths = arg_string_list(args, "paths");
  if (!paths) return err(paths.error());
  auto allow_dirty = arg_bool(args, "allowDirty");
  if (!allow_dirty) return err(allow_dirty.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([paths = std::move(*paths), allow_dirty = *allow_dirty, dry_run = *dry_run] {
    return to_answer(remove_worktrees_worker(paths, allow_dirty, dry_run));
  });
}

// gitDirs and dryRun are both required.
Prepared prune_worktrees(const Args& args, CommandContext&) {
  auto git_dirs = arg_string_list(args, "gitDirs");
  if (!git_dirs) return err(git_dirs.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([git_dirs = std::move(*git_dirs), dry_run = *dry_run] {
    return to_answer(prune_worktrees_worker(git_dirs, dry_run));
  });
}

}  // namespace nimbra::host::cmd
