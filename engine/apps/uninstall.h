// The uninstall commands' engine: decides whether the application runs, makes its plan and
// answers the report the uninstall screen shows. This build answers previews (dry runs)
// only; a real run is refused until moving the plan to the Trash exists.
//
//   auto report = uninstall_with_options("/Applications/Foo.app", options);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/apps/uninstall_plan.h"
#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct PersonalDataItem {
  std::string kind;  // "icloud", "documents" or "large_support"
  std::string path;
  std::uint64_t size_bytes = 0;
};

struct UninstallExtras {
  bool in_dock = false;
  std::vector<std::string> system_launch_items;
  std::vector<PersonalDataItem> personal_data;
  std::optional<std::string> vendor_uninstaller;
  bool security_software = false;
};

struct UninstallReport {
  UninstallPlan plan;
  std::vector<std::string> trashed;
  std::vector<std::string> errors;
  UninstallExtras extras;
  bool dock_removed = false;
  bool login_item_removed = false;
};

// The application runs when a process's executable lies in the bundle's Contents/MacOS,
// by the path as given or its canonical form.
bool app_is_running(const std::string& path, const std::vector<std::string>& processes);

CoreResult<UninstallReport> uninstall_with_options(const std::string& path, const UninstallOptions& options);
CoreResult<UninstallReport> uninstall_app_default(const std::string& path, bool dry_run);

Json to_json(const UninstallReport& report);

}  // namespace nimbra
