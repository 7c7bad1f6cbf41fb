/*
 * Opens an outside file without blocking and checks the opened descriptor, not the path, before
 * any read. It must be a regular file no larger than the caller's limit. The path-based entry
 * points pass AT_FDCWD to their descriptor-relative forms. The returned object owns the descriptor
 * and keeps the limit for later reads. read_all reads in one go, while read_some counts bytes
 * across calls in taken_, so each enforces the limit against a file that grows after the check.
 */
#include "engine/core/outside_file.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace nimbra {
Result<OutsideFile, int> OutsideFile::open(const std::string& path, std::uint64_t limit, FinalLink link) {
  return open_at(AT_FDCWD, path.c_str(), limit, link);
}

Result<OutsideFile, int> OutsideFile::open_at(int dir_fd, const char* name, std::uint64_t limit, FinalLink link) {
  // Never wait in open (a FIFO waits for a writer) and never take a terminal.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  // With O_NOFOLLOW a link as the last component makes the open fail with ELOOP, which is what the
  // caller sees.
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  const int fd = reads::openat(dir_fd, name, flags);
  if (fd < 0) return err(errno);
  struct stat st{};
  if (reads::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return err(e);
  }
  // A FIFO, device or folder opens here but is refused with EINVAL.
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return err(EINVAL);
  }
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return err(EFBIG);
  }
  return OutsideFile(fd, st, limit);
}

OutsideFile::OutsideFile(OutsideFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      limit_(other.limit_),
      taken_(other.taken_),
      status_(other.status_) {}

OutsideFile& OutsideFile::operator=(OutsideFile&& other) noexcept {
  if (this != &other) {
    // The descriptor this object held is closed before it takes the other's, so it is not leaked.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    limit_ = other.limit_;
    taken_ = other.taken_;
    status_ = other.status_;
  }
  return *this;
}

OutsideFile::~OutsideFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string, int> OutsideFile::read_all() const {
  // Sized by the check; one byte more shows a file that grew past the limit since.
  std::string bytes(static_cast<std::size_t>(size_) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // Example: size 3, limit 8, file grown to 4096 bytes. The first read fills 4 bytes, and 4 is
      // not over 8, so the buffer grows to min(9, 4104) = 9. Filling that gives have 9 > 8, which
      // is EFBIG.
      if (have > limit_) return err(EFBIG);
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit_ + 1, bytes.size() * 2 + 4096)));
    }
    const ssize_t n = reads::read(fd_, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  // An end reached in the last grown buffer still fails when it holds limit + 1 bytes.
  if (have > limit_) return err(EFBIG);
  bytes.resize(have);
  return bytes;
}

Result<std::size_t, int> OutsideFile::read_some(char* buffer, std::size_t size) {
  // One byte past the limit may be asked for: it shows a file that grew past it.
  const std::uint64_t room = limit_ + 1 - std::min(taken_, limit_ + 1);
  if (room == 0) return err(EFBIG);
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
  for (;;) {
    const ssize_t n = reads::read(fd_, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno);
    }
    // The extra byte is counted and the read fails, so a count past the limit is never returned.
    taken_ += static_cast<std::uint64_t>(n);
    if (taken_ > limit_) return err(EFBIG);
    return static_cast<std::size_t>(n);
  }
}

Result<std::string, int> read_outside_file(const std::string& path, std::uint64_t limit, FinalLink link) {
  return read_outside_file_at(AT_FDCWD, path.c_str(), limit, link);
}

Result<std::string, int> read_outside_file_at(int dir_fd, const char* name, std::uint64_t limit, FinalLink link) {
  auto file = OutsideFile::open_at(dir_fd, name, limit, link);
  if (!file) return err(file.error());
  return file->read_all();
}

}  // namespace nimbra
