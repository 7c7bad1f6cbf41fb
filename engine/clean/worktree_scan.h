// Git repositories with linked worktrees under the project and agent folders, and the facts
// of each linked worktree (branch, size, last commit, uncommitted changes, merged into the
// default branch, locked, prunable, .env files). Only reads: every git run is guarded.
//
//   auto scan = scan_worktrees_worker({"~/work"});     // repos largest first
//   for (const auto& repo : scan->repos) for (const auto& wt : repo.worktrees) ...
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/clean/worktree_records.h"
#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

// Where agent tools keep worktrees, home-relative.
inline constexpr std::array<std::string_view, 7> worktree_roots = {
    "orca", "conductor", ".cursor/worktrees", ".codex/worktrees", ".claude/worktrees", "worktrees", ".worktrees"};

struct WorktreeInfo {
  std::string path;
  std::optional<std::string> branch;
  std::optional<std::string> head;
  bool exists = false;
  std::uint64_t size_bytes = 0;
  std::optional<std::uint64_t> last_commit_secs;
  bool dirty = false;
  std::uint32_t changed_files = 0;
  // Set when git could not give the status: `dirty` then stands for "not known", with no
  // count. git's own words, and the kind of its failure (git named).
  std::optional<std::string> status_not_read;
  std::optional<FailureReason> status_not_read_reason;
  bool no_commits = false;
  std::optional<bool> merged;
  bool locked = false;
  bool prunable = false;
  // Set on a worktree whose folder does not exist when git's prune passes its record by all
  // the same (the user locked it, or its record was not read as one of a folder that is
  // gone): the engine's words why.
  std::optional<std::string> prune_passes_by;
  bool has_env_files = false;
  // Set when its ".git" does not lead back to this repository's record of it (another
  // repository's, or none): git would run there in that other repository, so the folder is
  // not examined, counts as changed and is no removable worktree. The engine's words, and
  // their kind (`other_repository`; `no_git_file` when the folder has no ".git" at all).
  std::optional<std::string> left_out;
  std::optional<FailureReason> left_out_reason;
  // Set when it is left out because its folder or its ".git" could not be read (not because
  // it leads elsewhere): the same words, naming what was not read.
  std::optional<std::string> not_read;
  // Set when a part of the folder could not be looked at or listed: `size_bytes` then counts
  // only what was read. The engine's words, naming the folder.
  std::optional<std::string> size_not_read;
  // git's words when it failed to tell which commit HEAD is (an unborn HEAD is no failure):
  // `last_commit_secs` and `merged` are then unknown, never "no commits".
  std::optional<std::string> head_not_read;
};

struct WorktreeRepo {
  std::string name;
  std::optional<std::string> main_path;
  std::string git_dir;
  std::optional<std::string> default_branch;
  std::vector<WorktreeInfo> worktrees;  // linked ones only, largest first
  std::uint64_t total_bytes = 0;
  std::uint32_t prunable_count = 0;
  // Why git could not describe it (a git run that failed or gave no answer, one of git's
  // own files that is not a regular file): then no worktree is listed.
  std::optional<std::string> unreadable;
  std::optional<FailureReason> unreadable_reason;  // its kind, with git named when git failed
  // Not looked at: git itself gave no answer in time earlier in the scan, which then
  // started no more git (`unreadable` says so, its reason is git's time-out). A git that
  // timed out in one repository leaves that one `unreadable` alone.
  bool not_examined = false;
  // git's records of it the prune would be kept from (their folder not proven gone, or the
  // record itself not read), each with why: they are kept, and only they.
  std::vector<RecordReading> records_not_examined = {};
};

// A place the repository search could not read: its path, why as a kind, and the system's
// words when it gave them (for details); `text` is the engine's sentence naming the path.
struct PlaceNotRead {
  std::string path;
  FailureReason reason;
  std::string detail;
  std::string text;
  bool operator==(const PlaceNotRead&) const = default;
};

struct WorktreeScan {
  bool git_available = false;
  std::vector<WorktreeRepo> repos;  // largest first
  std::uint32_t count = 0;
  std::uint64_t total_bytes = 0;
  std::vector<std::string> roots;
  // Set when whether git is there could not be told (xcode-select failed): then no
  // repository was asked either, yet git is not known to be missing.
  std::optional<FailureReason> git_failure;
  std::optional<std::string> git_error;  // the failure's text, naming the tool
  // Set when git itself gave no answer in time (GitPass): the scan started no more git
  // after it, and the repositories left are listed `not_examined`. The failure, naming git.
  std::optional<std::string> git_stopped;
  std::optional<FailureReason> git_stopped_reason;
  std::uint32_t not_examined_count = 0;  // the repositories listed `not_examined`
  // The roots and the folders on the way to a repository that could not be read (a link
  // that leads nowhere, a pipe, a folder that cannot be listed): a repository there may be
  // missing from `repos`. Each place once, with why as a kind the interface words in its
  // language (`not_read_places`); `not_read` holds the same places as the engine's words, in
  // the same order.
  std::vector<PlaceNotRead> not_read_places;
  std::vector<std::string> not_read;
};

struct WorktreeGitState {
  bool no_commits = false;
  bool dirty = false;
  std::uint32_t changed_files = 0;
  // git's failure when the status could not be read (dirty then stands for "not known").
  std::optional<std::string> status_failure = std::nullopt;
  // git's failure when it could not tell whether HEAD is a commit (then no_commits is false).
  std::optional<std::string> head_failure = std::nullopt;
};

// Adds the canonical git folder of every repository with linked worktrees found at most six
// levels below `folder` (depth 0), through its "worktrees" folder or a worktree's ".git" file.
// What could not be read on the way is added to `not_read`, when given, each place once: a
// folder that could not be listed is named alone, not again by its ".git" beneath.
void find_git_repos(const std::string& folder, unsigned depth, std::set<std::string>& found,
                    std::unordered_set<std::string>& visited, std::vector<PlaceNotRead>* not_read = nullptr);

struct GitSharedConfig;

class GitPass;

// Nothing for a repository git lists without linked worktrees; one marked unreadable when
// git could not list or describe it. `shared`: the configuration every repository shares,
// read once for a whole scan (without it, git lists each repository's whole). With a
// `pass`, git runs as one of its runs.
std::optional<WorktreeRepo> list_worktrees(const std::string& git, const std::string& git_dir,
                                           const GitSharedConfig* shared = nullptr, GitPass* pass = nullptr);
// One git command on a worktree (the arguments after its place), answered as run_git does.
using WorktreeGitRun = std::function<Result<std::string, std::string>(const std::vector<std::string>& args)>;
// A status that cannot be read counts as dirty with no count.
WorktreeGitState worktree_git_state(const WorktreeGitRun& run);
// The administrative folder a linked worktree's ".git" file (itself no link) names.
std::optional<std::string> read_gitdir_file(const std::string& path);
// <repo>/.git/worktrees/<name> -> <repo>/.git, when that holds a "HEAD" file.
std::optional<std::string> main_git_dir_of(const std::string& admin_dir);
std::string repo_display_name(const std::string& git_dir, const std::optional<std::string>& main_path);

WorktreeScan scan_worktrees(const std::string& home, const std::vector<std::string>& extra_roots);
CoreResult<WorktreeScan> scan_worktrees_worker(const std::vector<std::string>& extra_roots);

bool path_components_less(const std::string& a, const std::string& b);

Json to_json(const WorktreeInfo& info);
Json to_json(const WorktreeRepo& repo);
Json to_json(const WorktreeScan& scan);

}  // namespace nimbra
