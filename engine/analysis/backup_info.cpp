#include "engine/analysis/backup_info.h"

#include <memory>
#include <vector>

#include "engine/core/text.h"

namespace nimbra {
namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t kPlistEpochInUnixSeconds = 978'307'200;

std::unique_ptr<PList::Structure> parse_plist(std::string_view bytes) {
  static constexpr std::string_view kBinaryMagic = "bplist00";
  if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic)
    return std::unique_ptr<PList::Structure>(PList::Structure::FromBin(std::vector<char>(bytes.begin(), bytes.end())));
  return std::unique_ptr<PList::Structure>(PList::Structure::FromXml(std::string(bytes)));
}

std::optional<std::uint64_t> plist_date_unix_seconds(const PList::Dictionary& dict, const std::string& key) {
  auto it = const_cast<PList::Dictionary&>(dict).Find(key);
  if (it == const_cast<PList::Dictionary&>(dict).End() || !it->second || it->second->GetType() != PLIST_DATE)
    return std::nullopt;
  const timeval since_2001 = static_cast<PList::Date*>(it->second)->GetValue();
  std::int64_t seconds = static_cast<std::int64_t>(since_2001.tv_sec);
  if (seconds < 0 && since_2001.tv_usec > 0) --seconds;  // whole seconds, rounded down
  const std::int64_t unix = seconds + kPlistEpochInUnixSeconds;
  return unix > 0 ? static_cast<std::uint64_t>(unix) : 0;
}

}  // namespace

std::optional<std::string> plist_string(const PList::Dictionary& dict, const std::string& key) {
  // The binding's lookups are not marked const; they change nothing.
  auto& d = const_cast<PList::Dictionary&>(dict);
  auto it = d.Find(key);
  if (it == d.End() || !it->second || it->second->GetType() != PLIST_STRING) return std::nullopt;
  return lossy_utf8(static_cast<PList::String*>(it->second)->GetValue());
}

std::optional<BackupInfo> read_backup_info(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  std::unique_ptr<PList::Structure> root = parse_plist(bytes);
  if (!root || root->GetType() != PLIST_DICT) return std::nullopt;
  const auto& dict = static_cast<const PList::Dictionary&>(*root);
  BackupInfo info;
  info.device_name = plist_string(dict, "Device Name");
  if (!info.device_name) info.device_name = plist_string(dict, "Display Name");
  info.product_type = plist_string(dict, "Product Type");
  info.ios_version = plist_string(dict, "Product Version");
  info.last_backup_secs = plist_date_unix_seconds(dict, "Last Backup Date");
  return info;
}

}  // namespace nimbra
