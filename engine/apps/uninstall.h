// The uninstall commands' engine: decides whether the application runs, makes its plan,
// moves the plan to the Trash on a real run (the bundle first: when it cannot go, nothing
// else does), gathers the extras and, when asked, takes the application out of the Dock
// and the login items. A real run is recorded as one "uninstall" trash session.
//
//   auto report = uninstall_with_options_worker("/Applications/Foo.app", options);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/apps/uninstall_extras.h"
#include "engine/apps/uninstall_plan.h"
#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

struct UninstallReport {
  // On a real run the plan's `total_bytes` holds the bytes that really moved.
  UninstallPlan plan;
  std::vector<std::string> trashed;
  std::vector<std::string> errors;
  std::vector<FailureReason> error_reasons;  // one for each of `errors`
  UninstallExtras extras;
  bool dock_removed = false;  // the Dock's preferences were rewritten and imported
  // Why the running Dock could not be restarted to show them (pgrep could not tell which
  // Dock runs); nothing when it was restarted or none runs.
  std::optional<FailureReason> dock_restart_failed;
  bool login_item_removed = false;
};

// The application runs when a process's executable lies in the bundle's Contents/MacOS,
// by the path as given or its canonical form, or when a process known by its name only
// (another user's, started by a relative path or another name) is named after the bundle's
// program (bundle_program).
bool app_is_running(const std::string& path, const std::vector<std::string>& processes);

// Moves the plan's items in order, each only as it was checked (same entry, no link on the
// way); when the bundle itself cannot go, nothing else does. Fills `trashed` and `errors`
// and sets the plan's total to the bytes that moved.
void move_plan_to_trash(UninstallReport& report);

// Without recording a session (the workers below record).
CoreResult<UninstallReport> uninstall_with_options(const std::string& path, const UninstallOptions& options);
CoreResult<UninstallReport> uninstall_app_default(const std::string& path, bool dry_run);

// As above; a real run records what moved as one "uninstall" session.
CoreResult<UninstallReport> uninstall_with_options_worker(const std::string& path, const UninstallOptions& options);
CoreResult<UninstallReport> uninstall_app_worker(const std::string& path, bool dry_run);

Json to_json(const UninstallReport& report);

}  // namespace nimbra
