// The developer tools of other vendors (brew, docker, xcrun, git) at their fixed install
// locations, never through PATH, and the one way they are run: with a time limit and the
// fixed environment that keeps them quiet (no auto-update, analytics, hints or prompts; C locale).
//
//   auto brew = find_tool("brew");                          // path "/opt/homebrew/bin/brew", absent, or a fault
//   auto out = run_tool(*brew.path, {"cleanup", "-n"}, kHomebrewQuerySecs);  // stdout + stderr, or why not
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "engine/core/tool_presence.h"

namespace nimbra {

namespace tools {  // beside the ones in base/system_roots.h (Homebrew's among them)
inline constexpr std::string_view xcrun = "/usr/bin/xcrun";
inline constexpr std::string_view git_homebrew = "/opt/homebrew/bin/git";
inline constexpr std::string_view git_usr_local = "/usr/local/bin/git";
inline constexpr std::string_view git_system = "/usr/bin/git";
}  // namespace tools

// Homebrew answering a question from its local index (cleanup -n, outdated; no update
// first): seconds, a minute on a slow disk. Every such brew run has this one limit; only
// the clean-ups that delete get the long one.
inline constexpr int kHomebrewQuerySecs = 120;
// Clean-ups, prunes, simulator deletion and repository garbage collection.
inline constexpr int kLongCleanupSecs = 900;

// The variables added to the inherited environment of every developer tool.
const std::vector<std::pair<std::string, std::string>>& tool_environment();

// "brew", "docker", "xcrun" or "git" -> the first install location where something is
// (links followed; one there that cannot run fails when it is run, it is no missing tool);
// xcrun and the system git only when Xcode's developer folder is set up, and a fault when
// xcode-select could not tell. Any other name: absent.
ToolLookup find_tool(std::string_view name);
ToolLookup find_git();

// Whether "/usr/bin/xcode-select -p" names an existing folder: false when xcode-select is
// not there, says no developer folder was chosen, or names one that is gone; a fault naming
// xcode-select when it could not run, gave no answer in time, failed otherwise or printed
// what is no folder.
Result<bool, ToolFault> developer_folder_ready();

// Runs the command with the limit: standard output followed by standard error when it exits
// with 0; otherwise its trimmed standard error (or output), or the runner's own text.
Result<std::string, std::string> run_tool_command(const CommandSpec& command, unsigned limit_secs);
// How run_tool_command answers a run once it has ended (or could not run).
Result<std::string, std::string> tool_output(Result<CommandOutput, std::string> out);
// The same for `path` with `args` and the tool environment.
Result<std::string, std::string> run_tool(const std::string& path, const std::vector<std::string>& args,
                                          unsigned limit_secs);

}  // namespace nimbra
