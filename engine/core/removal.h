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

// What a removal freed before it ended, stopped by a failure or not: the space on disk of
// every folder and link gone, and of every file whose last link went (a file still linked
// elsewhere keeps its data, so removing one of its links frees nothing).
struct RemovalTally {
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
// The space that removing the entry `name` of the held folder would free now, as the tally
// of that removal counts it: a file with links outside the entry counts nothing, a file
// linked several times inside it counts once. Unreadable parts count nothing.
std::uint64_t space_freed_by_removal_at(int folder_fd, const std::string& name);

}  // namespace nimbra
