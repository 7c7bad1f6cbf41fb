#include "engine/system/kill_process.h"

#include <unistd.h>

#include <cstdint>
#include <limits>

#include "base/system_roots.h"
#include "engine/core/failure_reason.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/system/status_extras.h"
#include "engine/system/tool_limits.h"
#include "engine/system/tool_reports.h"

namespace nimbra {
namespace {

// ps asked for one pid: the process's row, or none when ps says there is no such process
// (status 1 without a complaint) or lists only others. Anything else (no start, no answer in
// time, another status, a complaint, a line that is no row, or status 0 with no row at all)
// tells nothing of the process: the error.
Result<std::optional<PsRow>, std::string> row_of_pid(std::uint32_t pid) {
  auto run = run_to_exit(
      CommandSpec{system_path(tools::ps), {"-o", "pid=,uid=,pcpu=,rss=,comm=", "-p", std::to_string(pid)}, {}, {}},
      kStatusToolLimit);
  if (!run) return err(run.error());
  if (run->exited && run->code == 1 && trim(run->err).empty()) return std::optional<PsRow>{};
  if (!run->success()) return err(exit_status_text(*run));
  const std::string out = lossy_utf8(run->out);
  std::optional<PsRow> found;
  bool any = false;
  std::string_view rest = out;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (trim(line).empty()) continue;
    auto row = parse_ps_row(line);
    if (!row) return err(std::string(kUnreadableAnswer));
    any = true;
    if (row->pid == pid && !found) found = std::move(*row);
  }
  // Status 0 is ps saying it listed what was asked: a ps that says so and prints no row at
  // all said nothing.
  if (!any) return err(std::string(kUnreadableAnswer));
  return found;
}

}  // namespace

const char* kill_outcome_name(KillOutcome outcome) {
  switch (outcome) {
    case KillOutcome::sent: return "sent";
    case KillOutcome::not_found: return "not_found";
    case KillOutcome::name_mismatch: return "name_mismatch";
    case KillOutcome::not_yours: return "not_yours";
    case KillOutcome::protected_pid: return "protected";
    case KillOutcome::failed: return "failed";
  }
  return "failed";
}

KillOutcome kill_process_checked(std::uint32_t pid, const std::string& name) {
  if (pid < 2 || pid == static_cast<std::uint32_t>(::getpid())) return KillOutcome::protected_pid;
  // pid_t is a signed 32-bit number on every system we run on: a larger pid names no process,
  // and ps refuses the question rather than answering that none has it.
  if (pid > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return KillOutcome::not_found;
  const OwnUid own = read_own_uid();
  // A ps that could not run or answer says nothing of the process: the quit failed.
  const auto found = row_of_pid(pid);
  if (!found) return KillOutcome::failed;
  if (!*found) return KillOutcome::not_found;
  const PsRow& row = **found;
  if (row.name != name) return KillOutcome::name_mismatch;
  if (!own.answered) return KillOutcome::failed;
  if (!own.uid || row.uid != *own.uid) return KillOutcome::not_yours;
  return run_stdout_args(system_path(tools::kill), {"-TERM", std::to_string(pid)}) ? KillOutcome::sent
                                                                                   : KillOutcome::failed;
}

}  // namespace nimbra
