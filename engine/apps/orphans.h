// Leftovers of applications no longer installed: first-level entries of the Library
// folders named after a bundle identifier that no installed application claims, grouped
// by identifier; and moving chosen ones to the Trash, each path checked again first.
//
//   auto groups = scan_orphan_groups();                          // newest-used last
//   auto report = trash_orphans_worker({path}, /*dry_run=*/false); // one "orphans" session
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apps/bundle_ids.h"
#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct OrphanItem {
  std::string path;
  std::string kind;  // Portuguese label of the folder
  std::uint64_t size_bytes = 0;
  std::uint64_t modified_secs = 0;
  // Something in it could not be looked at or listed: `size_bytes` counts only what was.
  bool size_unread = false;
};

struct OrphanGroup {
  std::string bundle_id;  // as extracted from the first item found
  std::vector<OrphanItem> items;
  std::uint64_t total_bytes = 0;
  std::uint64_t last_modified_secs = 0;
  bool recently_used = false;
  bool may_contain_user_data = false;
};

struct TrashOrphansReport {
  bool dry_run = true;
  std::uint64_t total_bytes = 0;  // of the paths in `trashed`
  std::vector<std::string> trashed;
  std::vector<std::string> errors;
  std::vector<ApiError> rejected;
};

// Used within the last 30 days.
inline constexpr std::uint64_t kRecentlyUsedSecs = 2'592'000;

// True when the identifier is none of the ignored families and no installed application
// (by identifier, vendor prefix or a dotted continuation either way) claims it.
bool is_orphan_id(std::string_view candidate, const InstalledIdSets& installed);

// The groups under `home` as of `now` (seconds since the epoch; negative: all recent). When
// `not_read` is given it receives what could not be read: a Library folder there but not
// listed, an entry not looked at, a leftover not measured whole; sorted, none beneath another.
std::vector<OrphanGroup> find_orphan_groups(const std::string& home, const InstalledIdSets& installed,
                                            std::int64_t now, std::vector<std::string>* not_read = nullptr);
// The same for the user's home folder and the installed applications; `no_home` without one,
// `not_read` when some installed application's identifiers could not be read (it may own
// any of the folders).
CoreResult<std::vector<OrphanGroup>> scan_orphan_groups(std::vector<std::string>* not_read = nullptr);

// Dry run: lists what would move. Refusals go to `rejected` (`not_read` for every path while
// some installed application's identifiers could not be read), move failures to `errors`.
CoreResult<TrashOrphansReport> trash_orphan_paths(const std::vector<std::string>& paths, bool dry_run);
// As above; a real run records what moved as one "orphans" session.
CoreResult<TrashOrphansReport> trash_orphans_worker(const std::vector<std::string>& paths, bool dry_run);

Json to_json(const OrphanItem& item);
Json to_json(const OrphanGroup& group);
Json to_json(const std::vector<OrphanGroup>& groups);
Json to_json(const TrashOrphansReport& report);

}  // namespace nimbra
