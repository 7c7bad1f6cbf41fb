#include "engine/system/kill_process.h"

#include <unistd.h>

#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"
#include "engine/system/status_extras.h"
#include "engine/system/tool_limits.h"
#include "engine/system/tool_reports.h"

namespace nimbra {
namespace {

// ps asked for one pid: status 1 is no such process, status 0 one row per line. Anything
// else (no start, no answer in time, another status, a line that is no row) tells nothing
// of the process: nothing comes back.
std::optional<std::vector<PsRow>> rows_of_pid(const std::string& pid_text) {
  auto run = run_to_exit(CommandSpec{system_path(tools::ps), {"-o", "pid=,uid=,pcpu=,rss=,comm=", "-p", pid_text}, {}, {}},
                         kStatusToolLimit);
  if (!run) return std::nullopt;
  const std::string out = lossy_utf8(run->out);
  if (run->exited && run->code == 1) return std::vector<PsRow>{};
  if (!run->success()) return std::nullopt;
  std::vector<PsRow> rows;
  std::string_view rest = out;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (trim(line).empty()) continue;
    auto row = parse_ps_row(line);
    if (!row) return std::nullopt;
    rows.push_back(std::move(*row));
  }
  return rows;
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
  const OwnUid own = read_own_uid();
  const std::string pid_text = std::to_string(pid);
  // A ps that could not run or answer says nothing of the process: the quit failed.
  const auto rows = rows_of_pid(pid_text);
  if (!rows) return KillOutcome::failed;
  const PsRow* row = nullptr;
  for (const PsRow& r : *rows)
    if (r.pid == pid) {
      row = &r;
      break;
    }
  if (!row) return KillOutcome::not_found;
  if (row->name != name) return KillOutcome::name_mismatch;
  if (!own.answered) return KillOutcome::failed;
  if (!own.uid || row->uid != *own.uid) return KillOutcome::not_yours;
  return run_stdout_args(system_path(tools::kill), {"-TERM", pid_text}) ? KillOutcome::sent : KillOutcome::failed;
}

}  // namespace nimbra
