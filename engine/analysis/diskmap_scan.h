// The disk map's walk: one pass over a folder tree under the home folder, folders in
// parallel, keeping a compact size tree (folders and the largest files only; everything
// else folded into its folder's own bytes). It never fails: unreadable parts are counted.
//
//   DiskMapJob job;
//   DiskScanContext ctx{home, split_excluded(wl.excluded_rel_paths), job, dev};
//   DiskScanNode tree = scan_disk_tree(root, "Documents", own_bytes, ctx);
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"

namespace nimbra {

// Smaller files are folded into their folder's `own` bytes.
inline constexpr std::uint64_t kDiskMapSmallFileBytes = 262'144;
// Files kept as children per folder; the rest are folded.
inline constexpr std::size_t kDiskMapFileChildren = 32;
// SF_DATALESS: a cloud placeholder whose data is not on disk.
inline constexpr std::uint32_t kDatalessFlag = 0x40000000;
inline constexpr std::chrono::seconds kDiskMapDeadline{900};

// One node of the kept tree. Kept small: a map of a home folder holds one per folder
// and per large file.
struct DiskScanNode {
  std::vector<DiskScanNode> children;  // largest first; empty for files
  std::string name;                    // lossy UTF-8
  std::uint64_t size = 0;              // own + children's sizes
  std::uint64_t own = 0;               // bytes not shown as a child
  bool is_dir = false;
  bool denied = false;                 // the folder could not be listed
  // Something below it (a folder not listed, an entry not looked at) could not be read:
  // `size` counts only what was.
  bool unread_within = false;

  bool operator==(const DiskScanNode&) const = default;
};

// The shared record of one running scan: walkers add to the counters, the progress
// thread reads them, `cancel_disk_map` sets the stop flag.
struct DiskMapJob {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kDiskMapDeadline;
  std::atomic<std::uint64_t> scanned{0};
  std::atomic<std::uint64_t> unreadable{0};
  std::mutex current_mutex;
  std::string current;  // the folder most recently entered
  std::atomic<bool> cancelled{false};
};

// Cancelled, or the monotonic clock has reached the deadline.
bool disk_map_job_stopped(const DiskMapJob& job);

// Shared read-only by every step of one walk.
struct DiskScanContext {
  std::string home;                               // canonical
  std::vector<std::vector<std::string>> excluded;  // the whitelist's relative paths, as components
  DiskMapJob& job;
  dev_t root_device = 0;
};

struct DiskMapRoots {
  std::string root;  // canonical
  std::string home;  // canonical
};

// Expands and canonicalizes `root_text` and checks it lies in the home folder.
CoreResult<DiskMapRoots> resolve_disk_map_root(const std::string& home, const std::string& root_text);

// Walks one folder and everything below it; `own` is the folder's own allocated bytes.
DiskScanNode scan_disk_tree(const std::string& path, std::string name, std::uint64_t own,
                            const DiskScanContext& ctx);

// The root of a walk: a folder is walked, a file becomes a single file node. Fails with
// `io` only when the root's own metadata cannot be read.
CoreResult<DiskScanNode> scan_disk_root(const std::string& canonical_root, const std::string& home,
                                        const std::vector<std::string>& excluded_rel_paths, DiskMapJob& job);

// What one listed entry becomes. Pure, so every rule can be checked without a disk.
enum class DiskEntryRole { Skip, Subfolder, Folded, FileChild };
struct DiskEntryMeta {
  bool is_dir = false;
  bool is_symlink = false;
  std::uint64_t bytes = 0;  // allocated blocks × 512
  dev_t device = 0;
  std::uint32_t flags = 0;
};
// Skips by name: ".Trash" at any depth and AppleDouble "._" files.
bool disk_map_skips_name(std::string_view name);
DiskEntryRole classify_disk_entry(const DiskEntryMeta& meta, dev_t root_device);

std::vector<std::vector<std::string>> split_excluded(const std::vector<std::string>& excluded_rel_paths);
// Whether the home-relative path `rel` (components) is one of the excluded paths or lies
// below one (compared by components: Library/Caches excludes Library/Caches/x, not
// Library/CachesX).
bool disk_map_rel_excluded(const std::vector<std::string>& rel,
                           const std::vector<std::vector<std::string>>& excluded);

}  // namespace nimbra
