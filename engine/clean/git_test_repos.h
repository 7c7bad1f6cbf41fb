// Test helper: small git repositories made with Debian's real git, and git at the install
// location the engine looks in (a stand-in that runs the real git and logs its arguments).
#pragma once

#include <gtest/gtest.h>

#include <string>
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

}  // namespace nimbra::testing
