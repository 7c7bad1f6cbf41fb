// Removing linked git worktrees the user picked (to the Trash, after strict checks: a linked
// worktree git knows at that place, never the main one, not locked, clean unless allowed),
// each with git's record of it as a part of the same undo, then letting git prune the other
// stale records of each repository that lost one; and git's own prune of stale worktree
// records on request. git runs on a repository only while none of its own folders leads
// elsewhere (git_folders.h).
//
//   auto report = remove_worktrees_worker({"/Users/me/.cursor/worktrees/app-x"}, false, false);
//   auto pruned = prune_worktrees_worker({"/Users/me/Projects/app/.git"}, /*dry_run=*/true);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/clean/worktree_records.h"
#include "engine/core/error.h"
#include "engine/core/tool_presence.h"
#include "engine/core/json.h"

namespace nimbra {

struct AcceptedWorktree {
  std::string folder;    // canonical worktree folder
  std::string main_git;  // canonical git folder of its main repository
  std::string admin;     // its administrative folder (<main_git>/worktrees/<name>)
};

struct PrunedRepo {
  std::string git_dir;
  std::string name;
  std::vector<std::string> stale;
  // Records git was kept from pruning because their folder could not be proven gone.
  std::vector<RecordReading> not_examined = {};
};

struct RemoveWorktreesReport {
  bool dry_run = false;
  std::uint64_t total_bytes = 0;
  std::vector<std::string> trashed;  // as sent
  std::vector<std::string> errors;
  std::vector<ApiError> rejected;
  std::vector<std::string> pruned_repos;
  // What the prune after the moves removed of each repository (a dry run: would remove,
  // read here without git), and what it was kept from, in path order.
  std::vector<PrunedRepo> pruned_records = {};
  // git's lock files a prune stopped at its time limit left behind (not there before it
  // ran), as paths: the user's next git run there fails on them until they are deleted.
  std::vector<std::string> locks_left = {};
};

struct PruneWorktreesReport {
  bool dry_run = false;
  std::vector<PrunedRepo> repos;
  std::vector<std::string> errors;
  std::vector<ApiError> rejected;
  std::vector<std::string> locks_left = {};  // as RemoveWorktreesReport's
};

// The records of the four worktree refusals: "<path>: <reason>", param `path`.
ApiError worktree_error(std::string_view code, std::string_view reason, std::string_view path);
ApiError err_git_unavailable();
// Whether git is there could not be told (xcode-select failed): params `reason_kind` and
// `tool` (the failure, naming xcode-select) and `detail` (the engine's words).
ApiError err_git_lookup_failed(const ToolFault& fault);

// The first failing check wins; `path` is the text as the caller sent it.
Result<AcceptedWorktree, ApiError> check_removable_worktree(const std::string& home, const std::string& path);

CoreResult<RemoveWorktreesReport> remove_worktrees_core(const std::vector<std::string>& paths, bool allow_dirty,
                                                        bool dry_run);
// The same, recorded on a real run as one session of the project folders, shared with the
// build folders: the worktrees and git's record of each, the records marked as their
// parts, which is all putting them back needs.
CoreResult<RemoveWorktreesReport> remove_worktrees_worker(const std::vector<std::string>& paths, bool allow_dirty,
                                                          bool dry_run);
CoreResult<PruneWorktreesReport> prune_worktrees_worker(const std::vector<std::string>& git_dirs, bool dry_run);

Json to_json(const RemoveWorktreesReport& report);
Json to_json(const PrunedRepo& repo);
Json to_json(const PruneWorktreesReport& report);

}  // namespace nimbra
