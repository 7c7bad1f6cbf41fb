// The helpers the application commands share: the two application folders, the check that
// a path names a real bundle directly inside one of them, safe single path components,
// one-level folder listings and a tool run that answers its output or its error text.
//
//   auto canonical = validate_app_path(app_folders(home), "/Applications/Foo.app");
//   for (const auto& e : list_dir_entries(home + "/Library/Caches")) ... e.name, e.path ...
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/core/error.h"
#include "engine/core/folder_lister.h"
#include "engine/core/runner.h"

namespace nimbra {

// "/Applications" (under the system root) and the home folder's "Applications", in this order.
std::vector<std::string> app_folders(const std::string& home);

// False for "", ".", "..", text holding "/", "\\" or NUL, or text with white space at either end.
bool is_plain_component(std::string_view text);

// The bundle's canonical path when `path` is a real folder (not a link) directly inside one
// of the application folders; else `io`, `not_app_bundle` or `not_in_applications`.
CoreResult<std::string> validate_app_path(const std::vector<std::string>& folders, const std::string& path);

ApiError err_not_app_bundle();
ApiError err_not_in_applications(std::string_view canonical);

struct DirEntry {
  std::string path;      // folder joined with the raw name
  std::string name;      // the name as text (invalid UTF-8 replaced)
  std::string raw_name;  // the name's bytes
  EntryKind type = EntryKind::Unknown;  // the entry's own type, links not followed
};

// The folder's entries in listing order (through the folder lister; a link naming the folder
// itself is followed, links among its entries never); unreadable entries are passed over
// and a folder that cannot be listed gives none.
std::vector<DirEntry> list_dir_entries(const std::string& folder);

// The same, telling a folder that is not there from one that could not be listed.
struct DirListing {
  std::vector<DirEntry> entries;
  int error = 0;  // the errno that stopped the listing, 0 when it ran to its end
  bool absent = false;  // that errno says there is no such folder (is_no_such_file)
  // There is such a folder, but not all of its entries were seen.
  bool not_read() const;
};
DirListing list_dir(const std::string& folder);

}  // namespace nimbra
