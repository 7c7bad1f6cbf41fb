// Runs disk-map requests around the walk and owns the disk map's process-wide state: the
// registry of running scans (for cancel and progress) and the kept map of the last scan,
// from which later requests for other depths or inner folders are answered.
//
//   DiskMapReporter rep{.emit = [&](const std::string& ev, const Json& p) { app.emit(ev, p); }};
//   auto map = build_disk_map_worker("~", 3, wl, false, rep);   // CoreResult<DiskMapNode>
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/diskmap_render.h"
#include "engine/analysis/diskmap_scan.h"
#include "engine/core/error.h"
#include "engine/core/json.h"
#include "engine/core/whitelist.h"

namespace nimbra {

inline constexpr const char* kDiskMapProgressEvent = "disk-map-progress";
inline constexpr std::chrono::milliseconds kDiskMapProgressPeriod{200};
// The kept map is reused while its age in whole seconds is at most this.
inline constexpr std::chrono::seconds kDiskMapReuseSecs{599};

// The registry of running scans. A job is listed from just before its walk starts until
// just after it ends, on every path out of the worker.
struct DiskMapJobsGuard {
  std::unique_lock<std::mutex> lock;
  std::vector<std::shared_ptr<DiskMapJob>>& jobs;
};
DiskMapJobsGuard lock_disk_map_jobs();

// The kept map: the last scan, or nothing.
struct DiskMapCacheGuard {
  std::unique_lock<std::mutex> lock;
  std::optional<DiskMapCache>& kept;
};
DiskMapCacheGuard lock_disk_map_cache();

// How a request reports progress. `emit` sends one event to every window; `period` is the
// time between events; `spawn` starts the progress thread (it throws std::system_error
// when no thread can be started, as std::thread does).
struct DiskMapReporter {
  std::function<void(const std::string& event, const Json& payload)> emit;
  std::chrono::milliseconds period = kDiskMapProgressPeriod;
  std::function<std::thread(std::function<void()>)> spawn = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
};

// Set by the worker when its walk has ended; wakes the progress thread at once.
class DiskMapDone {
 public:
  void set();
  bool is_set();
  // Waits up to `period`; true when the flag is set.
  bool wait_for(std::chrono::milliseconds period);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

// The event payload: root, scanned, unreadable, current, elapsed_ms, in this order.
Json disk_map_progress_payload(const std::string& root, DiskMapJob& job, std::uint64_t elapsed_ms);
// Whole milliseconds between two instants (0 when `now` is earlier).
std::uint64_t disk_map_elapsed_ms(std::chrono::steady_clock::time_point start,
                                  std::chrono::steady_clock::time_point now);

// The progress thread: one event at once, then one per period until the walk is done.
// No event when the walk is already done at the start; none after it.
void disk_map_progress_loop(const DiskMapReporter& reporter, DiskMapDone& done, DiskMapJob& job,
                            const std::string& root, std::chrono::steady_clock::time_point start);

// True while a kept map made at `created` may answer a request at `now`.
bool disk_map_cache_fresh(std::chrono::steady_clock::time_point created, std::chrono::steady_clock::time_point now);

// The body of `build_disk_map`: answers from the kept map when it can, else scans with
// progress and updates the kept map.
CoreResult<DiskMapNode> build_disk_map_worker(const std::string& root_text, std::uint32_t max_depth,
                                              const Whitelist& wl, bool force, const DiskMapReporter& reporter);

// Replaces the kept node at `new_root` by `tree` (keeping the node's name) and re-sorts
// and re-sums the folders above it. False when the place is not in the kept tree.
bool graft_disk_map_subtree(DiskMapCache& kept, const std::string& new_root, DiskScanNode tree);

// Removes every child named by the last component under the path of the others, and
// re-sums the folders above it (sibling order unchanged). False when nothing was removed.
bool disk_map_remove_path(DiskScanNode& node, std::span<const std::string> components);

// Stops every running scan; each ends with a partial map.
void cancel_disk_map();
// Drops `path` (a full path as the interface received it) from the kept map.
void disk_map_forget(const std::string& path);

// Stores a finished scan into the kept map by the rules of reuse: a complete scan of a
// folder inside the kept root is grafted, a partial one is dropped, anything else
// replaces the kept map.
void update_disk_map_cache(DiskMapCache scan);

}  // namespace nimbra
