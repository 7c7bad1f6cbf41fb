#include "engine/clean/git_runner.h"

#include <chrono>

#include "engine/clean/git_output.h"
#include "engine/clean/tool_runner.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

CommandSpec guarded(const std::string& git, const std::vector<std::string>& args) {
  CommandSpec spec;
  spec.program = git;
  spec.args = {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "-c", "log.showSignature=false"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = tool_environment();
  spec.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  return spec;
}

// "-C <folder>" or "--git-dir=<folder>" at the front of `args`: the repository they act on.
std::vector<std::string> repository_args(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[0] == "-C") return {args[0], args[1]};
  if (!args.empty() && args[0].starts_with("--git-dir=")) return {args[0]};
  return {};
}

}  // namespace

Result<CommandSpec, std::string> git_command(const std::string& git, const std::vector<std::string>& args) {
  CommandSpec spec = guarded(git, args);
  std::vector<std::string> read = repository_args(args);
  if (read.empty()) return spec;
  // git has no switch for every filter driver at once: each one the configuration names
  // is emptied by name. Given through the environment, so no name can be misread as a
  // "-c" key and value, and children of git (the dirty check of a removal) inherit them.
  read.insert(read.end(), {"config", "--null", "--name-only", "--list"});
  auto out = run_with_timeout(guarded(git, read), std::chrono::seconds(kGitLimitSecs));
  if (!out) return err(out.error());
  if (!out->success) return err(std::string(trim(out->stderr)));
  std::vector<std::pair<std::string, std::string>> settings;
  for (const auto& driver : filter_driver_names(out->stdout)) {
    // The output was read as lossy UTF-8: a name that was not cannot be named back.
    if (driver.find("\xEF\xBF\xBD") != std::string::npos)
      return err(std::string("a filter driver name of the repository is not valid UTF-8"));
    for (const char* key : {"clean", "smudge", "process"}) settings.emplace_back("filter." + driver + "." + key, "");
    // A required driver that no longer runs would stop git altogether.
    settings.emplace_back("filter." + driver + ".required", "false");
  }
  if (settings.empty()) return spec;
  spec.env.emplace_back("GIT_CONFIG_COUNT", std::to_string(settings.size()));
  for (std::size_t i = 0; i < settings.size(); ++i) {
    spec.env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), settings[i].first);
    spec.env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), settings[i].second);
  }
  return spec;
}

Result<std::string, std::string> run_git(const std::string& git, const std::vector<std::string>& args) {
  auto spec = git_command(git, args);
  if (!spec) return err(spec.error());
  auto out = run_with_timeout(*spec, std::chrono::seconds(kGitLimitSecs));
  if (!out) return err(out.error());
  if (!out->success) return err(std::string(trim(out->stderr)));
  return std::move(out->stdout);
}

}  // namespace nimbra
