// Every read the engine makes of the file system and the process table goes through here:
// looking a path up, opening, reading, listing a folder, following a link. Each function
// has the signature of the system call it stands for and answers as it does, so a reader
// writes `reads::fstatat(...)` where it would write `::fstatat(...)`.
//
// A test can make any one of these reads fail (EACCES, ELOOP, EIO, ...) by path, to prove
// that a read that fails never widens what is removed. Without a test's hook each call is
// the system call and one relaxed atomic load.
//
//   struct stat st;
//   if (reads::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return unread(errno);
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace nimbra::reads {

// What a read does, as a test's hook sees it. `list` starts a folder's listing and
// `list_more` reads its later entries: failing it cuts a listing short midway, after the
// entries already given (a disk that fails during the listing).
enum class Read : unsigned char { look_up, open, read, list, follow_link, list_more };
const char* read_name(Read read);

// How many of a listing's entries come before a `list_more` failure cuts it short: its first
// when it has more, none when it has one. A cut listing never gives its last entry, so a
// reader that drops the error always loses some.
inline std::size_t entries_before_cut(std::size_t entries) { return entries > 1 ? 1 : 0; }

int stat(const char* path, struct stat* st);
int lstat(const char* path, struct stat* st);
int fstat(int fd, struct stat* st);
int fstatat(int dir_fd, const char* path, struct stat* st, int flags);
int access(const char* path, int mode);
int faccessat(int dir_fd, const char* path, int mode, int flags);
int open(const char* path, int flags, mode_t mode = 0);
int openat(int dir_fd, const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buffer, size_t size);
ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
ssize_t readlink(const char* path, char* buffer, size_t size);
ssize_t readlinkat(int dir_fd, const char* path, char* buffer, size_t size);
char* realpath(const char* path, char* resolved);
int statvfs(const char* path, struct statvfs* st);

// For readers that reach the system another way (a folder's listing, a kernel file read
// through a stream): 0 when the read of `path` (or of the open descriptor `fd`) may go on,
// else the errno a test's hook answers for it, which the reader then takes as the read's own.
int fault(Read read, const char* path);
int fault_at(Read read, int fd);

// For tests: while set (process-wide), every read above is first shown to the hook with its
// path made absolute (a descriptor's path as the system names it), and fails with the
// errno the hook answers unless that is 0. Called from any thread at once.
class ReadHook {
 public:
  virtual ~ReadHook() = default;
  virtual int on_read(Read read, const std::string& path) = 0;
};
void set_read_hook_for_tests(ReadHook* hook);

}  // namespace nimbra::reads
