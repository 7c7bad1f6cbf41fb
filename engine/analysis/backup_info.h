// What a device backup's "Info.plist" says about the backup: the device's name, model
// and system version and when the backup was last made. XML and binary property lists,
// read with libplist's C interface (this version's C++ wrappers leak the children of arrays).
//
//   std::optional<BackupInfo> info = read_backup_info(file_bytes);  // none: not a dictionary
//   std::uint64_t when = info && info->last_backup_secs ? *info->last_backup_secs : folder_mtime;
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

struct BackupInfo {
  std::optional<std::string> device_name;   // "Device Name", else "Display Name"
  std::optional<std::string> product_type;  // "Product Type"
  std::optional<std::string> ios_version;   // "Product Version"
  std::optional<std::uint64_t> last_backup_secs;  // "Last Backup Date"; 0 before 1970

  bool operator==(const BackupInfo&) const = default;
};

// A backup's record carries its applications' metadata and icons (a few kilobytes each,
// megabytes for a phone full of applications).
inline constexpr std::uint64_t kBackupInfoSizeLimit = 32ull << 20;
// The texts kept of a record, in bytes: a device's name is a few dozen.
inline constexpr std::size_t kBackupTextLimit = 256;

// Nothing when the bytes are not a property list whose top is a dictionary; texts longer
// than kBackupTextLimit are cut (shortened).
std::optional<BackupInfo> read_backup_info(std::string_view bytes);

// The text value of `key`; nothing when the key is missing or holds something else.
std::optional<std::string> plist_string(plist_t dict, const char* key);

}  // namespace nimbra
