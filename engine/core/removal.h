// Permanent deletion, the one way anything is removed for good: a folder is emptied
// relative to its open descriptor, entry by entry, and links inside are removed as links,
// never followed.
//
//   if (auto r = remove_path_permanently(path); !r) errors.push_back(path + ": " + r.error().text);
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/error.h"

namespace nimbra {

// What a removal took away before it ended, stopped by a failure or not: every file, link
// and folder gone, with the space they held on disk.
struct RemovalTally {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// Deletes `path` for good: a folder with everything below it, anything else as a single
// entry. A missing path is an error; entries that vanish meanwhile are not. The first
// failure stops and is returned.
CoreResult<void> remove_path_permanently(const std::string& path);
// The same for the entry `name` of the folder held open as `folder_fd`, everything relative
// to it: what was checked in that folder is what goes, never a path looked up again.
// `tally`, when given, counts what went even when a later failure stops the removal.
CoreResult<void> remove_entry_permanently_at(int folder_fd, const std::string& name, RemovalTally* tally = nullptr);

}  // namespace nimbra
