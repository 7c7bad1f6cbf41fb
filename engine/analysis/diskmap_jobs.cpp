/*
 * Coordinates one disk-map request. build_disk_map_worker first tries to answer from the kept scan
 * under the cache lock. Otherwise it registers a job, starts a progress thread that emits events
 * until the walk ends, scans, stops the thread, unregisters the job and stores the result with
 * update_disk_map_cache. Two mutex-guarded globals hold the shared state: the list of running jobs
 * that cancel_disk_map flags, and the single kept scan that disk_map_forget prunes.
 */
#include "engine/analysis/diskmap_jobs.h"

#include <algorithm>
#include <system_error>

#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_jobs_mutex;
std::vector<std::shared_ptr<DiskMapJob>> g_jobs;
std::mutex g_cache_mutex;
std::optional<DiskMapCache> g_cache;

// Lists a job for the life of the object, so no way out of the worker leaves it behind.
class JobRegistration {
 public:
  explicit JobRegistration(std::shared_ptr<DiskMapJob> job) : job_(std::move(job)) {
    lock_disk_map_jobs().jobs.push_back(job_);
  }
  ~JobRegistration() { release(); }
  JobRegistration(const JobRegistration&) = delete;
  JobRegistration& operator=(const JobRegistration&) = delete;
  void release() {
    if (!job_) return;
    auto guard = lock_disk_map_jobs();
    std::erase(guard.jobs, job_);
    job_.reset();
  }

 private:
  std::shared_ptr<DiskMapJob> job_;
};

// The running progress thread; stopped and joined on every way out.
class ProgressThread {
 public:
  ProgressThread() = default;
  ~ProgressThread() { stop(); }
  ProgressThread(const ProgressThread&) = delete;
  ProgressThread& operator=(const ProgressThread&) = delete;
  DiskMapDone done;
  std::thread thread;
  void stop() {
    done.set();
    if (thread.joinable()) thread.join();
  }
};

bool by_size_desc(const DiskScanNode& a, const DiskScanNode& b) { return a.size > b.size; }

// Restores size = own + the sum of the children's sizes. This is correct only when each child's
// size is already current, which is why callers run it from the deepest changed level upward.
void resum(DiskScanNode& node) {
  node.size = node.own;
  for (const auto& c : node.children) node.size += c.size;
}

// rel is never empty here: graft_disk_map_subtree rejects an empty one, and the recursion stops at
// size 1. At the target, the old child's name is moved into tree before tree replaces it, so the
// grafted node keeps the kept tree's name. On the way back up, each level is re-sorted largest
// first and re-summed.
bool graft_into(DiskScanNode& node, std::span<const std::string> rel, DiskScanNode& tree) {
  auto it = std::find_if(node.children.begin(), node.children.end(),
                         [&](const DiskScanNode& c) { return c.name == rel.front(); });
  if (it == node.children.end()) return false;
  if (rel.size() == 1) {
    tree.name = std::move(it->name);
    *it = std::move(tree);
  } else if (!graft_into(*it, rel.subspan(1), tree)) {
    return false;
  }
  std::sort(node.children.begin(), node.children.end(), by_size_desc);
  resum(node);
  return true;
}

bool strictly_inside(const std::string& path, const std::string& base) {
  return path_is_inside(path, base) && !paths_equal(path, base);
}

}  // namespace

DiskMapJobsGuard lock_disk_map_jobs() { return {std::unique_lock(g_jobs_mutex), g_jobs}; }
DiskMapCacheGuard lock_disk_map_cache() { return {std::unique_lock(g_cache_mutex), g_cache}; }

void DiskMapDone::set() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  cv_.notify_all();
}

bool DiskMapDone::is_set() {
  std::lock_guard lock(mutex_);
  return done_;
}

bool DiskMapDone::wait_for(std::chrono::milliseconds period) {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping and after every wakeup. A set that came earlier
  // therefore returns true at once, and a spurious wakeup does not end the wait early.
  return cv_.wait_for(lock, period, [&] { return done_; });
}

