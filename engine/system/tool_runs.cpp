/*
 * Runs a tool within what is left of one reading's time budget. Tools that the owning ToolRuns
 * marked hung are refused without starting, and a timed-out run marks its tool hung. output builds
 * on run and keeps standard output only when the status is 0.
 */
#include "engine/system/tool_runs.h"

#include "base/system_roots.h"
#include "engine/core/failure_reason.h"
#include "engine/core/text.h"

namespace nimbra {

Result<ProcessExit, std::string> ToolRuns::Reading::run(std::string_view tool, const std::vector<std::string>& args) {
  if (runs_->hung(tool)) return err("não executado: " + std::string(tool) + " já ficou sem resposta");
  // Each run gets only what earlier runs left: a 3 s budget with 2 s spent passes 1000 ms as this
  // run's limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  if (left <= std::chrono::milliseconds::zero()) {
    return err("não executado: o tempo da leitura acabou");
  }
  auto exit = run_to_exit(CommandSpec{system_path(tool), args, {}, {}}, left);
  // Only a timeout marks the tool hung; any other failure lets later readings try it again.
  if (!exit && tool_failure_reason(tool, exit.error()).kind == ReasonKind::timed_out) runs_->hung_.emplace(tool);
  return exit;
}

std::optional<std::string> ToolRuns::Reading::output(std::string_view tool, const std::vector<std::string>& args) {
  auto exit = run(tool, args);
  if (!exit || !exit->success()) return std::nullopt;
  return lossy_utf8(exit->out);
}

}  // namespace nimbra
