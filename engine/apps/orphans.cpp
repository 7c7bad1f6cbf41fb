/*
 * Finds and removes leftovers of applications that are no longer installed. find_orphan_groups
 * walks the first level of each Library row under the home folder and keeps entries whose name
 * yields an identifier that is_orphan_id accepts. It merges them into groups keyed by the
 * lower-cased identifier, with total size, newest modification time and a recency flag, then sorts
 * them. trash_orphan_paths repeats every check on each given path before queuing it in one
 * MoveBatch that runs at the end. trash_orphans_worker wraps that call in a recorded trash
 * session, and the to_json overloads write the results with keys in a fixed order.
 */
#include "engine/apps/orphans.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <map>
#include <unordered_set>

#include "engine/apps/app_paths.h"
#include "engine/core/failure_reason.h"
#include "engine/core/clock.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"
#include "engine/trash/held_move.h"
#include "engine/trash/move_batch.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

// Several rows may share one folder with different suffixes, as HTTPStorages does: once for
// directories, once for .binarycookies files.
struct ScanFolder {
  std::string_view folder;  // below the home folder
  std::string_view kind;
  std::string_view suffix;  // the entry's name must end with it; "" for none
};

// Rows are scanned in this order, which is also the order items join a group. When trashing, the
// first row whose folder is the path's parent and that accepts the name supplies the identifier.
constexpr std::array<ScanFolder, 11> kOrphanScanFolders{{
    {"Library/Application Support", "Application Support", ""},
    {"Library/Caches", "Cache", ""},
    {"Library/Preferences", "Preferências", ".plist"},
    {"Library/Containers", "Container (sandbox)", ""},
    {"Library/Application Scripts", "Application Scripts", ""},
    {"Library/Saved Application State", "Estado salvo", ".savedState"},
    {"Library/HTTPStorages", "HTTP Storage", ""},
    {"Library/HTTPStorages", "HTTP Storage (cookies)", ".binarycookies"},
    {"Library/WebKit", "WebKit", ""},
    {"Library/Logs", "Logs", ""},
    {"Library/Cookies", "Cookies", ".binarycookies"},
}};

// Families that are never an application's leftovers (the system's, frameworks', updaters').
constexpr std::array<std::string_view, 25> kOrphanIgnoredPrefixes{
    "com.apple.",          "apple.",          "group.",           "systemgroup.",
    "com.crashlytics",     "io.fabric",       "com.plausiblelabs", "org.sparkle-project",
    "com.microsoft.autoupdate", "com.google.keystone", "com.google.softwareupdate", "com.nimbra",
    "org.swift.",          "org.llvm.",       "org.carthage.",    "io.flutter",
    "org.python.",         "org.r-project",   "org.gnu.",         "org.cups.",
    "org.nodejs",          "sh.brew",         "com.github.",      "com.oracle.java",
    "net.java.",
};


// Uses lstat, so a symlink to a directory gives false, as does a failed lstat.
bool is_real_directory(const std::string& path) {
  struct stat st{};
  return reads::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True only for the Containers and Application Support rows. One item from either flags its whole
// group may_contain_user_data.
bool may_hold_user_data(std::string_view folder) {
  return folder.ends_with("Containers") || folder.ends_with("Application Support");
}

// True when `text` is `prefix` followed by a dot and more, e.g. "solo.helper" after "solo".
// "solox" and "solo" itself give false. The size check keeps text[prefix.size()] in range.
bool continues_after_dot(std::string_view text, std::string_view prefix) {
  return text.size() > prefix.size() && text.starts_with(prefix) && text[prefix.size()] == '.';
}

ApiError err_belongs_to_installed_app(std::string_view id) {
  return api_error_with_param(
      api_error_new("belongs_to_installed_app", std::string(id) + " pertence a um app instalado"), "id",
      std::string(id));
}

}  // namespace