std::uint64_t disk_map_elapsed_ms(Clock::time_point start, Clock::time_point now) {
  // An earlier now gives 0 instead of a wrapped unsigned value. The cast truncates, so 1.999999 s
  // gives 1999.
  if (now <= start) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

Json disk_map_progress_payload(const std::string& root, DiskMapJob& job, std::uint64_t elapsed_ms) {
  const std::uint64_t scanned = job.scanned.load(std::memory_order_relaxed);
  const std::uint64_t unreadable = job.unreadable.load(std::memory_order_relaxed);
  std::string current;
  {
    std::lock_guard lock(job.current_mutex);
    current = job.current;
  }
  Json out = Json::object();
  out["root"] = root;
  out["scanned"] = scanned;
  out["unreadable"] = unreadable;
  out["current"] = lossy_utf8(current);
  out["elapsed_ms"] = elapsed_ms;
  return out;
}

void disk_map_progress_loop(const DiskMapReporter& reporter, DiskMapDone& done, DiskMapJob& job,
                            const std::string& root, Clock::time_point start) {
  while (!done.is_set()) {
    try {
      if (reporter.emit)
        reporter.emit(kDiskMapProgressEvent, disk_map_progress_payload(root, job, disk_map_elapsed_ms(start, Clock::now())));
    } catch (...) {
      // A failed emission is not the walk's failure.
    }
    // Woken at once when the walk ends, so the answer is not held back by the period.
    if (done.wait_for(reporter.period)) break;
  }
}

bool disk_map_cache_fresh(Clock::time_point created, Clock::time_point now) {
  if (now < created) return true;
  // The age is truncated to whole seconds before comparing. So 599.9 s counts as 599 and is fresh,
  // while 600 s is not. A created time in the future counts as fresh.
  return std::chrono::duration_cast<std::chrono::seconds>(now - created) <= kDiskMapReuseSecs;
}

bool graft_disk_map_subtree(DiskMapCache& kept, const std::string& new_root, DiskScanNode tree) {
  auto rel = disk_map_relative(new_root, kept.root);
  if (!rel || rel->empty()) return false;
  return graft_into(kept.tree, *rel, tree);
}

bool disk_map_remove_path(DiskScanNode& node, std::span<const std::string> components) {
  if (components.empty()) return false;
  if (components.size() == 1) {
    // erase_if removes every child with that name, duplicates included. Only the final component
    // does this; earlier components descend into the first match only.
    if (std::erase_if(node.children, [&](const DiskScanNode& c) { return c.name == components.front(); }) == 0)
      return false;
  } else {
    auto it = std::find_if(node.children.begin(), node.children.end(),
                           [&](const DiskScanNode& c) { return c.name == components.front(); });
    if (it == node.children.end() || !disk_map_remove_path(*it, components.subspan(1))) return false;
  }
  // Re-summed but not re-sorted, so a shrunken folder keeps its place among its siblings.
  resum(node);
  return true;
}

void cancel_disk_map() {
  auto guard = lock_disk_map_jobs();
  for (auto& job : guard.jobs) job->cancelled.store(true, std::memory_order_relaxed);
}

void disk_map_forget(const std::string& path) {
  auto guard = lock_disk_map_cache();
  if (!guard.kept) return;
  auto rel = disk_map_relative(path, guard.kept->root);
  if (!rel || rel->empty()) return;
  disk_map_remove_path(guard.kept->tree, *rel);
}

void update_disk_map_cache(DiskMapCache scan) {
  std::optional<DiskMapCache> replaced;  // freed after the lock is released
  {
    auto guard = lock_disk_map_cache();
    auto& kept = guard.kept;
    const bool same_key = kept && kept->key == scan.key;
    // Graft only when the whitelist key matches, the scan is complete and its root lies strictly
    // below the kept root. The graft still fails when that folder is missing from the kept tree.
    if (same_key && !scan.partial && strictly_inside(scan.root, kept->root) &&
        graft_disk_map_subtree(*kept, scan.root, std::move(scan.tree)))
      return;
    // Same key and strictly inside, but not grafted (partial, or absent from the kept tree): the
    // kept map stays and the scan is discarded.
    if (same_key && strictly_inside(scan.root, kept->root)) return;
    scan.created = Clock::now();
    // The old map moves into replaced, so its tree is destroyed after the block ends and the cache
    // lock is released.
    replaced = std::move(kept);
    kept = std::move(scan);
  }
}

CoreResult<DiskMapNode> build_disk_map_worker(const std::string& root_text, std::uint32_t max_depth,
                                              const Whitelist& wl, bool force, const DiskMapReporter& reporter) {
  auto home = home_dir();
  if (!home) return err(home.error());
  auto roots = resolve_disk_map_root(*home, root_text);
  if (!roots) return err(roots.error());
  // The key is the serialized whitelist text, so the same entries in another order give another
  // key and no reuse.
  const std::string key = to_json_text(serialize_whitelist(wl));

  if (!force) {
    auto guard = lock_disk_map_cache();
    if (guard.kept && guard.kept->key == key && disk_map_cache_fresh(guard.kept->created, Clock::now())) {
      // render_disk_map fails when the requested root is outside the kept root or absent from its
      // tree, and the request then falls through to a new scan. A kept partial map is reused just
      // like a complete one.
      if (auto map = render_disk_map(*guard.kept, roots->root, max_depth)) return std::move(*map);
    }
  }

  auto job = std::make_shared<DiskMapJob>();
  job->deadline = Clock::now() + kDiskMapDeadline;
  // The job is registered before the progress thread is spawned, so cancel_disk_map can reach it
  // as soon as spawn is called.
  JobRegistration registration(job);

  const std::string root_label = lossy_utf8(roots->root);
  const auto start = Clock::now();
  // Declared after registration and root_label so it is destroyed first. On any early return, the
  // thread is joined while the job registration and the label it references are still alive.
  ProgressThread progress;
  try {
    progress.thread = reporter.spawn([&reporter, &progress, job, &root_label, start] {
      disk_map_progress_loop(reporter, progress.done, *job, root_label, start);
    });
  } catch (const std::system_error& e) {
    return err(CoreError::io(std::string("failed to spawn thread: ") + e.what()));
  }

  const auto scan_start = Clock::now();
  CoreResult<DiskScanNode> tree = err(CoreError::io(""));
  // The root is resolved again after registration and spawning. This second result is what gets
  // scanned and stored as the scan's root, and its failure becomes the tree's error.
  auto checked = resolve_disk_map_root(*home, root_text);
  if (!checked)
    tree = err(checked.error());
  else
    tree = scan_disk_root(checked->root, checked->home, wl.excluded_rel_paths, *job);

  DiskMapCache scan;
  scan.root = checked ? checked->root : roots->root;
  scan.scanned = job->scanned.load(std::memory_order_relaxed);
  scan.unreadable = job->unreadable.load(std::memory_order_relaxed);
  scan.partial = disk_map_job_stopped(*job);
  scan.duration = Clock::now() - scan_start;
  scan.key = key;

  // The thread is stopped before the job leaves the registry and before the error check. No event
  // is emitted after the worker returns.
  progress.stop();
  registration.release();
  if (!tree) return err(tree.error());

  scan.tree = std::move(*tree);
  auto map = render_disk_map(scan, scan.root, max_depth);
  update_disk_map_cache(std::move(scan));
  if (!map) return err(CoreError::io("disk map root missing from its own scan"));
  return std::move(*map);
}

}  // namespace nimbra
