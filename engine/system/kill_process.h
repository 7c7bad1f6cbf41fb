// Asks one of the user's processes to quit with the termination signal, after checking
// again, right before signalling, that the pid still names the process the user saw, that
// it is theirs, and that it is neither the system's first processes nor this program.
//
//   KillOutcome o = kill_process_checked(pid, "Safari");
//   send(kill_outcome_name(o));   // "sent", "not_found", ...
#pragma once

#include <cstdint>
#include <string>

namespace nimbra {

enum class KillOutcome { sent, not_found, name_mismatch, not_yours, protected_pid, failed };

// "sent", "not_found", "name_mismatch", "not_yours", "protected" or "failed".
const char* kill_outcome_name(KillOutcome outcome);

KillOutcome kill_process_checked(std::uint32_t pid, const std::string& name);

}  // namespace nimbra
