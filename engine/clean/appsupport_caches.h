// What the cleaner may take from ~/Library/Application Support: only the cache folders
// of applications built on an embedded web engine (Electron and similar), which rebuild
// them on their own; accounts, conversations and settings stay.
//
//   auto item = app_support_item(home, "Code", wl, index, processes);  // cleans ["Cache", ...]
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clean/app_index.h"
#include "engine/clean/breakdown_item.h"
#include "engine/core/whitelist.h"

namespace nimbra {

// The cache sub-folders an item stands for, in the order of its `cleans`.
const std::vector<std::string_view>& app_support_cache_folders();

std::optional<BreakdownItem> app_support_item(const std::string& home, std::string_view name, const Whitelist& wl,
                                              const AppIndex& index, const std::vector<std::string>& processes);

// The items of the whole bucket, sorted as every breakdown.
std::vector<BreakdownItem> app_support_breakdown(const std::string& home, const Whitelist& wl,
                                                 const AppIndex& index, const std::vector<std::string>& processes);

}  // namespace nimbra
