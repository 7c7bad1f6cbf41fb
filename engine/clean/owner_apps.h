// Which application owns a clean target, and whether it runs right now. Moving a folder
// away under a running application can corrupt what it writes next, so callers skip
// such targets with the record this guard hands back.
//
//   auto procs = take_process_snapshot();                   // one snapshot per operation
//   if (auto busy = check_owner_app_running(procs, "chrome_cache")) skipped = *busy;
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/process_snapshot.h"

namespace nimbra {

struct OwnerApp {
  std::string_view target_id;
  std::string_view name;                   // display name for the record
  std::vector<std::string_view> needles;   // plain substrings of a process text
};

std::span<const OwnerApp> owner_apps();

// The `app_running_skip` record when some process text holds one of the owner's needles;
// nothing when the id has no owner or the owner is not running. When the snapshot could not
// be read, an id with an owner gets the `processes_not_read` record: whether its owner runs
// is not known.
std::optional<ApiError> check_owner_app_running(const ProcessSnapshot& processes, std::string_view target_id);

ApiError err_app_running_skip(std::string_view name);

}  // namespace nimbra
