// The bundle identifiers of everything installed (applications with their helpers and
// extensions, preference panes, launchd jobs), lower-cased, with their vendor prefixes:
// what the uninstall plan and the leftovers scan compare folder names against.
//
//   InstalledIdSets ids = installed_bundle_ids(home);
//   if (ids.ids.count("com.acme.notes")) ...
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace nimbra {

struct InstalledIdSets {
  std::set<std::string> ids;       // every identifier found, lower-cased
  std::set<std::string> prefixes;  // vendor prefixes of the identifiers holding a dot
  std::set<std::string> job_only;  // those of `ids` known only from a launchd job's file name
};

// Never fails: folders and property lists that cannot be read leave things out.
InstalledIdSets installed_bundle_ids(const std::string& home);

// Adds the identifiers of the bundles below `folder`, entering plain folders `depth` levels.
// With `linked_apps`, a link named "*.app" among the folder's own entries (an application
// installed as a link) counts too: its identifier is read through the link, nothing more.
void collect_bundle_ids(const std::string& folder, int depth, InstalledIdSets& sets, bool linked_apps = false);

bool has_bundle_extension(std::string_view path);

// The identifier as stored: Contents/Info.plist, WrappedBundle/Info.plist, or the first
// Wrapper/*.app/Info.plist that has one.
std::optional<std::string> read_bundle_id(const std::string& bundle);

// The name without `suffix` when what is left has the shape of a bundle identifier.
std::optional<std::string> bundle_id_from_file_name(std::string_view name, std::string_view suffix);

void add_installed_id(InstalledIdSets& sets, std::string_view id);
// The first two dot-separated parts ("com.acme" for "com.acme.Notes.helper").
std::string vendor_prefix(std::string_view id);

}  // namespace nimbra
