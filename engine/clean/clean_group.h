// A per-application group of a shared Library folder named in a clean ("user_caches/Google"),
// read and rebuilt from the disk at the moment of the clean: nothing from the scan that
// offered it is trusted.
//
//   if (auto id = parse_breakdown_id("user_logs/zoom.us")) ...;     // {"user_logs", "zoom.us"}
//   auto group = rebuild_breakdown_group(home, "user_caches/Google", wl, index, processes);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clean/app_index.h"
#include "engine/clean/breakdown_item.h"
#include "engine/core/error.h"
#include "engine/core/process_snapshot.h"
#include "engine/core/whitelist.h"

namespace nimbra {

struct BreakdownId {
  std::string bucket;
  std::string key;
  bool operator==(const BreakdownId&) const = default;
};

// A bucket id, "/" and a key that is not empty, "." or ".." and holds no "/" or NUL.
std::optional<BreakdownId> parse_breakdown_id(std::string_view id);

struct RebuiltGroup {
  BreakdownItem item;
  std::vector<std::string> member_paths;  // full paths, listing order
  std::vector<std::string> roots;         // the folders the members lie in
};

std::optional<RebuiltGroup> rebuild_breakdown_group(const std::string& home, std::string_view group_id,
                                                    const Whitelist& wl, const AppIndex& index,
                                                    const std::vector<std::string>& processes);

// For a group whose owner was not seen running, the refusal when that cannot be known: the
// process table was not read (`processes_not_read`), or an installed application whose
// identifier was not read runs and may be the owner (`not_read` naming it). Nothing when
// it is known; "@apple" and "@other" belong to no one application and never ask.
std::optional<ApiError> owner_not_known(const BreakdownItem& item, const AppIndex& index,
                                        const ProcessSnapshot& processes);

}  // namespace nimbra
