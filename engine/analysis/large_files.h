// The largest files under chosen folders of the home folder, optionally only those not
// modified for some days: one walk per folder (every folder entered, links never
// followed), at most 500 kept, largest first, equal sizes in the order found.
//
//   auto files = find_large_files_worker({"~/Downloads"}, 50 * 1'048'576, /*min_age_days=*/30);
//   Json answer = to_json(*files);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

inline constexpr std::size_t kLargeFilesKept = 500;

struct LargeFile {
  std::string path;  // canonical folder + names as found, lossy UTF-8
  std::uint64_t size_bytes = 0;  // allocated bytes
  std::uint64_t modified_secs = 0;

  bool operator==(const LargeFile&) const = default;
};

// The age filter of one search: off, or files younger than `min_age_secs` at `now` are left out.
struct AgeFilter {
  bool on = false;
  std::uint64_t min_age_secs = 0;
  std::int64_t now = 0;  // Unix seconds
};

// Walks one folder (already checked to lie in the home folder) and appends its files of
// at least `min_bytes` allocated bytes that pass the age filter, in walk order. A folder
// or entry that vanishes meanwhile is skipped; one that cannot be read is skipped too, and
// its path added to `not_read` when given.
void collect_large_files(const std::string& folder, std::uint64_t min_bytes, const AgeFilter& age,
                         std::vector<LargeFile>& out, std::vector<std::string>* not_read = nullptr);

// Fails with no_home, io (home folder not canonical) or outside_home {the root as passed};
// a root that does not exist is skipped. When `not_read` is given it receives the folders
// and files that could not be read (a root there but not reachable among them), sorted,
// none beneath another.
CoreResult<std::vector<LargeFile>> find_large_files_worker(const std::vector<std::string>& roots,
                                                           std::uint64_t min_bytes,
                                                           std::optional<std::uint64_t> min_age_days,
                                                           std::vector<std::string>* not_read = nullptr);

// {path, size_bytes, modified_secs}; the list as an array of them.
Json to_json(const LargeFile& file);
Json to_json(const std::vector<LargeFile>& files);

}  // namespace nimbra
