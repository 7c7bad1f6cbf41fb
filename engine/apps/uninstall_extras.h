// What the uninstall screen shows beside the plan: whether the Dock holds the application,
// its launchd files in the system folders (an administrator's to remove), personal data the
// plan never touches, a vendor's own uninstaller, and whether it is security software.
//
//   UninstallExtras extras = gather_uninstall_extras(home, plan.app);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apps/installed_apps.h"
#include "engine/core/failure_reason.h"
#include "engine/core/json.h"

namespace nimbra {

struct PersonalDataItem {
  std::string kind;  // "icloud", "documents" or "large_support"
  std::string path;
  std::uint64_t size_bytes = 0;
  // Why the folder could not be listed, when it could not: it may hold the user's data, so
  // the warning stays, without a size (written as `unread` only then).
  std::optional<FailureReason> unread;
};

struct UninstallExtras {
  bool in_dock = false;
  // Why the Dock's preferences could not be read, when they could not: then `in_dock`
  // tells nothing, and the plan says so.
  std::optional<FailureReason> dock_unreadable;
  std::vector<std::string> system_launch_items;
  std::vector<PersonalDataItem> personal_data;
  std::optional<std::string> vendor_uninstaller;
  bool security_software = false;
};

// An Application Support folder counts as large data from 500 MiB on.
inline constexpr std::uint64_t kLargeSupportBytes = 524'288'000;

// The identifier starts with one of the security and VPN vendors' prefixes.
bool is_security_software(const std::optional<std::string>& bundle_id);
// "/Library/LaunchAgents" then "/Library/LaunchDaemons": "<id>.plist" and "<id>.*.plist", sorted.
std::vector<std::string> system_launch_items(const std::optional<std::string>& bundle_id);
std::vector<PersonalDataItem> personal_data(const std::string& home, const InstalledApp& app);
std::optional<std::string> vendor_uninstaller(const InstalledApp& app);

// All of the above; `in_dock` reads the Dock's preferences (`dock_unreadable` when it cannot).
UninstallExtras gather_uninstall_extras(const std::string& home, const InstalledApp& app);

Json to_json(const UninstallExtras& extras);

}  // namespace nimbra