// The candidate is lower-cased first, so COM.VENDOR.EDITOR matches an installed com.vendor.Editor.
// The checks run in this order: ignored families by plain starts_with (so com.crashlyticsX.a is
// ignored too), exact installed id, installed vendor prefix, then a dotted continuation in either
// direction.
bool is_orphan_id(std::string_view candidate, const InstalledIdSets& installed) {
  const std::string lower = unicode_lower(candidate);
  for (auto prefix : kOrphanIgnoredPrefixes)
    if (lower.starts_with(prefix)) return false;
  if (installed.ids.count(lower)) return false;
  if (installed.prefixes.count(vendor_prefix(lower))) return false;
  // Linear in the installed ids for each candidate. With "solo" installed, solo.helper.x is
  // claimed but sol.o.x is not; com.vendor is claimed in reverse, because com.vendor.Editor
  // continues it.
  for (const auto& id : installed.ids)
    if (continues_after_dot(lower, id) || continues_after_dot(id, lower)) return false;
  return true;
}

std::vector<OrphanGroup> find_orphan_groups(const std::string& home, const InstalledIdSets& installed,
                                            std::int64_t now, std::vector<std::string>* not_read) {
  std::vector<OrphanGroup> groups;
  // Maps the lower-cased identifier to its index in `groups`. Ids that differ only in case share
  // one group, whose bundle_id keeps the spelling found first.
  std::map<std::string, std::size_t> by_id;
  std::vector<std::string> unread;
  for (const auto& row : kOrphanScanFolders) {
    const std::string folder = join_path(home, row.folder);
    struct stat own{};
    if (reads::lstat(folder.c_str(), &own) != 0) {
      // A folder that is not there holds no leftovers; one that could not be looked at may.
      if (const int error = errno; !is_no_such_file(folder, error)) unread.push_back(lossy_utf8(folder));
      continue;
    }
    if (!S_ISDIR(own.st_mode)) {
      // A link or a pipe where the folder should be: links are not followed, so what the
      // folder would hold was not seen. A plain file there is simply no such folder.
      if (!S_ISREG(own.st_mode)) unread.push_back(lossy_utf8(folder));
      continue;
    }
    DirListing listing = list_dir(folder);
    // The entries that were listed are still scanned when the listing reports something unread.
    if (listing.not_read()) unread.push_back(lossy_utf8(folder));
    for (const auto& entry : listing.entries) {
      // Names this row does not take yield no identifier and are skipped without being reported.
      auto id = bundle_id_from_file_name(entry.name, row.suffix);
      if (!id) continue;
      // Those names belong to the rows that ask for these endings.
      if (row.suffix.empty() && (entry.name.ends_with(".binarycookies") || entry.name.ends_with(".plist"))) continue;
      if (!is_orphan_id(*id, installed)) continue;

      const SizeReading size = on_disk_size_read(entry.path);
      // modified_secs starts at 0. It stays 0 when lstat fails, and that failure is not reported
      // when the entry has vanished.
      OrphanItem item{lossy_utf8(entry.path), std::string(row.kind), size.bytes, 0, size.unread_error != 0};
      struct stat st{};
      if (reads::lstat(entry.path.c_str(), &st) == 0) {
        item.modified_secs = unix_seconds(st.st_mtim);
      } else if (const int error = errno; !is_no_such_file(entry.path, error)) {
        // Its time unknown, it may have been used lately: said, not taken for long ago.
        unread.push_back(item.path);
      }
      if (item.size_unread) unread.push_back(item.path);

      // try_emplace keeps the first index for an identifier. groups.size() is the index the new
      // group takes in the push_back just below.
      auto [at, added] = by_id.try_emplace(unicode_lower(*id), groups.size());
      if (added) groups.push_back(OrphanGroup{*id, {}, 0, 0, false, false});
      OrphanGroup& group = groups[at->second];
      group.total_bytes += item.size_bytes;
      // max keeps the newest time. An item whose time could not be read adds 0 and changes
      // nothing.
      group.last_modified_secs = std::max(group.last_modified_secs, item.modified_secs);
      group.may_contain_user_data = group.may_contain_user_data || may_hold_user_data(row.folder);
      group.items.push_back(std::move(item));
    }
  }

  // The window is subtracted only when now exceeds it, which avoids unsigned wrap-around. E.g. now
  // = 100 gives recent_from = 0, and every group is then recent.
  const std::uint64_t recent_from =
      now > static_cast<std::int64_t>(kRecentlyUsedSecs) ? static_cast<std::uint64_t>(now) - kRecentlyUsedSecs : 0;
  // A negative now makes every group recent. Otherwise a group is recent when its newest item is
  // within the window, e.g. 29 days old yes, 31 days no.
  for (auto& group : groups) group.recently_used = now < 0 || group.last_modified_secs >= recent_from;

  // Sorting by lower-cased identifier first means the stable sort below keeps alphabetical order
  // among groups with the same recency and size.
  std::sort(groups.begin(), groups.end(), [](const OrphanGroup& a, const OrphanGroup& b) {
    return unicode_lower(a.bundle_id) < unicode_lower(b.bundle_id);
  });
  // What has not been used for a while comes first, largest first.
  std::stable_sort(groups.begin(), groups.end(), [](const OrphanGroup& a, const OrphanGroup& b) {
    // Groups not used recently come before recent ones whatever their size; within each part, the
    // larger total comes first.
    if (a.recently_used != b.recently_used) return !a.recently_used;
    return a.total_bytes > b.total_bytes;
  });
  // Written only when the caller asks for it; the scan itself never fails.
  if (not_read) *not_read = outermost_paths(std::move(unread));
  return groups;
}

