#include "engine/core/sizes.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include "engine/core/folder_lister.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

std::uint64_t allocated_bytes(const struct stat& st) {
  return st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512u : 0;
}

// "dir/" would make the system follow a final link; the entry itself is what counts.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The first errno of a walk's parts that could not be read; "no such file" is an entry
// gone while the walk ran, not one unread.
class Unread {
 public:
  void note(int error) {
    if (error == 0 || error == ENOENT) return;
    int none = 0;
    first_.compare_exchange_strong(none, error, std::memory_order_relaxed);
  }
  int first() const { return first_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> first_{0};
};

// Calls fn(entry, metadata) for every entry of `dir` whose own metadata can be read,
// reading it relative to the open folder. An unopenable folder yields nothing; what could
// not be read goes to `unread` when one is given.
template <class Fn>
void for_each_entry(const std::string& dir, Fn&& fn, Unread* unread) {
  FolderLister listing = FolderLister::open(dir);
  while (const FolderEntry* e = listing.next()) {
    if (const struct stat* st = listing.stat()) fn(*e, *st);
    else if (unread) unread->note(errno);
  }
  if (unread) unread->note(listing.error());
}

// Sums `count` over every entry below `root`. Each folder is one task of the work-stealing
// pool: a task lists its folder (the only handle it holds), then hands all subfolders but
// one to the pool and goes on with the last itself, so depth costs no call stack.
template <class Count>
class ParallelWalk {
 public:
  ParallelWalk(Count& count, Unread* unread) : count_(count), unread_(unread) {}

  std::uint64_t run(const std::string& root) {
    group_.run([this, &root] { visit(root); });
    group_.wait();
    return total_.load(std::memory_order_relaxed);
  }

 private:
  void visit(std::string dir) {
    std::vector<std::string> subfolders;
    for (;;) {
      std::uint64_t sum = 0;
      for_each_entry(
          dir,
          [&](const FolderEntry& e, const struct stat& st) {
            sum += count_(st);
            if (S_ISDIR(st.st_mode)) subfolders.push_back(join_path(dir, e.name));
          },
          unread_);
      total_.fetch_add(sum, std::memory_order_relaxed);
      if (subfolders.empty()) return;
      dir = std::move(subfolders.back());
      subfolders.pop_back();
      for (auto& sub : subfolders)
        group_.run([this, sub = std::move(sub)] { visit(sub); });
      subfolders.clear();
    }
  }

  Count& count_;
  Unread* unread_;
  tbb::task_group group_;
  std::atomic<std::uint64_t> total_{0};
};

template <class Count>
std::uint64_t walk_sum(const std::string& root, Count count, Unread* unread = nullptr) {
  return ParallelWalk<Count>(count, unread).run(root);
}

}  // namespace

std::uint64_t on_disk_size(const std::string& given) {
  const std::string path = without_trailing_separators(given);
  struct stat st;
  if (reads::lstat(path.c_str(), &st) != 0) return 0;
  std::uint64_t total = allocated_bytes(st);
  if (!S_ISDIR(st.st_mode)) return total;
  return total + walk_sum(path, [](const struct stat& s) { return allocated_bytes(s); });
}

SizeReading on_disk_size_read(const std::string& given) {
  const std::string path = without_trailing_separators(given);
  struct stat st;
  if (reads::lstat(path.c_str(), &st) != 0) return {0, errno == ENOENT ? 0 : errno};
  SizeReading reading{allocated_bytes(st), 0};
  if (!S_ISDIR(st.st_mode)) return reading;
  Unread unread;
  reading.bytes += walk_sum(path, [](const struct stat& s) { return allocated_bytes(s); }, &unread);
  reading.unread_error = unread.first();
  return reading;
}

std::uint64_t on_disk_size_dedup(const std::string& path, SeenSet& seen) {
  return on_disk_sizes_dedup({path}, seen).front();
}

SizeReading on_disk_size_dedup_read(const std::string& path, SeenSet& seen) {
  return on_disk_sizes_dedup_read({path}, seen).front();
}

std::vector<std::uint64_t> on_disk_sizes_dedup(const std::vector<std::string>& paths, SeenSet& seen) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(paths.size());
  for (const SizeReading& reading : on_disk_sizes_dedup_read(paths, seen)) sizes.push_back(reading.bytes);
  return sizes;
}

std::vector<SizeReading> on_disk_sizes_dedup_read(const std::vector<std::string>& paths, SeenSet& seen) {
  // Each path is walked on its own, setting aside its multiply-linked files; those are
  // then counted in path order, so which path a shared file counts in never depends on
  // which walk finished first.
  struct Walked {
    std::uint64_t bytes = 0;
    std::vector<std::pair<InodeKey, std::uint64_t>> linked;
    std::mutex mutex;
    Unread unread;
  };
  std::vector<Walked> walked(paths.size());
  tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
    Walked& w = walked[i];
    auto count = [&w](const struct stat& s) -> std::uint64_t {
      if (!S_ISDIR(s.st_mode) && s.st_nlink >= 2) {
        std::lock_guard lock(w.mutex);
        w.linked.emplace_back(InodeKey{s.st_dev, s.st_ino}, allocated_bytes(s));
        return 0;
      }
      return allocated_bytes(s);
    };
    const std::string path = without_trailing_separators(paths[i]);
    struct stat st;
    if (reads::lstat(path.c_str(), &st) != 0) {
      w.unread.note(errno);
      return;
    }
    w.bytes = count(st);
    if (S_ISDIR(st.st_mode)) w.bytes += walk_sum(path, count, &w.unread);
  });
  std::vector<SizeReading> sizes;
  sizes.reserve(paths.size());
  for (Walked& w : walked) {
    for (const auto& [key, bytes] : w.linked)
      if (seen.insert(key).second) w.bytes += bytes;
    sizes.push_back({w.bytes, w.unread.first()});
  }
  return sizes;
}

std::uint64_t unix_seconds(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kBillion = 1'000'000'000;
  if (seconds < 0 && nanoseconds < 0) {
    seconds -= 1;
    nanoseconds += kBillion;
  }
  if (nanoseconds < 0 || nanoseconds >= kBillion) return 0;
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds);
}

std::uint64_t unix_seconds(const struct timespec& time) {
  return unix_seconds(static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec));
}

}  // namespace nimbra
