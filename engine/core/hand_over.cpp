#include "engine/core/hand_over.h"

#include "base/system_roots.h"
#include "engine/core/failure_reason.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// What the opener said about its failure is kept in the detail, one line of it at most.
constexpr std::size_t kSaidLimit = 200;

// An `io` record as to_api_error makes it, with the kind and the tool beside the detail.
CoreError opener_error(const FailureReason& reason, const std::string& detail) {
  ApiError record = api_error_new("io", "erro de E/S: " + detail);
  record.params["detail"] = detail;
  record.params["reason_kind"] = std::string(reason_kind_name(reason.kind));
  if (!reason.tool.empty()) record.params["tool"] = reason.tool;
  return CoreError::from_api(std::move(record));
}

// A start that failed or timed out: the runner's words (the system's text alone).
CoreError run_failed(const std::string& program, const std::string& runner_error) {
  return opener_error(tool_failure_reason(program, runner_error), runner_error);
}

// An opener that ran and answered with a failure: "xdg-open: exit status: 3 (its words)".
CoreError exit_failed(const std::string& program, const ProcessExit& exit) {
  const FailureReason reason = unreadable_answer(program);  // tool_failed, naming it
  std::string detail = reason.tool + ": " + exit_status_text(exit);
  std::string said(trim(lossy_utf8(exit.err)));
  said = std::string(trim(said.substr(0, said.find('\n'))));
  if (!said.empty()) detail += " (" + shortened(said, kSaidLimit) + ")";
  return opener_error(reason, detail);
}

CommandSpec spec_of(const platform::ToolRun& run) { return CommandSpec{system_path(run.tool), run.args, {}, {}}; }

// The opener hands over: waited for `settle`, a failure when it could not start or ended
// with a failure by then; still running then, the request is under way and it is left to it.
CoreResult<void> handed_over(const platform::ToolRun& run, std::chrono::milliseconds settle) {
  const CommandSpec spec = spec_of(run);
  auto ended = hand_over_to(spec, settle);
  if (!ended) return err(run_failed(spec.program, ended.error()));
  if (*ended && !(*ended)->success()) return err(exit_failed(spec.program, **ended));
  return {};
}

}  // namespace

CoreResult<void> hand_over(const platform::ToolRun& run) { return handed_over(run, kOpenerSettle); }

CoreResult<void> hand_over_app(const platform::ToolRun& run) { return handed_over(run, kAppOpenerSettle); }

}  // namespace nimbra
