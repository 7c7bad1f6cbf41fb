// Every git run of the engine starts here, with the same guards: no hooks, no file-system
// monitor, no signature checks, none of the repository's own filter drivers, no terminal
// prompt, no optional locks, C locale. Each caller keeps its own time limit and its own
// reading of the exit status.
//
//   auto out = run_git(git, {"-C", repo, "status", "--porcelain=v1"});   // 30 s, stdout or stderr
//   auto gc = git_command(git, {"-C", repo, "gc", "--quiet"});          // then run_tool_command(*gc, 900)
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "engine/core/runner.h"

namespace nimbra {

inline constexpr unsigned kGitLimitSecs = 30;

// git with "-c core.fsmonitor=false -c core.hooksPath=/dev/null -c log.showSignature=false"
// before `args`, and the developer-tool environment plus GIT_TERMINAL_PROMPT=0,
// GIT_OPTIONAL_LOCKS=0 and LC_ALL=C. When `args` start with the repository ("-C <folder>"
// or "--git-dir=<folder>"), every filter driver its configuration names is switched off
// (empty clean, smudge and process, not required), read first with the same guards; fails
// with the reason when that configuration cannot be read.
Result<CommandSpec, std::string> git_command(const std::string& git, const std::vector<std::string>& args);

// 30 s; standard output unchanged on exit 0, else the trimmed standard error or the runner's text.
Result<std::string, std::string> run_git(const std::string& git, const std::vector<std::string>& args);

}  // namespace nimbra
