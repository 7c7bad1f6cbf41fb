#include "engine/core/sizes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <cstring>
#include <vector>

#include <oneapi/tbb/task_group.h>

#include "engine/core/paths.h"

namespace nimbra {
namespace {

// O_NOFOLLOW: a folder swapped for a link between listing and opening is not entered.
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::uint64_t allocated_bytes(const struct stat& st) {
  return st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512u : 0;
}

// "dir/" would make the system follow a final link; the entry itself is what counts.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls fn(name, metadata) for every entry of `dir` whose own metadata can be read,
// reading it relative to the open folder. An unopenable folder yields nothing.
template <class Fn>
void for_each_entry(const std::string& dir, Fn&& fn) {
  int fd = ::open(dir.c_str(), kDirOpenFlags);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  while (struct dirent* e = ::readdir(listing)) {
    if (is_dot_or_dotdot(e->d_name)) continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    fn(e->d_name, st);
  }
  ::closedir(listing);
}

// Sums `count` over every entry below `root`. Each folder is one task of the work-stealing
// pool: a task lists its folder (the only handle it holds), then hands all subfolders but
// one to the pool and goes on with the last itself, so depth costs no call stack.
template <class Count>
class ParallelWalk {
 public:
  explicit ParallelWalk(Count& count) : count_(count) {}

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
      for_each_entry(dir, [&](const char* name, const struct stat& st) {
        sum += count_(st);
        if (S_ISDIR(st.st_mode)) subfolders.push_back(join_path(dir, name));
      });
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
  tbb::task_group group_;
  std::atomic<std::uint64_t> total_{0};
};

template <class Count>
std::uint64_t walk_sum(const std::string& root, Count count) {
  return ParallelWalk<Count>(count).run(root);
}

}  // namespace

std::uint64_t on_disk_size(const std::string& given) {
  const std::string path = without_trailing_separators(given);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  std::uint64_t total = allocated_bytes(st);
  if (!S_ISDIR(st.st_mode)) return total;
  return total + walk_sum(path, [](const struct stat& s) { return allocated_bytes(s); });
}

std::uint64_t on_disk_size_dedup(const std::string& given, SeenSet& seen) {
  const std::string path = without_trailing_separators(given);
  // Only multiply-linked non-folders are looked up (rare, so one lock is cheap); which of
  // the links counts does not change the sum.
  std::mutex seen_mutex;
  auto count = [&seen, &seen_mutex](const struct stat& s) -> std::uint64_t {
    if (!S_ISDIR(s.st_mode) && s.st_nlink >= 2) {
      std::lock_guard lock(seen_mutex);
      if (!seen.insert(InodeKey{s.st_dev, s.st_ino}).second) return 0;
    }
    return allocated_bytes(s);
  };
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  std::uint64_t total = count(st);
  if (!S_ISDIR(st.st_mode)) return total;
  return total + walk_sum(path, count);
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

namespace {

// One folder being emptied: its open handle and the names it held when it was opened.
struct Frame {
  int fd;
  std::vector<std::string> names;
  std::size_t next = 0;
};

// Reads every name of the folder up front, so removals never disturb the listing.
bool read_names(int fd, std::vector<std::string>& names, int& error) {
  int dup_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup_fd < 0) {
    error = errno;
    return false;
  }
  DIR* listing = ::fdopendir(dup_fd);
  if (!listing) {
    error = errno;
    ::close(dup_fd);
    return false;
  }
  errno = 0;
  while (struct dirent* e = ::readdir(listing)) {
    if (!is_dot_or_dotdot(e->d_name)) names.emplace_back(e->d_name);
    errno = 0;
  }
  error = errno;
  ::closedir(listing);
  return error == 0;
}

// Removes everything inside the open folder `root_fd` (which it closes), never
// following a link: folders are entered with O_NOFOLLOW relative to their parent.
int empty_folder(int root_fd) {
  std::vector<Frame> stack;
  auto push = [&stack](int fd) -> int {
    Frame f{fd, {}, 0};
    int error = 0;
    if (!read_names(fd, f.names, error)) {
      ::close(fd);
      return error;
    }
    stack.push_back(std::move(f));
    return 0;
  };
  auto close_all = [&stack] {
    for (auto& f : stack) ::close(f.fd);
    stack.clear();
  };
  if (int e = push(root_fd)) return e;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.names.size()) {
      ::close(top.fd);
      stack.pop_back();
      if (!stack.empty()) {
        Frame& parent = stack.back();
        const std::string& name = parent.names[parent.next++];
        if (::unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
          int e = errno;
          close_all();
          return e;
        }
      }
      continue;
    }
    const std::string& name = top.names[top.next];
    struct stat st;
    if (::fstatat(top.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        ++top.next;
        continue;
      }
      int e = errno;
      close_all();
      return e;
    }
    if (S_ISDIR(st.st_mode)) {
      int fd = ::openat(top.fd, name.c_str(), kDirOpenFlags);
      if (fd < 0) {
        if (errno == ENOENT) {
          ++top.next;
          continue;
        }
        int e = errno;
        close_all();
        return e;
      }
      // The child frame's removal advances this frame's index when it is done.
      if (int e = push(fd)) {
        close_all();
        return e;
      }
      continue;
    }
    if (::unlinkat(top.fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      int e = errno;
      close_all();
      return e;
    }
    ++top.next;
  }
  return 0;
}

}  // namespace

CoreResult<void> remove_path_permanently(const std::string& given) {
  const std::string path = without_trailing_separators(given);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return err(CoreError::io_errno(errno));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return err(CoreError::io_errno(errno));
    return {};
  }
  int fd = ::open(path.c_str(), kDirOpenFlags);
  if (fd < 0) return err(CoreError::io_errno(errno));
  if (int e = empty_folder(fd)) return err(CoreError::io_errno(e));
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return err(CoreError::io_errno(errno));
  return {};
}

}  // namespace nimbra
