// Every git run of the engine starts here, with the same guards: no hooks, no file-system
// monitor, no signature checks, none of the filter drivers the repository (or one of its
// submodules) defines, no terminal prompt, no optional locks, C locale. The drivers are
// read once per repository and handed to each run on it. A run that changes a repository
// starts in its git folder held open, never looked up again by path. Each caller keeps its
// own time limit and its own reading of the exit status.
//
//   auto guards = read_git_guards(git, "/Users/me/app/.git");
//   auto out = run_git(git, *guards, GitPlace::folder(worktree), {"status", "--porcelain=v1"});
//   auto held = hold_folder(home, "/Users/me/app/.git");
//   auto spec = git_command(git, *guards, GitPlace::held_git_dir(held->fd()), {"gc", "--quiet"});
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/runner.h"

namespace nimbra {

inline constexpr unsigned kGitLimitSecs = 30;

// The filter drivers switched off on every run on one repository.
struct GitGuards {
  std::vector<std::string> drivers;  // each once
};

// Where a run acts: arguments naming the repository, or a folder held open that git
// starts in (its descriptor stays the caller's).
struct GitPlace {
  std::vector<std::string> args;
  int held = -1;

  static GitPlace folder(const std::string& path) { return {{"-C", path}, -1}; }
  static GitPlace git_dir(const std::string& path) { return {{"--git-dir=" + path}, -1}; }
  static GitPlace held_folder(int fd) { return {{}, fd}; }
  static GitPlace held_git_dir(int fd) { return {{"--git-dir=."}, fd}; }
};

// The git runs of one action over one or many repositories (a scan, a removal, a prune, a
// gc). A run that gives no answer in time is its repository's own failure (a FIFO among
// its files, a lock it waits for), and the pass goes on; only a git that no longer answers
// at all stops it, since it would otherwise cost each run left one limit of its own. That
// is asked of git itself: where its own programs are (a question that reads git's
// configuration files but no repository), asked before the pass's first run, and again
// after each time-out. Once it goes unanswered, the pass starts no more git.
class GitPass {
 public:
  // run_with_timeout; once the pass has stopped, fails with git_not_run_text without
  // starting git.
  Result<CommandOutput, std::string> run(const CommandSpec& command, std::chrono::milliseconds limit);
  // The failure of the question git did not answer, once the pass has stopped.
  std::optional<std::string> stopped() const;

 private:
  friend void ask_git_exec_path(const std::string& git, GitPass& pass);
  void stop(const std::string& failure);
  mutable std::mutex mutex_;
  std::optional<std::string> stopped_;
};

// Asks git where its own programs are for `pass`, before the pass's other runs need to
// know: a git that hangs on the question costs the pass one limit, and stops it.
void ask_git_exec_path(const std::string& git, GitPass& pass);

// The failure of a run the pass did not start, after git did not answer with `stopped`:
// "não executado, o git já ficou sem resposta em 30s" (the kind of a time-out).
std::string git_not_run_text(std::string_view stopped);

// What git reads for every repository alike (the system's, the user's and the
// environment's configuration), listed by git once for the many repositories of a scan.
struct GitSharedConfig {
  std::vector<std::string> drivers;
};

// Nothing when git cannot list it, or when it includes files by condition (what a
// repository sees then depends on the repository): each repository is then asked of git whole.
std::optional<GitSharedConfig> read_shared_git_config(const std::string& git, GitPass* pass = nullptr);

// The drivers git could start for the repository whose git folder is `git_dir`: those its
// configuration names; those of each linked worktree's own view of it, when that can differ
// (conditional includes, per-worktree configuration); and those of every submodule's git
// folder kept below it (its "modules" folder and each worktree record's). Each is listed
// by git under the same guards, or, given the `shared` part, a folder's own configuration
// file is read directly where it holds plain sections only; fails with the reason when
// one cannot be read. With a `pass`, git runs as one of its runs.
Result<GitGuards, std::string> read_git_guards(const std::string& git, const std::string& git_dir,
                                               const GitSharedConfig* shared = nullptr, GitPass* pass = nullptr);

// The kind of read_git_guards' failure text: one of the git folder's own folders (its text
// starts with that folder's path), or git itself (named as the tool).
FailureReason git_guards_failure_reason(const std::string& git, const std::string& git_dir, std::string_view text);

// git with "-c core.fsmonitor=false -c core.hooksPath=/dev/null -c log.showSignature=false",
// the place's arguments, then `args`; the developer-tool environment plus
// GIT_OPTIONAL_LOCKS=0; and every driver of `guards` switched off (empty clean, smudge and
// process, not required) through the environment, so that no name can be misread as a "-c"
// key and value and git's children (the dirty check of submodules) inherit them. A run that
// only reads: where the system can hold it so, it may write nowhere (but the null device);
// elsewhere it runs as it is. Runs that change a repository: git_write_command.
CommandSpec git_command(const std::string& git, const GitGuards& guards, const GitPlace& at,
                        const std::vector<std::string>& args);

// 30 s; standard output unchanged on exit 0, else the trimmed standard error or the runner's
// text. With a `pass`, as one of its runs.
Result<std::string, std::string> run_git(const std::string& git, const GitGuards& guards, const GitPlace& at,
                                         const std::vector<std::string>& args, GitPass* pass = nullptr);

// The first of git's own small files in the open git folder `dir` (and, with `worktrees`,
// in each of its worktree records) that is there but is not a regular file, as a path
// relative to `dir` ("HEAD", "worktrees/x/gitdir"); a missing "HEAD" counts too, but for a
// record's. Then the first entry anywhere in the folder (its records with `worktrees`, its
// loose objects passed by) that is, or whose link leads to, neither a file nor a folder
// ("gc.pid", "info/grafts"): git opens what it needs there by path, and a FIFO would stall
// every git run on the repository until its limit. Past a bound far beyond any git
// folder's entries the walk tells nothing.
std::optional<std::string> irregular_git_file(int dir, bool worktrees);

// Whether a path irregular_git_file answers is one of git's own small files named first
// (HEAD, a record's files...), which make the folder no git folder git can use.
bool is_own_git_file(std::string_view file);

// The reason given for such a file ("<file> não é um arquivo comum"), of the kind `not_a_file`.
std::string irregular_git_file_text(const std::string& file);

// A folder held open: reached from `root` (canonical) one folder at a time without
// following links, with its own metadata.
struct HeldFolder {
  FolderLister folder;
  struct stat st{};
  int fd() const { return folder.fd(); }
};

// Fails with the reason when `path` (canonical, strictly inside `root`) cannot be reached so.
Result<HeldFolder, std::string> hold_folder(const std::string& root, const std::string& path);

// After a run in a held folder: whether `path` still leads from `root`, without links, to it.
bool still_held(const std::string& root, const std::string& path, const HeldFolder& held);

// The failure when it no longer does.
inline constexpr const char* kMovedDuringGit = "a pasta mudou enquanto o git rodava";

}  // namespace nimbra