// Fails only when there is no home folder, or when some installed application's identifiers were
// not read. In the second case the path of the first unread one is reported.
CoreResult<std::vector<OrphanGroup>> scan_orphan_groups(std::vector<std::string>* not_read) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const InstalledIdSets installed = installed_bundle_ids(*home);
  // An application whose identifiers were not read may own any of the folders: none can be
  // offered as left behind by an application no longer there.
  if (!installed.unread.empty()) return err(CoreError::from_api(err_not_read(lossy_utf8(installed.unread.front()))));
  return find_orphan_groups(*home, installed, now_unix_seconds(), not_read);
}

// Each path passes a fixed sequence of checks, and the first one that fails decides its refusal:
// not absolute, gone, unusable name, parent not resolvable, parent not a scanned folder or name
// not an identifier for it, claimed by an installed application, then installed identifiers
// unread.
CoreResult<TrashOrphansReport> trash_orphan_paths(const std::vector<std::string>& paths, bool dry_run) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto canonical_home = canonical_path(*home);
  if (!canonical_home) return err(canonical_home.error());
  // Read once for all paths at call time, so an application installed since the scan is seen and
  // its leftovers are refused.
  const InstalledIdSets installed = installed_bundle_ids(*home);

  TrashOrphansReport report;
  report.dry_run = dry_run;
  MoveBatch moves(*canonical_home);
  std::unordered_set<std::string> seen;
  for (const auto& path : paths) {
    // Only exact repeats of the same string are skipped, silently, and the first occurrence is
    // kept.
    if (!seen.insert(path).second) continue;
    if (path.empty() || path.front() != '/') {
      report.rejected.push_back(err_path_not_absolute(path));
      continue;
    }
    struct stat own{};
    // lstat checks the entry itself, so a leftover that is a link is judged as the link.
    if (reads::lstat(path.c_str(), &own) != 0) {
      report.rejected.push_back(err_no_longer_exists(path));
      continue;
    }
    const std::string name(file_name(path));
    const std::string parent = parent_path(path);
    if (name.empty() || name == ".." || parent.empty()) {
      report.rejected.push_back(to_api_error(CoreError::unsafe_path(path)));
      continue;
    }
    // The parent is resolved through links while the name is not. A leftover reached through a
    // linked folder is therefore compared by where that folder really is.
    auto real_parent = canonical_path(parent);
    if (!real_parent) {
      report.rejected.push_back(error_at_path(path, real_parent.error()));
      continue;
    }
    // Directly inside one of the scanned folders, named like a bundle identifier for it.
    std::optional<std::string> id;
    // Each row's folder that is a real directory is resolved and compared with the parent. A path
    // one level deeper, such as Caches/sub/x, matches no row and is refused as unsafe.
    for (const auto& row : kOrphanScanFolders) {
      const std::string folder = join_path(*home, row.folder);
      if (!is_real_directory(folder)) continue;
      auto real_folder = canonical_path(folder);
      if (!real_folder || !paths_equal(*real_folder, *real_parent)) continue;
      // Rows sharing a folder are tried in order until one accepts the name, e.g. the second
      // HTTPStorages row for a .binarycookies file.
      id = bundle_id_from_file_name(lossy_utf8(name), row.suffix);
      if (id) break;
    }
    if (!id) {
      report.rejected.push_back(to_api_error(CoreError::unsafe_path(path)));
      continue;
    }
    if (!is_orphan_id(*id, installed)) {
      report.rejected.push_back(err_belongs_to_installed_app(*id));
      continue;
    }
    // Checked after the other refusals, so a path that is missing or outside a scanned folder
    // keeps its own code.
    if (!installed.unread.empty()) {
      report.rejected.push_back(err_not_read(lossy_utf8(installed.unread.front())));
      continue;
    }
    // Measured before any move. In a dry run the path counts as trashed and nothing is queued.
    const std::uint64_t size = on_disk_size(path);
    if (dry_run) {
      report.total_bytes += size;
      report.trashed.push_back(path);
      continue;
    }
    HeldMoveOptions options;
    options.allow_link = true;  // a leftover that is a link goes as the link
    // The entry moved must be the one checked above, not one put there since.
    options.check = only_entry_checked(own);
    // The move goes through the resolved parent joined with the unresolved name. count_in is given
    // the caller's spelling of the path, which is the one the report lists.
    moves.add(join_path(*real_parent, name), std::move(options), count_in(report, path, size));
  }
  // All queued moves run together after every path has been checked; a dry run has queued none.
  moves.run();
  return report;
}

