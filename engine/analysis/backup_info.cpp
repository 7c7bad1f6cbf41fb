#include "engine/analysis/backup_info.h"

#include <cstdint>
#include <memory>

#include "engine/core/property_list.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t kPlistEpochInUnixSeconds = 978'307'200;

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistRoot = std::unique_ptr<void, PlistFree>;

PlistRoot parse_plist(std::string_view bytes) {
  static constexpr std::string_view kBinaryMagic = "bplist00";
  if (bytes.size() > UINT32_MAX) return nullptr;
  plist_t root = nullptr;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic)
    plist_from_bin(bytes.data(), length, &root);
  else if (property_list_xml_readable(bytes))
    plist_from_xml(bytes.data(), length, &root);
  return PlistRoot(root);
}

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
  if (bytes.empty()) return std::nullopt;
  PlistRoot root = parse_plist(bytes);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t dict = root.get();
  BackupInfo info;
  info.device_name = plist_string(dict, "Device Name");
  if (!info.device_name) info.device_name = plist_string(dict, "Display Name");
  info.product_type = plist_string(dict, "Product Type");
  info.ios_version = plist_string(dict, "Product Version");
  info.last_backup_secs = plist_date_unix_seconds(dict, "Last Backup Date");
  return info;
}

}  // namespace nimbra
