// Seven fixed maintenance tasks: rebuild the Quick Look thumbnails and the "Open With"
// database, stop .DS_Store files on network and USB volumes, move broken launch agents
// and stale saved application states to the Trash, restart the Dock, and flush the DNS
// cache with administrator rights. The machine's state can block a task.
//
//   auto status = optimize_status_worker();                           // what can run now
//   auto run = run_optimize_recorded({"quick_look"}, {}, /*dry_run=*/false);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

// The task ids in the order the status lists them.
inline constexpr std::array<std::string_view, 7> kOptimizeTasks = {
    "quick_look", "launch_services", "ds_store_network", "broken_agents", "saved_state", "dock_refresh", "dns_flush"};

struct OptimizeEnv {
  bool on_battery = false;
  std::optional<std::uint8_t> battery_percent;
  bool vpn_connected = false;
  bool memory_pressure_critical = false;
  // The readings that could not be made (their fields keep the neutral values above), in
  // the order of kEnvReadings.
  std::vector<std::string> unread;
};

// The probe's readings by the names `unread` uses: the power source with the battery, the
// VPN connections and the memory pressure.
inline constexpr std::string_view kEnvReadings[] = {"power", "vpn", "pressure"};

struct OptimizeTaskState {
  std::string id;
  bool admin = false;
  // "low_battery", "memory_pressure" or "vpn_active"; "power_unread", "pressure_unread" or
  // "vpn_unread" when the reading that guards the task could not be made.
  std::optional<std::string> blocked;
  std::vector<std::string> items;
  // The agents that could not be checked (their program on a disk not connected, or not
  // to be looked at, or an agent's name that is no file: a link, a pipe): left out of
  // `items`, written as `unread` only when there are some.
  std::vector<std::string> unread;
};

struct OptimizeStatus {
  OptimizeEnv env;
  std::vector<OptimizeTaskState> tasks;
};

struct OptimizeResult {
  std::string id;
  std::string outcome;  // "ok", "error", "skipped" or "cancelled"
  std::optional<std::string> detail;
  std::vector<std::string> trashed;
  std::optional<FailureReason> reason = std::nullopt;  // why, for an "error": the tool named when one could not run
  // A file task's items that its fresh check could not read again (their folder, or the item
  // itself): not moved, and the task is an "error" (reason not_read) for them.
  std::vector<std::string> unread = {};
  bool operator==(const OptimizeResult&) const = default;
};

struct OptimizeRun {
  bool dry_run = false;
  std::vector<OptimizeResult> results;
  std::uint64_t total_bytes = 0;
};

// Battery, VPN and memory pressure now; never fails: what cannot be read is named in `unread`.
OptimizeEnv probe_optimize_env();
// Why the machine's state blocks a task now, or nothing.
std::optional<std::string> blocked_reason(std::string_view task, const OptimizeEnv& env);

// Launch agents of the home folder whose program is an absolute path that does not exist.
// Those whose program could not be looked at, or lies on a volume that is not mounted, and
// an agent's name that is no file (links are not followed), are never broken; they are
// added to `unread` when given.
std::vector<std::string> broken_launch_agents(const std::string& home, std::vector<std::string>* unread = nullptr);
// Saved application states not modified for 30 days. One whose time could not be looked at,
// or a name that is no folder (links are not followed), is never stale; it is added to
// `unread` when given.
std::vector<std::string> stale_saved_states(const std::string& home, std::uint64_t now_secs,
                                            std::vector<std::string>* unread = nullptr);

// Whole seconds since the Unix epoch, 0 before it.
std::uint64_t unix_now_secs();

// The text inside an AppleScript string literal: backslashes doubled, then double quotes escaped.
std::string applescript_escape(std::string_view text);

CoreResult<OptimizeStatus> optimize_status_worker();
// Runs the named tasks in the order given (unknown ids ignored); the file tasks move only
// those `items` their own fresh scan finds, and name those it could not read again (a dry
// run checks them too, moving nothing); the DNS flushes come last, in one prompt.
CoreResult<OptimizeRun> run_optimize_tasks(const std::vector<std::string>& tasks,
                                           const std::vector<std::string>& items, bool dry_run);
// The same, a real run recorded as one trash session with the source "optimize".
CoreResult<OptimizeRun> run_optimize_recorded(const std::vector<std::string>& tasks,
                                              const std::vector<std::string>& items, bool dry_run);

Json to_json(const OptimizeStatus& status);
Json to_json(const OptimizeRun& run);

}  // namespace nimbra
