// Per-application breakdown of the three shared Library folders (Caches, Logs,
// Application Support): the cleaner never offers them whole, only as items per
// application or group, each named, rated and (when safe) preselected.
//
//   auto items = bucket_breakdown(home, "user_caches", wl, index, processes);
//   items[0].id;   // "user_caches/@apple"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clean/app_index.h"
#include "engine/clean/catalogue.h"
#include "engine/core/json.h"
#include "engine/clean/known_apps.h"
#include "engine/core/whitelist.h"

namespace nimbra {

struct BreakdownItem {
  std::string id;      // bucket id + "/" + key
  std::string bucket;
  std::string key;
  std::string label;
  std::optional<std::string> kb;
  KnownAppCategory category = KnownAppCategory::Other;
  Safety safety = Safety::Review;
  bool default_selected = false;
  std::uint64_t size_bytes = 0;
  std::vector<std::string> members;  // at most 40 names, largest first
  std::uint64_t member_count = 0;
  std::string path;
  std::vector<std::string> cleans;
  std::vector<std::pair<std::string, std::string>> keeps;  // entry, reason
  std::vector<std::string> sensitive;
  std::optional<std::string> app_path;
  std::optional<std::string> bundle_hint;
  std::optional<std::string> running;
};

// One entry of a bucket folder taken into an item.
struct BucketMember {
  std::string name;  // the file name as text
  std::string path;  // bucket folder joined with the raw file name
  std::uint64_t size = 0;
  std::vector<std::string> sensitive;  // sensitive_kinds of the path
};

// Size and sensitive content of one entry, read from the disk.
BucketMember measure_member(std::string name, std::string path);

inline constexpr std::size_t kMaxListedMembers = 40;

Json to_json(const BreakdownItem& item);

// The bucket's rel_path ("Library/Caches", ...) or none for another id.
std::optional<std::string_view> bucket_rel_path(std::string_view bucket_id);

// The bucket folder (home joined with its rel_path, not canonical) when it is a real
// folder lying strictly inside the home folder; none otherwise.
std::optional<std::string> bucket_folder(const std::string& home, std::string_view bucket_id);

// Whether the whitelist keeps the user's hands off `rel_path` as a whole: the item id or
// the path is excluded, or something inside the path is (a catalogue target excluded by
// id, or an excluded path below it). Such a folder is never offered.
bool whitelist_covers(const Whitelist& wl, std::string_view item_id, std::string_view rel_path);

// The per-entry filter of the Caches and Logs breakdown.
bool breakdown_entry_allowed(std::string_view bucket_id, std::string_view name, const Whitelist& wl);

std::vector<BreakdownItem> bucket_breakdown(const std::string& home, std::string_view bucket_id,
                                            const Whitelist& wl, const AppIndex& index,
                                            const std::vector<std::string>& processes);

std::string breakdown_group_key(std::string_view bucket_id, std::string_view name, std::uint64_t size);
bool is_apple_system_item(std::string_view name);
std::string log_owner_key(std::string_view name);

BreakdownItem build_breakdown_item(std::string_view bucket_id, const std::string& bucket_dir,
                                   const std::string& key, std::vector<BucketMember> members,
                                   const AppIndex& index, const std::vector<std::string>& processes);

// Kinds of sensitive content below one member folder, in the order first found.
std::vector<std::string> sensitive_kinds(const std::string& folder);

// Size descending, then key ascending.
void sort_breakdown_items(std::vector<BreakdownItem>& items);

// A Caches or Logs item rebuilt from the disk for a clean: its members as they are now.
struct ResolvedGroup {
  BreakdownItem item;
  std::vector<std::string> member_paths;  // largest first
};
std::optional<ResolvedGroup> resolve_breakdown_group(const std::string& home, std::string_view bucket_id,
                                                     std::string_view key, const Whitelist& wl,
                                                     const AppIndex& index,
                                                     const std::vector<std::string>& processes);

}  // namespace nimbra
