// One item of the per-application breakdown of the shared Library folders, and the rules
// every bucket shares: which folder a bucket is, what the whitelist covers, the order of
// items. The Caches and Logs breakdown and the Application Support items both build on it.
//
//   if (auto folder = bucket_folder(home, "user_logs")) ...;
//   sort_breakdown_items(items);   // largest first
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/clean/catalogue.h"
#include "engine/clean/known_apps.h"
#include "engine/core/failure_reason.h"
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
  // Set when a member could not be wholly read (`not_read`): the size counts only what was
  // read, and `error` names the member.
  std::optional<FailureReason> failure;
  std::optional<std::string> error;
};

// The bucket's rel_path ("Library/Caches", ...) or none for another id.
std::optional<std::string_view> bucket_rel_path(std::string_view bucket_id);

// The bucket folder (home joined with its rel_path, not canonical) when it is a real
// folder lying strictly inside the home folder; none otherwise.
std::optional<std::string> bucket_folder(const std::string& home, std::string_view bucket_id);

// Why a group of the bucket could not be found: the first of the bucket folder, the folder
// listed, and the group's own entry `key` (unless a catch-all group) that could not be read
// whole, anything but "no such file"; nothing when each read (the entry may belong to
// another group now), or is simply not there.
std::optional<std::string> bucket_group_unread(const std::string& home, std::string_view bucket_id,
                                               std::string_view key);

// Whether the whitelist keeps the user's hands off `rel_path` as a whole: the item id or
// the path is excluded, or something inside the path is (a catalogue target excluded by
// id, or an excluded path below it). Such a folder is never offered.
bool whitelist_covers(const Whitelist& wl, std::string_view item_id, std::string_view rel_path);

// Size descending, then key ascending.
void sort_breakdown_items(std::vector<BreakdownItem>& items);

}  // namespace nimbra
