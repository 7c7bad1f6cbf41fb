#include "engine/system/kill_process.h"

#include <unistd.h>

#include "base/system_roots.h"
#include "engine/system/status_extras.h"

namespace nimbra {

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
  const auto rows = ps_rows_if_answered({"-o", "pid=,uid=,pcpu=,rss=,comm=", "-p", pid_text});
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
