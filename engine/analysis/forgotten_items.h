// What users forget after installing software or syncing a phone: old installers (disk
// images, packages, archives holding an application) in the usual download folders, and
// the device backups under MobileSync; and moving chosen ones to the Trash, checked again
// one by one, as one "forgotten" trash session.
//
//   auto scan = scan_forgotten_worker(/*min_age_days=*/7);    // CoreResult<ForgottenScan>
//   auto report = trash_forgotten_worker({scan->installers[0].path}, /*dry_run=*/true);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

// A folder searched for installers, relative to the home folder; `depth` counts the folder
// levels below it that are entered.
struct InstallerRoot {
  std::string_view folder;
  unsigned depth;
  std::string_view source;
};
extern const std::array<InstallerRoot, 10> installer_roots;

inline constexpr std::string_view kBackupFolder = "Library/Application Support/MobileSync/Backup";

struct ForgottenInstaller {
  std::string path;  // lossy UTF-8
  std::string name;
  std::uint64_t size_bytes = 0;
  std::uint64_t modified_secs = 0;
  std::string source;
  bool operator==(const ForgottenInstaller&) const = default;
};

struct IosBackup {
  std::string path;
  std::optional<std::string> device_name;
  std::optional<std::string> product_type;
  std::optional<std::string> ios_version;
  std::uint64_t last_backup_secs = 0;
  std::uint64_t size_bytes = 0;
  bool operator==(const IosBackup&) const = default;
};

struct ForgottenScan {
  std::vector<ForgottenInstaller> installers;  // largest first
  std::vector<IosBackup> ios_backups;          // oldest first
  bool backups_need_full_disk_access = false;
  // The backup folder is a link that leads out of the home folder: its backups are not
  // listed, since a removal would refuse every one of them.
  bool backups_outside_home = false;
  // Folders and installers that are there but could not be read (wholly): what they hold
  // is not listed or not counted, and is not known to be absent.
  std::vector<std::string> not_read;  // lossy UTF-8
};

struct TrashForgottenReport {
  bool dry_run = false;
  std::uint64_t total_bytes = 0;
  std::vector<std::string> trashed;  // as given
  std::vector<std::string> errors;   // "<path>: <reason>"
  std::vector<ApiError> rejected;
};

// The installers of one folder and `remaining_depth` levels below it (application bundles
// and installers are not entered; hidden entries and links are skipped) modified at or
// before `cutoff`, each path once across roots (`seen`); what could not be read goes to
// `not_read`.
void collect_installers(const std::string& folder, unsigned remaining_depth, std::uint64_t cutoff,
                        std::string_view source, std::unordered_set<std::string>& seen,
                        std::vector<ForgottenInstaller>& out, std::vector<std::string>& not_read);

// Fails only with no_home.
CoreResult<ForgottenScan> scan_forgotten_worker(std::uint64_t min_age_days);

// Accepts only direct subfolders of the backup folder and installers within an installer
// root's depth, all inside the home folder (links resolved); moves each relative to the
// folders checked. Fails with no_home, or io when the home folder has no canonical form.
CoreResult<TrashForgottenReport> trash_forgotten_paths(const std::vector<std::string>& paths, bool dry_run);
// The same, recorded as one "forgotten" trash session on a real run.
CoreResult<TrashForgottenReport> trash_forgotten_worker(const std::vector<std::string>& paths, bool dry_run);

Json to_json(const ForgottenInstaller& installer);
Json to_json(const IosBackup& backup);
Json to_json(const ForgottenScan& scan);
Json to_json(const TrashForgottenReport& report);

}  // namespace nimbra
