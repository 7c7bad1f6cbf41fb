// Permanent deletion, the one way anything is removed for good: a folder is emptied
// relative to its open descriptor, entry by entry, and links inside are removed as links,
// never followed.
//
//   if (auto r = remove_path_permanently(path); !r) errors.push_back(path + ": " + r.error().text);
#pragma once

#include <string>

#include "engine/core/error.h"

namespace nimbra {

// Deletes `path` for good: a folder with everything below it, anything else as a single
// entry. A missing path is an error; entries that vanish meanwhile are not. The first
// failure stops and is returned.
CoreResult<void> remove_path_permanently(const std::string& path);
// The same for the entry `name` of the folder held open as `folder_fd`, everything relative
// to it: what was checked in that folder is what goes, never a path looked up again.
CoreResult<void> remove_entry_permanently_at(int folder_fd, const std::string& name);

}  // namespace nimbra
