// The one way to read a file of outside origin (property lists, icons, photos, backup
// records, state files): opened without waiting (a FIFO or device never blocks the open),
// checked through the open descriptor to be a regular file, and refused when longer than
// the caller's limit before a byte is read; no more than the limit is ever read.
//
//   auto bytes = read_outside_file(path, kInfoPlistSizeLimit);
//   if (!bytes) return std::nullopt;    // bytes.error(): ENOENT, ELOOP, EINVAL, EFBIG, ...
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>

#include "base/result.h"

namespace nimbra {

// Whether a link as the path's last component is followed or refused (ELOOP).
enum class FinalLink : unsigned char { Follow, Refuse };

// An open regular file no longer than the limit it was opened with.
class OutsideFile {
 public:
  // The errno of the refusal: anything the open gives, EINVAL for what is not a regular
  // file, EFBIG for a file over `limit`.
  static Result<OutsideFile, int> open(const std::string& path, std::uint64_t limit,
                                       FinalLink link = FinalLink::Follow);
  static Result<OutsideFile, int> open_at(int dir_fd, const char* name, std::uint64_t limit,
                                          FinalLink link = FinalLink::Follow);
  OutsideFile(OutsideFile&& other) noexcept;
  OutsideFile& operator=(OutsideFile&& other) noexcept;
  OutsideFile(const OutsideFile&) = delete;
  OutsideFile& operator=(const OutsideFile&) = delete;
  ~OutsideFile();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }  // as the descriptor showed it when opened
  // The file as the descriptor showed it when opened (the check above was made on it).
  const struct stat& status() const { return status_; }
  // The whole content, read to its end but never past the limit (a file that grew after
  // the check fails with EFBIG).
  Result<std::string, int> read_all() const;
  // The next bytes into `buffer` (at most `size`), for a reader that takes the content a
  // piece at a time: how many were read, 0 at the end. Never reads past the limit (a file
  // that grew past it fails with EFBIG).
  Result<std::size_t, int> read_some(char* buffer, std::size_t size);
  // Hands the descriptor over to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  OutsideFile(int fd, const struct stat& status, std::uint64_t limit)
      : fd_(fd), size_(static_cast<std::uint64_t>(status.st_size)), limit_(limit), status_(status) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t limit_ = 0;
  std::uint64_t taken_ = 0;  // by read_some
  struct stat status_{};
};

// The whole content of a regular file of at most `limit` bytes.
Result<std::string, int> read_outside_file(const std::string& path, std::uint64_t limit,
                                           FinalLink link = FinalLink::Follow);
Result<std::string, int> read_outside_file_at(int dir_fd, const char* name, std::uint64_t limit,
                                              FinalLink link = FinalLink::Follow);

}  // namespace nimbra
