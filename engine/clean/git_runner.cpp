#include "engine/clean/git_runner.h"

#include <chrono>

#include "engine/clean/tool_runner.h"
#include "engine/core/text.h"

namespace nimbra {

CommandSpec git_command(const std::string& git, const std::vector<std::string>& args) {
  CommandSpec spec;
  spec.program = git;
  spec.args = {"-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.env = tool_environment();
  spec.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  return spec;
}

Result<std::string, std::string> run_git(const std::string& git, const std::vector<std::string>& args) {
  auto out = run_with_timeout(git_command(git, args), std::chrono::seconds(kGitLimitSecs));
  if (!out) return err(out.error());
  if (!out->success) return err(std::string(trim(out->stderr)));
  return std::move(out->stdout);
}

}  // namespace nimbra
