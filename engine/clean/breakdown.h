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
#include "engine/clean/breakdown_item.h"
#include "engine/clean/catalogue.h"
#include "engine/core/json.h"
#include "engine/clean/known_apps.h"
#include "engine/core/whitelist.h"

namespace nimbra {

// One entry of a bucket folder taken into an item.
struct BucketMember {
  std::string name;  // the file name as text
  std::string path;  // bucket folder joined with the raw file name
  std::uint64_t size = 0;
  std::vector<std::string> sensitive;  // sensitive_kinds of the path
  // Something in it could not be looked at or listed: its size counts only what was read.
  bool unread = false;
};

// Size and sensitive content of one entry, read from the disk.
BucketMember measure_member(std::string name, std::string path);

inline constexpr std::size_t kMaxListedMembers = 40;

Json to_json(const BreakdownItem& item);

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

// A Caches or Logs item rebuilt from the disk for a clean: its members as they are now.
struct ResolvedGroup {
  BreakdownItem item;
  std::vector<std::string> member_paths;  // listing order
  std::vector<std::string> roots;         // the folders the members lie in
};
std::optional<ResolvedGroup> resolve_breakdown_group(const std::string& home, std::string_view bucket_id,
                                                     std::string_view key, const Whitelist& wl,
                                                     const AppIndex& index,
                                                     const std::vector<std::string>& processes);

}  // namespace nimbra
