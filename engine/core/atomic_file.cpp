#include "engine/core/atomic_file.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>

#include "engine/core/app_data.h"
#include "engine/core/clock.h"
#include "engine/core/folder_lister.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
#include "platform/rename.h"

namespace nimbra {
namespace {

std::mutex& lock_for(const std::string& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::mutex> locks;  // nodes are stable; never erased
  std::lock_guard guard(registry_mutex);
  return locks[path];
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release_close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

std::string unique_temp_name(std::string_view name) {
  static std::atomic<std::uint64_t> counter{0};
  return std::string(name) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// The writer's process id in a temporary name "<name>.tmp-<pid>-<n>", or 0.
pid_t temp_owner(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix)) return 0;
  entry.remove_prefix(prefix.size());
  auto dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == entry.size()) return 0;
  auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!digits(entry.substr(0, dash)) || !digits(entry.substr(dash + 1)) || dash > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(entry.substr(0, dash))));
}

// Removes the temporary files of `path` whose writer no longer runs (a save killed between
// creating and renaming its file). Called with the file's lock held.
void remove_dead_temp_files(int dir_fd, const std::string& path) {
  const std::string prefix = std::string(file_name(path)) + ".tmp-";
  FolderLister dir = FolderLister::open_at(dir_fd, ".");
  while (const FolderEntry* entry = dir.next()) {
    pid_t owner = temp_owner(entry->name, prefix);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
    const struct stat* st = dir.stat();
    if (st && S_ISREG(st->st_mode)) ::unlinkat(dir.fd(), entry->c_name(), 0);
  }
}

CoreResult<void> write_atomically_at(int dir_fd, const std::string& path,
                                     const std::function<bool(int fd)>& write_content) {
  const std::string name(file_name(path));
  std::string temp;
  int raw = -1;
  do {
    temp = unique_temp_name(name);
    raw = reads::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (raw < 0 && errno == EEXIST);
  if (raw < 0) return err(CoreError::io_errno(errno));
  Fd fd(raw);
  auto fail = [&](int errnum) -> CoreResult<void> {
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return err(CoreError::io_errno(errnum));
  };
  if (!write_content(fd.get())) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.release_close() != 0) return fail(errno);
  if (::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) return fail(errno);
  ::fsync(dir_fd);
  return {};
}

CoreResult<std::string> set_aside_at(int dir_fd, const std::string& path) {
  const std::string name(file_name(path));
  std::string base = name + ".corrupt-" + std::to_string(now_millis());
  for (int attempt = 1;; ++attempt) {
    std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    int rc = platform::rename_no_replace_at(dir_fd, name, dir_fd, target);
    if (rc == 0) return join_path(parent_path(path), target);
    if (rc != EEXIST || attempt >= 1000) return err(CoreError::io_errno(rc));
  }
}

}  // namespace

PieceWriter::PieceWriter(int fd) : fd_(fd) { buffer_.reserve(kPiece + (kPiece >> 2)); }

void PieceWriter::flush() {
  if (failure_ == 0 && !write_all(fd_, buffer_)) failure_ = errno ? errno : EIO;
  buffer_.clear();
}

bool PieceWriter::finish() {
  flush();
  errno = failure_;
  return failure_ == 0;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // never expected for a file; stop rather than spin
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void sync_folder(const std::string& dir) {
  int fd = open_state_folder(dir);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

LockedFile::LockedFile(std::string path) : path_(std::move(path)), lock_(lock_for(path_)) {
  dir_fd_ = open_state_folder(parent_path(path_));
  if (dir_fd_ >= 0) lock_between_processes();
}

// The file itself cannot carry the lock: each write renames a new file over it, so a
// second writer would lock a file no longer there. "<name>.lock" beside it is never
// replaced; it holds nothing and stays.
void LockedFile::lock_between_processes() {
  const std::string lock_name = std::string(file_name(path_)) + ".lock";
  lock_error_ = 0;
  lock_fd_ = reads::openat(dir_fd_, lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (lock_fd_ < 0) {
    lock_error_ = errno;
    return;
  }
  struct stat st{};
  if (reads::fstat(lock_fd_, &st) != 0) {
    lock_error_ = errno;
  } else if (!S_ISREG(st.st_mode)) {
    lock_error_ = EINVAL;  // a pipe or a device there is no lock of ours
  } else {
    int rc;
    while ((rc = ::flock(lock_fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc == 0) return;
    lock_error_ = errno;
  }
  ::close(lock_fd_);
  lock_fd_ = -1;
}

LockedFile::~LockedFile() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock between processes
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

Result<OutsideFile, int> LockedFile::open_for_reading() {
  // No folder means no file yet.
  if (dir_fd_ < 0 && (dir_fd_ = open_state_folder(parent_path(path_))) < 0) return err(errno);
  return OutsideFile::open_at(dir_fd_, std::string(file_name(path_)).c_str(), kStateFileSizeLimit);
}

CoreResult<std::optional<std::string>> LockedFile::read() {
  auto file = open_for_reading();
  if (!file) {
    if (file.error() == ENOENT) return std::optional<std::string>();
    return err(CoreError::io_errno(file.error()));
  }
  auto content = file->read_all();
  if (!content) return err(CoreError::io_errno(content.error()));
  return std::optional<std::string>(std::move(*content));
}

CoreResult<void> LockedFile::write(std::string_view content) {
  return replace([content](int fd) { return write_all(fd, content); });
}

CoreResult<void> LockedFile::write_pieces(const std::function<void(PieceWriter&)>& produce) {
  return replace([&produce](int fd) {
    PieceWriter out(fd);
    produce(out);
    return out.finish();
  });
}

CoreResult<void> LockedFile::replace(const std::function<bool(int fd)>& write_content) {
  if (dir_fd_ < 0) {
    // The folder may have been made since the lock was asked for (the first save).
    dir_fd_ = open_state_folder(parent_path(path_));
    if (dir_fd_ < 0) return err(CoreError::io_errno(errno));
    lock_between_processes();
  }
  // Another process may be writing: without the lock nothing is written (reading needs
  // none, as a new content only ever arrives whole, by rename).
  if (lock_fd_ < 0)
    return err(CoreError::io(path_ + ".lock: " + CoreError::os_error_text(lock_error_)));
  if (damaged_) {
    struct stat st{};
    if (reads::fstatat(dir_fd_, std::string(file_name(path_)).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      auto aside = set_aside_at(dir_fd_, path_);
      if (!aside) return err(aside.error());
    }
    damaged_ = false;
  }
  remove_dead_temp_files(dir_fd_, path_);
  return write_atomically_at(dir_fd_, path_, write_content);
}

CoreResult<void> write_state_file(const std::string& path, std::string_view content) {
  LockedFile file(path);
  return file.write(content);
}

CoreResult<void> write_file_atomically(const std::string& path, std::string_view content) {
  Fd dir(open_state_folder(parent_path(path)));
  if (dir.get() < 0) return err(CoreError::io_errno(errno));
  return write_atomically_at(dir.get(), path, [content](int fd) { return write_all(fd, content); });
}

CoreResult<std::string> set_aside_damaged_file(const std::string& path) {
  Fd dir(open_state_folder(parent_path(path)));
  if (dir.get() < 0) return err(CoreError::io_errno(errno));
  return set_aside_at(dir.get(), path);
}

}  // namespace nimbra
