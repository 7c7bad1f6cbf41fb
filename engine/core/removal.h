// Permanent deletion, the one way anything is removed for good: a folder is emptied
// relative to its open descriptor, entry by entry, and links inside are removed as links,
// never followed.
//
//   if (auto r = remove_path_permanently(path); !r) errors.push_back(path + ": " + r.error().text);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// The same measure in a form that adds up over several entries removed together: a file
// with several links is kept with how many of them the entry holds, so that a file whose
// links all lie among those entries counts once, as their removals free it.
//
//   std::vector<RemovalMeasure> measures;
//   for (const auto& name : names) measures.push_back(measure_removal_at(folder_fd, name));
//   auto shares = space_freed_together(measures);   // one figure per entry
struct RemovalMeasure {
  std::uint64_t bytes = 0;  // folders, links and files with a single link
  struct Linked {
    std::uint64_t inside = 0;  // links held by the entry
    std::uint64_t total = 0;   // links the file has
    std::uint64_t bytes = 0;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, Linked> linked;  // by device and inode
};
RemovalMeasure measure_removal_at(int folder_fd, const std::string& name);
// What removing all the measured entries frees, as each one's share in order: a file linked
// from several of them counts with the last that holds one of its links.
std::vector<std::uint64_t> space_freed_together(const std::vector<RemovalMeasure>& measures);

}  // namespace nimbra
