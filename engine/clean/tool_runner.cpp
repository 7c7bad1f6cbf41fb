#include "engine/clean/tool_runner.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "base/system_roots.h"
#include "engine/clean/containers.h"
#include "engine/core/error.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// How long xcode-select may take to say where the developer folder is: it reads one setting.
constexpr std::chrono::seconds kDeveloperFolderLimit{10};

// What xcode-select prints (exiting with status 2) when no developer folder was ever chosen:
// neither Xcode nor the Command Line Tools are installed.
constexpr std::string_view kNoDeveloperFolder = "unable to get active developer directory";

// xcode-select prints one absolute path and nothing else.
bool plausible_folder_text(std::string_view text) {
  if (text.empty() || text.front() != '/') return false;
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& tool_environment() {
  static const std::vector<std::pair<std::string, std::string>> env = {
      {"HOMEBREW_NO_AUTO_UPDATE", "1"}, {"HOMEBREW_NO_ANALYTICS", "1"}, {"HOMEBREW_NO_ENV_HINTS", "1"},
      {"GIT_TERMINAL_PROMPT", "0"},     {"LC_ALL", "C"}};
  return env;
}

Result<bool, ToolFault> developer_folder_ready() {
  // Asked anew each time: the developer tools may be installed while we run.
  const std::string program = system_path(tools::xcode_select);
  if (program_absent(program)) return false;
  auto run = run_to_exit(CommandSpec{program, {"-p"}, {}, {}}, kDeveloperFolderLimit);
  if (!run) return err(ToolFault::of_run(program, "-p", run.error()));
  if (!run->success()) {
    const std::string complaint = lossy_utf8(run->err);
    if (run->exited && complaint.find(kNoDeveloperFolder) != std::string::npos) return false;
    std::string_view said = trim(complaint);
    return err(ToolFault::failed(program, "-p", exit_status_text(*run) + (said.empty() ? "" : ": " + std::string(said))));
  }
  // xcode-select only prints a path it has on file.
  const std::string folder(trim(run->out));
  if (!plausible_folder_text(folder)) return err(ToolFault::unreadable(program, "-p"));
  struct stat st{};
  if (reads::stat(folder.c_str(), &st) != 0) {
    const int error = errno;
    // The folder on file is gone (Xcode moved to the Trash): no developer tools.
    if (error == ENOENT || error == ENOTDIR) return false;
    return err(ToolFault{failure_reason_of_errno(error), lossy_utf8(folder) + ": " + CoreError::os_error_text(error)});
  }
  if (!S_ISDIR(st.st_mode)) return err(ToolFault::unreadable(program, "-p"));
  return true;
}

ToolLookup find_tool(std::string_view name) {
  if (name == "brew") {
    auto found = first_present({tools::brew_homebrew, tools::brew_usr_local});
    return found ? ToolLookup::at(std::move(*found)) : ToolLookup::absent();
  }
  if (name == "docker") {
    auto found = find_docker();
    return found ? ToolLookup::at(std::move(*found)) : ToolLookup::absent();
  }
  if (name == "xcrun") {
    auto ready = developer_folder_ready();
    if (!ready) return ToolLookup::failed(std::move(ready).error());
    if (!*ready) return ToolLookup::absent();
    auto found = first_present({tools::xcrun});
    return found ? ToolLookup::at(std::move(*found)) : ToolLookup::absent();
  }
  if (name == "git") return find_git();
  return ToolLookup::absent();
}

ToolLookup find_git() {
  if (auto found = first_present({tools::git_homebrew, tools::git_usr_local})) return ToolLookup::at(std::move(*found));
  // The system's git is a stub that asks to install the developer tools unless they are there.
  auto ready = developer_folder_ready();
  if (!ready) return ToolLookup::failed(std::move(ready).error());
  if (*ready) return ToolLookup::at(system_path(tools::git_system));
  // A link where git goes that leads nowhere (a volume not mounted, a removed install) is
  // a git that could not be reached, not one known to be missing.
  for (std::string_view candidate : {tools::git_homebrew, tools::git_usr_local}) {
    const std::string path = system_path(candidate);
    struct stat st{};
    if (reads::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return ToolLookup::failed(ToolFault{FailureReason(ReasonKind::not_read, "git"),
                                          "git: um link em " + lossy_utf8(path) + " não leva a lugar nenhum"});
  }
  return ToolLookup::absent();
}

Result<std::string, std::string> run_tool_command(const CommandSpec& command, unsigned limit_secs) {
  return tool_output(run_with_timeout(command, std::chrono::seconds(limit_secs)));
}

Result<std::string, std::string> tool_output(Result<CommandOutput, std::string> out) {
  if (!out) return err(out.error());
  if (out->success) return out->stdout + out->stderr;
  std::string_view why = trim(out->stderr);
  if (why.empty()) why = trim(out->stdout);
  return err(std::string(why));
}

Result<std::string, std::string> run_tool(const std::string& path, const std::vector<std::string>& args,
                                          unsigned limit_secs) {
  return run_tool_command(CommandSpec{path, args, tool_environment(), {}}, limit_secs);
}

}  // namespace nimbra
