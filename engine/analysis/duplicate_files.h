// Files with identical content under folders of the home folder. One walk gathers every
// regular, non-empty file by its exact length; lengths met once are dropped unread; files
// of a shared length up to the caller's bound are hashed with BLAKE3 (a file whose first
// 8 KiB match no other file's is not read further), longer ones are reported unread as a
// "size-only:" group. Read-only. A file that cannot be read leaves one line on standard
// error, "Skipping <path>: <error>", and the search goes on.
//
//   auto groups = find_duplicates_worker({"~/Documents", "~/Downloads"}, 2ull << 30);
//   Json answer = to_json(*groups);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct DuplicateGroup {
  std::uint64_t size_bytes = 0;  // logical length of each file
  std::string hash;              // 64 hex digits, or "size-only:" + length
  std::vector<std::string> paths;  // two or more, lossy UTF-8, each once
  // Sets of two or more of `paths` that are one file (hard links: same device and inode),
  // in the order of `paths`: removing one of them frees nothing while another stays.
  std::vector<std::vector<std::string>> hard_links = {};

  bool operator==(const DuplicateGroup&) const = default;
};

// One file as the walk met it; hashing reads it only while it is still that file.
struct FoundFile {
  std::string path;  // raw bytes
  dev_t dev = 0;
  ino_t ino = 0;
};
using SizeMap = std::unordered_map<std::uint64_t, std::vector<FoundFile>>;

// Adds the regular non-empty files at or below `path` (a checked, canonical path) to the
// map, in walk order. Links are never followed, also when `path` is one; what vanishes
// meanwhile is skipped, and what cannot be read is skipped too, its path added to
// `not_read` when given.
void collect_files_by_size(const std::string& path, SizeMap& sizes, std::vector<std::string>* not_read = nullptr);

// Step two: every length met twice or more becomes its groups (hashed up to the bound,
// "size-only:" above it); a file is read only while it is still the file the walk met.
// A file that could not be hashed is added to `not_read` when given.
std::vector<DuplicateGroup> group_same_content(SizeMap sizes, std::uint64_t max_hash_bytes,
                                               std::vector<std::string>* not_read = nullptr);

// Fails with no_home, or outside_home {the expanded root} for the first root whose
// canonical form lies outside the canonical home folder. Roots that do not exist or are
// links are skipped. Groups come in no defined order. When `not_read` is given it receives
// the folders and files that could not be read or hashed (a root that is a link, whose
// files were not looked at, among them), sorted, none beneath another.
CoreResult<std::vector<DuplicateGroup>> find_duplicates_worker(const std::vector<std::string>& roots,
                                                               std::uint64_t max_hash_bytes,
                                                               std::vector<std::string>* not_read = nullptr);

// {size_bytes, hash, paths}, then `hard_links` only when there are any; the list as an array of them.
Json to_json(const DuplicateGroup& group);
Json to_json(const std::vector<DuplicateGroup>& groups);

}  // namespace nimbra
