/*
 * Turns a backup record's bytes into BackupInfo: the bytes are parsed under a size limit, the top
 * must be a dictionary, and each wanted key is read by its type, strings through plist_string and
 * the last backup date through plist_date_unix_seconds. A key that is missing or holds another
 * type leaves only its own field empty and does not fail the whole read.
 */
#include "engine/analysis/backup_info.h"

#include <cstdint>
#include <memory>

#include "engine/core/property_list.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t kPlistEpochInUnixSeconds = 978'307'200;

// Example: a date stored as 100 seconds after the property-list epoch gives 978307300; a date
// before 1970 makes the sum zero or negative, and it comes back as 0.
std::optional<std::uint64_t> plist_date_unix_seconds(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_DATE) return std::nullopt;
  std::int32_t seconds_since_2001 = 0, micros = 0;
  plist_get_date_val(node, &seconds_since_2001, &micros);
  std::int64_t seconds = seconds_since_2001;
  if (seconds < 0 && micros > 0) --seconds;  // whole seconds, rounded down
  const std::int64_t unix = seconds + kPlistEpochInUnixSeconds;
  return unix > 0 ? static_cast<std::uint64_t>(unix) : 0;
}

}  // namespace

std::optional<std::string> plist_string(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  // By pointer and length: the copying reader aborts the process on a text holding a NUL.
  std::uint64_t length = 0;
  const char* value = plist_get_string_ptr(node, &length);
  if (!value) return std::nullopt;
  return lossy_utf8(std::string_view(value, static_cast<std::size_t>(length)));
}

std::optional<BackupInfo> read_backup_info(std::string_view bytes) {
  // Empty bytes are refused before the parser is called.
  if (bytes.empty()) return std::nullopt;
  PlistNode root = parse_property_list(bytes, kBackupInfoSizeLimit);
  plist_t dict = static_cast<plist_t>(root.get());
  if (!dict || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
  // The answer carries these texts: a record could make them megabytes.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto value = plist_string(dict, key);
    if (value) *value = shortened(*value, kBackupTextLimit);
    return value;
  };
  BackupInfo info;
  info.device_name = text("Device Name");
  // Display Name is used only when Device Name is absent or is not a string.
  if (!info.device_name) info.device_name = text("Display Name");
  info.product_type = text("Product Type");
  info.ios_version = text("Product Version");
  info.last_backup_secs = plist_date_unix_seconds(dict, "Last Backup Date");
  return info;
}

}  // namespace nimbra
