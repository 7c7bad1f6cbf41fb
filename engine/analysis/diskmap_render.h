// The disk map as the interface draws it: a bounded, depth-limited rendering of a kept
// scan tree (at most 25,000 nodes below the root, 100 children per node), and its JSON.
//
//   auto map = render_disk_map(kept, "/Users/u/Library", 3);   // nothing when not in the tree
//   if (map) answer(serialize_disk_map_node(*map));
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/analysis/diskmap_scan.h"
#include "engine/core/json.h"

namespace nimbra {

inline constexpr std::uint64_t kDiskMapNodeBudget = 25'000;
inline constexpr std::size_t kDiskMapChildrenPerNode = 100;

// A finished scan as the kept map holds it.
struct DiskMapCache {
  std::string root;  // canonical
  DiskScanNode tree;
  std::chrono::steady_clock::duration duration{};
  std::uint64_t scanned = 0;
  std::uint64_t unreadable = 0;
  bool partial = false;
  std::string key;  // compact JSON of the request's whitelist
  std::chrono::steady_clock::time_point created{};
};

struct DiskMapNode {
  std::string name;
  std::string path;
  std::uint64_t size_bytes = 0;
  std::vector<DiskMapNode> children;
  std::uint64_t other_bytes = 0;
  bool partial = false;                     // root only
  std::optional<std::uint64_t> scanned;     // root only
  std::optional<std::uint64_t> unreadable;  // root only
  bool denied = false;
  bool unread_within = false;  // something below it could not be read: `size_bytes` is a floor
};

// The rendering of `requested_root` (a canonical path) from the kept scan, or nothing when
// it lies outside the kept root or is not in the kept tree.
std::optional<DiskMapNode> render_disk_map(const DiskMapCache& kept, const std::string& requested_root,
                                           std::uint32_t max_depth);

DiskMapNode render_disk_map_node(const DiskScanNode& node, const std::string& path, std::uint32_t depth,
                                 std::uint32_t max_depth, std::uint64_t& budget);

Json serialize_disk_map_node(const DiskMapNode& node);

// The kept node at `path` (components relative to the kept root, as text), or null.
const DiskScanNode* find_disk_scan_node(const DiskScanNode& root, const std::vector<std::string>& rel);
// Components of `path` relative to `root` as text (lossy UTF-8), or nothing when `path`
// does not lie under `root` (the root itself gives an empty list).
std::optional<std::vector<std::string>> disk_map_relative(const std::string& path, const std::string& root);

}  // namespace nimbra
