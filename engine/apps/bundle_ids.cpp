/*
 * Gathers the bundle identifiers installed on the machine into InstalledIdSets: the lowercased
 * ids, their two-part vendor prefixes, the ids known only from launch job file names, and the
 * paths that could not be read. installed_bundle_ids walks fixed application and preference-pane
 * folders through collect_bundle_ids. That function reads each bundle's identity and then the
 * bundles nested in its Contents. Afterwards, installed_bundle_ids takes job ids from plist file
 * names in the launch agent and daemon folders. Every id passes through add_installed_id, so ids
 * and prefixes share one lowercase form.
 */
#include "engine/apps/bundle_ids.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>


#include "base/system_roots.h"
#include "engine/apps/app_paths.h"
#include "engine/clean/app_index.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

// Compared exactly, so "App" or "prefpane" does not count as a bundle extension.
constexpr std::array<std::string_view, 6> kBundleExtensions{"app", "xpc", "appex", "plugin", "bundle", "prefPane"};

constexpr std::array<std::string_view, 5> kNestedBundleFolders{
    "Contents/Library/LoginItems", "Contents/PlugIns", "Contents/XPCServices", "Contents/Helpers",
    "Contents/Library/Helpers"};

// A last name component from this list marks a data file rather than an id; the comparison is made
// in lowercase.
constexpr std::array<std::string_view, 10> kNonBundleIdExtensions{"log",  "txt", "db",  "sqlite", "json",
                                                                   "plist", "lock", "tmp", "bak",    "old"};

void add_identity(const std::string& bundle, const BundleIdentity& identity, InstalledIdSets& sets) {
  if (identity.id) add_installed_id(sets, *identity.id);
  // The id and the unread mark are recorded independently, so a bundle may add either, both or
  // neither.
  if (identity.not_read) sets.unread.push_back(bundle);
}

void add_bundle(const std::string& bundle, InstalledIdSets& sets) {
  BundleIdReading reading = read_bundle_id(bundle);
  if (reading.id) add_installed_id(sets, *reading.id);
  if (reading.not_read) sets.unread.push_back(bundle);
}

// The folder's entries; one that is there but cannot be listed is named as unread.
std::vector<DirEntry> entries_noting_unread(const std::string& folder, InstalledIdSets& sets) {
  DirListing listing = list_dir(folder);
  // Even when the folder is noted as unread, the entries that were listed are still returned; they
  // may be none.
  if (listing.not_read()) sets.unread.push_back(folder);
  return std::move(listing.entries);
}

// The bundles nested in a bundle (its login items, plug-ins, services, helpers). Most
// bundles have few of those folders: each is looked up by its name in the bundle's Contents,
// opened once, and one that is not there is no such folder without opening it and walking
// up to learn why that failed. One that is there in any shape, and every one when Contents
// could not be opened or a look-up fails otherwise, is listed as ever.
void add_nested_bundles(const WalkedBundle& walked, InstalledIdSets& sets) {
  const std::string& bundle = walked.path;
  const std::string contents = std::string(walked.name) + "/Contents";
  // Contents is opened relative to the walked folder's descriptor, only as a base for fstatat. A
  // failure leaves contents_fd negative, and then every nested folder is listed.
  const int contents_fd = reads::openat(walked.folder_fd, contents.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The first folder of `nested` below Contents, looked up once each.
  std::vector<std::pair<std::string_view, bool>> absent;
  auto surely_absent = [&](std::string_view nested) {
    if (contents_fd < 0) return false;
    std::string_view first = nested.substr(std::string_view("Contents/").size());
    // "Contents/Library/LoginItems" gives "Library", so both Library folders share a single
    // look-up through the `absent` cache.
    first = first.substr(0, first.find('/'));
    for (const auto& [name, gone] : absent)
      if (name == first) return gone;
    struct stat st{};
    // Only ENOENT counts as absent. Any other failure, or anything present under that name, falls
    // through to listing. With AT_SYMLINK_NOFOLLOW, a dangling link counts as present.
    const bool gone = reads::fstatat(contents_fd, std::string(first).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                      errno == ENOENT;
    absent.emplace_back(first, gone);
    return gone;
  };
  for (auto nested : kNestedBundleFolders) {
    if (surely_absent(nested)) continue;
    for (const auto& inner : entries_noting_unread(join_path(bundle, nested), sets))
      if (has_bundle_extension(inner.raw_name)) add_bundle(inner.path, sets);
  }
  if (contents_fd >= 0) ::close(contents_fd);
}

}  // namespace

bool has_bundle_extension(std::string_view path) {
  std::string_view ext = extension(path);
  // A name without an extension is never a bundle.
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
      [&sets](const WalkedBundle& bundle) {
        add_identity(bundle.path, read_bundle_identity(bundle), sets);
        add_nested_bundles(bundle, sets);
      },
      sets.unread);
}

InstalledIdSets installed_bundle_ids(const std::string& home) {
  PropertyListOwnBudget own_budget;
  InstalledIdSets sets;
  // The depths passed differ per folder: 3 for the two Applications folders, 2, 1, then 0 for the
  // preference-pane folders.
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
  // Bundles are all added before any job id, so job_only holds only ids that no bundle gave. For
  // example, com.example.agent.plist with no matching bundle puts "com.example.agent" there.
  for (const auto& id : jobs) {
    const std::string lower = unicode_lower(id);
    // The check uses the same lowercase form that add_installed_id stores.
    if (!sets.ids.count(lower)) sets.job_only.insert(lower);
    add_installed_id(sets, id);
  }
  return sets;
}

std::optional<std::string> bundle_id_from_file_name(std::string_view name, std::string_view suffix) {
  // An empty suffix means the whole name is checked.
  if (!suffix.empty()) {
    if (!name.ends_with(suffix)) return std::nullopt;
    name.remove_suffix(suffix.size());
  }
  std::size_t parts = 0, first_len = 0, start = 0;
  std::string_view last;
  // The loop runs to i equal to the size so that the last part is closed too. Any empty part, from
  // a leading, trailing or doubled dot, rejects the name.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '.') continue;
    std::string_view part = name.substr(start, i - start);
    if (part.empty()) return std::nullopt;
    if (parts == 0) first_len = part.size();
    last = part;
    ++parts;
    start = i + 1;
  }
  // "com.example.helper" has three parts and a 3-letter first part, so it passes; "co.x" has only
  // two parts and fails.
  if (parts < 3 || first_len < 2 || first_len > 12) return std::nullopt;
  for (std::size_t i = 0; i < first_len; ++i)
    if (name[i] < 'a' || name[i] > 'z') return std::nullopt;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_';
    if (!ok) return std::nullopt;
  }
  std::string last_lower = ascii_lower(last);
  // A well-formed name such as "com.example.log" is still rejected here.
  for (auto ext : kNonBundleIdExtensions)
    if (last_lower == ext) return std::nullopt;
  // The id comes back without the suffix and in its original case.
  return std::string(name);
}

// "com.example.app" gives "com.example". With only one dot, the second find gives npos and the
// whole id is kept, as it is with no dot at all.
std::string vendor_prefix(std::string_view id) {
  auto first = id.find('.');
  if (first == std::string_view::npos) return std::string(id);
  auto second = id.find('.', first + 1);
  return std::string(id.substr(0, second));
}

void add_installed_id(InstalledIdSets& sets, std::string_view id) {
  std::string lower = unicode_lower(id);
  // Only dotted ids add a vendor prefix.
  if (lower.find('.') != std::string::npos) sets.prefixes.insert(vendor_prefix(lower));
  sets.ids.insert(std::move(lower));
}

}  // namespace nimbra
