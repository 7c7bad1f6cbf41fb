// Leftovers that only a developer tool can free safely, and that tool's own clean-up:
// unavailable simulators (xcrun simctl), Homebrew's old downloads, unused Docker data and
// git repositories whose history grew large. Nothing goes to the Trash: the tools delete.
//
//   auto scan = scan_devtools_worker({"~/work"});              // four kinds, always in order
//   auto run = run_devtool_worker("brew_cleanup", /*dry_run=*/true);   // the preview
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/clean/worktree_records.h"
#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

// A repository is offered for `git gc` when its ".git" takes more than this on disk; one whose
// ".git" could not be read whole is listed whatever its size, as failed (reason not_read).
inline constexpr std::uint64_t kLargeGitDirBytes = 199'999'999;

struct DevtoolItem {
  std::string kind;  // simctl_unavailable, brew_cleanup, docker_prune, git_gc
  std::string id;    // the kind, or "git_gc:" + the repository
  bool available = false;
  std::optional<std::uint64_t> reclaim_bytes;
  std::uint32_t count = 0;
  std::vector<std::string> detail;
  std::optional<std::string> path;
  std::uint64_t size_bytes = 0;
  // Set when the tool was found but its scan failed (it could not run, gave no answer in
  // time, failed, or answered what is not its own), or when whether it is there could not be
  // told (xcode-select failed): `available` is false then too, yet no tool is known missing.
  std::optional<FailureReason> failure;
  std::optional<std::string> error;  // the failure's text, naming the tool
};

struct DevtoolScan {
  std::vector<DevtoolItem> items;
  // The folders searched for large repositories that could not be read (a ".git" not looked
  // at, a folder not opened or listed to its end, a usual root there but not resolved): the
  // repositories they hold are not among the items. Sorted, none beneath another.
  std::vector<std::string> not_read;
};

struct DevtoolRunResult {
  std::string id;
  bool dry_run = false;
  bool ok = false;
  std::string output;
  std::optional<std::uint64_t> reclaim_bytes;
  std::optional<FailureReason> reason;  // why it failed, when it did
  // For git gc, as git's prune names them: the worktree records it pruned, and those it was
  // kept from (their folder not proven gone, or the record not read), each with why.
  std::vector<std::string> stale = {};
  std::vector<RecordReading> not_examined = {};
  // For git gc stopped at its time limit: git's lock files it left (not there before it
  // ran), as paths; the user's next git run fails on them until they are deleted.
  std::vector<std::string> locks_left = {};
};

// The folders below `root` (depth 0, at most six levels down) whose ".git" is a real folder;
// hidden folders, Library, build-artefact folders and links are not entered. What could not
// be read (not what is gone) goes to `not_read` when given.
void find_repositories(const std::string& root, unsigned depth, std::vector<std::string>& found,
                       std::unordered_set<std::string>& visited, std::vector<std::string>* not_read = nullptr);

DevtoolScan scan_devtools(const std::string& home, const std::vector<std::string>& extra_roots);
CoreResult<DevtoolScan> scan_devtools_worker(const std::vector<std::string>& extra_roots);

// Fails with unknown_target, tool_unavailable (the tool is not there) or, for a repository,
// path_not_absolute, no_longer_exists, outside_home or unsafe_path; a tool that is there and
// cannot run, runs and fails, or answers what it never prints, answers ok false with the
// failure's text, and so does one whose presence xcode-select could not tell.
CoreResult<DevtoolRunResult> run_devtool(const std::string& home, const std::string& id, bool dry_run);
CoreResult<DevtoolRunResult> run_devtool_worker(const std::string& id, bool dry_run);

ApiError err_tool_unavailable(std::string_view tool);

Json to_json(const DevtoolItem& item);
Json to_json(const DevtoolScan& scan);
// With `reason` when `ok` is false: the kind of failure, and the tool that failed.
Json to_json(const DevtoolRunResult& result);

}  // namespace nimbra
