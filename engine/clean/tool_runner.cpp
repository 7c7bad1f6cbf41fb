#include "engine/clean/tool_runner.h"

#include <sys/stat.h>

#include <chrono>

#include "base/system_roots.h"
#include "engine/clean/containers.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

std::optional<std::string> first_regular_file(std::initializer_list<std::string_view> candidates) {
  for (auto candidate : candidates) {
    std::string path = system_path(candidate);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& tool_environment() {
  static const std::vector<std::pair<std::string, std::string>> env = {
      {"HOMEBREW_NO_AUTO_UPDATE", "1"}, {"HOMEBREW_NO_ANALYTICS", "1"}, {"HOMEBREW_NO_ENV_HINTS", "1"},
      {"GIT_TERMINAL_PROMPT", "0"},     {"LC_ALL", "C"}};
  return env;
}

bool developer_folder_ready() {
  // Asked anew each time: the developer tools may be installed while we run.
  // xcode-select only prints a path it has on file.
  auto out = run_stdout(system_path(tools::xcode_select), {"-p"}, std::chrono::seconds(10));
  if (!out) return false;
  const std::string folder(trim(*out));
  struct stat st{};
  return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> find_tool(std::string_view name) {
  if (name == "brew") return first_regular_file({tools::brew_homebrew, tools::brew_usr_local});
  if (name == "docker") return find_docker();
  if (name == "xcrun") {
    if (!developer_folder_ready()) return std::nullopt;
    return first_regular_file({tools::xcrun});
  }
  if (name == "git") return find_git();
  return std::nullopt;
}

std::optional<std::string> find_git() {
  if (auto found = first_regular_file({tools::git_homebrew, tools::git_usr_local})) return found;
  if (developer_folder_ready()) return system_path(tools::git_system);
  return std::nullopt;
}

Result<std::string, std::string> run_tool_command(const CommandSpec& command, unsigned limit_secs) {
  auto out = run_with_timeout(command, std::chrono::seconds(limit_secs));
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