CoreResult<TrashOrphansReport> trash_orphans_worker(const std::vector<std::string>& paths, bool dry_run) {
  // The second lambda gives the session its byte count: total_bytes, or 0 when the call failed.
  return run_recorded_trash_action(
      dry_run, "orphans", [&] { return trash_orphan_paths(paths, dry_run); },
      [](const CoreResult<TrashOrphansReport>& r) { return r ? r->total_bytes : std::uint64_t{0}; });
}

Json to_json(const OrphanItem& item) {
  Json out = Json::object();
  out["path"] = item.path;
  out["kind"] = item.kind;
  out["size_bytes"] = item.size_bytes;
  out["modified_secs"] = item.modified_secs;
  out["size_unread"] = item.size_unread;
  return out;
}

Json to_json(const OrphanGroup& group) {
  Json out = Json::object();
  out["bundle_id"] = group.bundle_id;
  Json items = Json::array();
  for (const auto& item : group.items) items.push_back(to_json(item));
  out["items"] = std::move(items);
  out["total_bytes"] = group.total_bytes;
  out["last_modified_secs"] = group.last_modified_secs;
  out["recently_used"] = group.recently_used;
  out["may_contain_user_data"] = group.may_contain_user_data;
  return out;
}

Json to_json(const std::vector<OrphanGroup>& groups) {
  Json out = Json::array();
  for (const auto& group : groups) out.push_back(to_json(group));
  return out;
}

Json to_json(const TrashOrphansReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.dry_run;
  out["total_bytes"] = report.total_bytes;
  out["trashed"] = report.trashed;
  out["errors"] = report.errors;
  serialize_rejected_field(out, report.rejected);
  // Derived from the error texts, so the reasons follow `errors` entry by entry.
  out["error_reasons"] = to_json(failure_reasons_of_texts(report.errors));
  return out;
}

}  // namespace nimbra
