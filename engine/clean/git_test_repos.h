// Test helper: small git repositories made with Debian's real git, and git at the install
// location the engine looks in (a stand-in that runs the real git and logs its arguments).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/fixture.h"
#include "engine/clean/tool_runner.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"

namespace nimbra::testing {

// The system's git as its own programs' folder holds it: the one git a stand-in may become
// under the rule that holds what git runs may start.
inline const std::string& real_git() {
  static const std::string path = [] {
    auto out = run_stdout("/usr/bin/git", {"--exec-path"}, std::chrono::seconds(30));
    return std::string(nimbra::trim(out.value_or(""))) + "/git";
  }();
  return path;
}

// A stand-in's last line: the real git, given the stand-in's arguments.
inline std::string exec_real_git() { return "exec '" + real_git() + "' \"$@\""; }

// Puts git where find_git looks first; its calls are logged by the stand-in.
inline void install_git(StandInTools& tools) { tools.add_script(nimbra::tools::git_homebrew, exec_real_git()); }

// Runs /usr/bin/git for the test's own set-up; fails the test when git fails.
inline std::string git(const std::string& dir, std::vector<std::string> args) {
  std::vector<std::string> full = {"-C", dir};
  full.insert(full.end(), args.begin(), args.end());
  CommandSpec spec{"/usr/bin/git", full,
                   {{"GIT_AUTHOR_NAME", "T"},
                    {"GIT_AUTHOR_EMAIL", "t@example.com"},
                    {"GIT_COMMITTER_NAME", "T"},
                    {"GIT_COMMITTER_EMAIL", "t@example.com"},
                    {"GIT_CONFIG_NOSYSTEM", "1"},
                    {"LC_ALL", "C"}},
                   {}};
  auto out = run_to_exit(spec, std::chrono::seconds(60));
  EXPECT_TRUE(out && out->success()) << "git " << ::testing::PrintToString(args) << ": "
                                     << (out ? out->err : out.error());
  return out ? out->out : std::string();
}

// A repository at `dir` on branch main with one commit.
inline void make_repo(const std::string& dir) {
  make_dirs(dir);
  git(dir, {"init", "-q", "-b", "main"});
  write_file(dir + "/README", "hello\n");
  git(dir, {"add", "README"});
  git(dir, {"commit", "-q", "-m", "first"});
}

// Linked worktrees of the repository at `repo` whose folders are there but out of git's
// reach, made on the file system, each named as its record: "sealed" below `home`/sealed, a folder the unprivileged
// user cannot enter once seal_worktrees(home) has run; "dangling" through `home`/disk, a link
// to a disk that is not connected; "volume" on the volume Backup of the system root `root`,
// whose mount table shows another volume only.
inline void add_unreachable_worktrees(const std::string& repo, const std::string& home, const std::string& root) {
  git(repo, {"worktree", "add", "-q", "--detach", home + "/sealed/sealed"});
  make_dirs(home + "/mnt/Disk");
  std::filesystem::create_directory_symlink(home + "/mnt/Disk", home + "/disk");
  git(repo, {"worktree", "add", "-q", "--detach", home + "/disk/dangling"});
  // git writes where the link led; the user's path to the disk is the link.
  write_file(repo + "/.git/worktrees/dangling/gitdir", home + "/disk/dangling/.git\n");
  git(repo, {"worktree", "add", "-q", "--detach", root + "/Volumes/Backup/volume"});
  std::filesystem::remove_all(home + "/mnt/Disk");
  std::filesystem::remove_all(root + "/Volumes/Backup");
  make_dirs(root + "/Volumes/Other");
  write_file(root + "/proc/self/mounts", "/dev/sda9 " + root + "/Volumes/Other ext4 rw 0 0\n");
}

// Gives everything beneath `dir` to the unprivileged user (git refuses a repository its
// user does not own).
inline void give_to_unprivileged(const std::string& dir) {
  ASSERT_EQ(::lchown(dir.c_str(), kNobodyUid, kNobodyUid), 0) << dir;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobodyUid, kNobodyUid), 0) << entry.path();
}

// The folder above "sealed" can no longer be entered (but by root).
inline void seal_worktrees(const std::string& home) { ::chmod((home + "/sealed").c_str(), 0); }

// Every entry beneath `dir`, with a file's content, a link's target, "|" for a FIFO or "/"
// for a folder.
inline std::map<std::string, std::string> tree_of(const std::string& dir) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::exists(dir)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string().substr(dir.size());
    if (entry.is_symlink()) out[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_fifo()) out[path] = "|";
    else if (entry.is_directory()) out[path] = "/";
    else out[path] = read_file(entry.path().string());
  }
  return out;
}

// Fails each tool run given `arg` (git's "status", "prune", "gc", ...) as the chosen fault,
// for as long as it lives.
class FailGitRuns : public ToolRunHook {
 public:
  FailGitRuns(std::string arg, InjectedRun fault) : arg_(std::move(arg)), fault_(fault) {
    set_tool_run_hook_for_tests(this);
  }
  ~FailGitRuns() override { set_tool_run_hook_for_tests(nullptr); }
  InjectedRun on_run(const CommandSpec& command) override {
    return std::find(command.args.begin(), command.args.end(), arg_) != command.args.end() ? fault_ : InjectedRun::none;
  }

 private:
  std::string arg_;
  InjectedRun fault_;
};

}  // namespace nimbra::testing
