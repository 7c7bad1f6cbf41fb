#include "engine/apps/bundle_ids.h"

#include <array>
#include <vector>


#include "base/system_roots.h"
#include "engine/apps/app_paths.h"
#include "engine/clean/app_index.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr std::array<std::string_view, 6> kBundleExtensions{"app", "xpc", "appex", "plugin", "bundle", "prefPane"};

constexpr std::array<std::string_view, 5> kNestedBundleFolders{
    "Contents/Library/LoginItems", "Contents/PlugIns", "Contents/XPCServices", "Contents/Helpers",
    "Contents/Library/Helpers"};

constexpr std::array<std::string_view, 10> kNonBundleIdExtensions{"log",  "txt", "db",  "sqlite", "json",
                                                                   "plist", "lock", "tmp", "bak",    "old"};

void add_bundle(const std::string& bundle, InstalledIdSets& sets) {
  BundleIdReading reading = read_bundle_id(bundle);
  if (reading.id) add_installed_id(sets, *reading.id);
  if (reading.not_read) sets.unread.push_back(bundle);
}

// The folder's entries; one that is there but cannot be listed is named as unread.
std::vector<DirEntry> entries_noting_unread(const std::string& folder, InstalledIdSets& sets) {
  DirListing listing = list_dir(folder);
  if (listing.not_read()) sets.unread.push_back(folder);
  return std::move(listing.entries);
}

}  // namespace

bool has_bundle_extension(std::string_view path) {
  std::string_view ext = extension(path);
  if (ext.empty()) return false;
  for (auto e : kBundleExtensions)
    if (ext == e) return true;
  return false;
}

BundleIdReading read_bundle_id(const std::string& bundle) { return read_bundle_identifier(bundle); }

void collect_bundle_ids(const std::string& folder, int depth, InstalledIdSets& sets) {
  auto is_bundle = [](std::string_view name) { return has_bundle_extension(name); };
  walk_bundles(
      folder, depth, is_bundle,
      [&sets](const std::string& bundle) {
        add_bundle(bundle, sets);
        for (auto nested : kNestedBundleFolders)
          for (const auto& inner : entries_noting_unread(join_path(bundle, nested), sets))
            if (has_bundle_extension(inner.raw_name)) add_bundle(inner.path, sets);
      },
      sets.unread);
}

InstalledIdSets installed_bundle_ids(const std::string& home) {
  PropertyListOwnBudget own_budget;
  InstalledIdSets sets;
  collect_bundle_ids(system_path("/Applications"), 3, sets);
  collect_bundle_ids(join_path(home, "Applications"), 3, sets);
  collect_bundle_ids(system_path("/System/Applications"), 2, sets);
  collect_bundle_ids(system_path("/System/Library/CoreServices"), 1, sets);
  collect_bundle_ids(system_path("/Library/PreferencePanes"), 0, sets);
  collect_bundle_ids(join_path(home, "Library/PreferencePanes"), 0, sets);
  std::vector<std::string> jobs;
  for (const auto& folder : {join_path(home, "Library/LaunchAgents"), system_path("/Library/LaunchAgents"),
                             system_path("/Library/LaunchDaemons")})
    for (const auto& entry : entries_noting_unread(folder, sets))
      if (auto id = bundle_id_from_file_name(entry.name, ".plist")) jobs.push_back(std::move(*id));
  for (const auto& id : jobs) {
    const std::string lower = unicode_lower(id);
    if (!sets.ids.count(lower)) sets.job_only.insert(lower);
    add_installed_id(sets, id);
  }
  return sets;
}

std::optional<std::string> bundle_id_from_file_name(std::string_view name, std::string_view suffix) {
  if (!suffix.empty()) {
    if (!name.ends_with(suffix)) return std::nullopt;
    name.remove_suffix(suffix.size());
  }
  std::size_t parts = 0, first_len = 0, start = 0;
  std::string_view last;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '.') continue;
    std::string_view part = name.substr(start, i - start);
    if (part.empty()) return std::nullopt;
    if (parts == 0) first_len = part.size();
    last = part;
    ++parts;
    start = i + 1;
  }
  if (parts < 3 || first_len < 2 || first_len > 12) return std::nullopt;
  for (std::size_t i = 0; i < first_len; ++i)
    if (name[i] < 'a' || name[i] > 'z') return std::nullopt;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_';
    if (!ok) return std::nullopt;
  }
  std::string last_lower = ascii_lower(last);
  for (auto ext : kNonBundleIdExtensions)
    if (last_lower == ext) return std::nullopt;
  return std::string(name);
}

std::string vendor_prefix(std::string_view id) {
  auto first = id.find('.');
  if (first == std::string_view::npos) return std::string(id);
  auto second = id.find('.', first + 1);
  return std::string(id.substr(0, second));
}

void add_installed_id(InstalledIdSets& sets, std::string_view id) {
  std::string lower = unicode_lower(id);
  if (lower.find('.') != std::string::npos) sets.prefixes.insert(vendor_prefix(lower));
  sets.ids.insert(std::move(lower));
}

}  // namespace nimbra
