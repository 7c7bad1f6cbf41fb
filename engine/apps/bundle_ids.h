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
#include <vector>

#include "engine/clean/app_index.h"

namespace nimbra {

struct InstalledIdSets {
  std::set<std::string> ids;       // every identifier found, lower-cased
  std::set<std::string> prefixes;  // vendor prefixes of the identifiers holding a dot
  std::set<std::string> job_only;  // those of `ids` known only from a launchd job's file name
  // Bundles whose identifier could not be read and folders that could not be listed: what
  // they hold is installed too, under identifiers not known, so nothing may be taken as
  // belonging to no installed application while this is not empty.
  std::vector<std::string> unread;
};

// Never fails: what cannot be read is named in `unread`. The lists are read with a budget
// of their own (the sets decide what may be removed).
InstalledIdSets installed_bundle_ids(const std::string& home);

// Adds the identifiers of the bundles below `folder` and of those nested in them, entering
// plain folders `depth` levels (walk_bundles: links followed, what cannot be seen unread).
void collect_bundle_ids(const std::string& folder, int depth, InstalledIdSets& sets);

bool has_bundle_extension(std::string_view path);

// The identifier as stored, by the one reader of a bundle's identity (read_bundle_identity).
BundleIdReading read_bundle_id(const std::string& bundle);

// The name without `suffix` when what is left has the shape of a bundle identifier.
std::optional<std::string> bundle_id_from_file_name(std::string_view name, std::string_view suffix);

void add_installed_id(InstalledIdSets& sets, std::string_view id);
// The first two dot-separated parts ("com.acme" for "com.acme.Notes.helper").
std::string vendor_prefix(std::string_view id);

}  // namespace nimbra
