/*
 * Wraps each file-system read so that a hook can fail it: every wrapper first reports the kind of
 * read and an absolute path to the hook. When the hook answers an errno, the wrapper sets errno
 * and returns the call's failure value without calling the system. With no hook set, each wrapper
 * is the plain system call. Paths relative to a descriptor are made absolute from the descriptor's
 * link under /proc/self/fd, or from the working folder for AT_FDCWD.
 */
#include "platform/file_reads.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace nimbra::reads {
namespace {

// Atomic so that a read on any thread sees either the old hook or the new one; relaxed order gives
// no ordering with the hook's own state.
std::atomic<ReadHook*> g_hook{nullptr};

ReadHook* hook() { return g_hook.load(std::memory_order_relaxed); }

// For a descriptor, the /proc link's target names its file. If readlink fails, the link path
// itself is returned, so the hook still gets a path. A target as long as the buffer is cut to
// PATH_MAX bytes.
std::string descriptor_path(int fd) {
  if (fd == AT_FDCWD) {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
  }
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string(link);
}

// Example: a descriptor on /tmp/sub with the name file gives /tmp/sub/file, and one on / gives
// /file, not //file. An absolute name is used as given; a null or empty name yields the folder
// alone.
std::string absolute(int dir_fd, const char* path) {
  if (path && path[0] == '/') return path;
  std::string base = descriptor_path(dir_fd);
  if (!path || !*path) return base;
  if (base != "/") base += '/';
  return base + path;
}

// 0, or the errno the test's hook answers (set as errno too).
int asked(ReadHook* h, Read read, const std::string& path) {
  const int e = h->on_read(read, path);
  if (e != 0) errno = e;
  return e;
}

int path_fault(Read read, int dir_fd, const char* path) {
  ReadHook* h = hook();
  return h ? asked(h, read, absolute(dir_fd, path)) : 0;
}

}  // namespace

// Gives a printable name for a read kind; a value outside the enumeration gives "?".
const char* read_name(Read read) {
  switch (read) {
    case Read::look_up: return "look_up";
    case Read::open: return "open";
    case Read::read: return "read";
    case Read::list: return "list";
    case Read::follow_link: return "follow_link";
    case Read::list_more: return "list_more";
  }
  return "?";
}

int fault(Read read, const char* path) { return path_fault(read, AT_FDCWD, path); }

int fault_at(Read read, int fd) {
  ReadHook* h = hook();
  return h ? asked(h, read, descriptor_path(fd)) : 0;
}

int stat(const char* path, struct stat* st) {
  return fault(Read::look_up, path) ? -1 : ::stat(path, st);
}

int lstat(const char* path, struct stat* st) {
  return fault(Read::look_up, path) ? -1 : ::lstat(path, st);
}

int fstat(int fd, struct stat* st) { return fault_at(Read::look_up, fd) ? -1 : ::fstat(fd, st); }

int fstatat(int dir_fd, const char* path, struct stat* st, int flags) {
  return path_fault(Read::look_up, dir_fd, path) ? -1 : ::fstatat(dir_fd, path, st, flags);
}

int access(const char* path, int mode) { return fault(Read::look_up, path) ? -1 : ::access(path, mode); }

int faccessat(int dir_fd, const char* path, int mode, int flags) {
  return path_fault(Read::look_up, dir_fd, path) ? -1 : ::faccessat(dir_fd, path, mode, flags);
}

int open(const char* path, int flags, mode_t mode) {
  return fault(Read::open, path) ? -1 : ::open(path, flags, mode);
}

int openat(int dir_fd, const char* path, int flags, mode_t mode) {
  return path_fault(Read::open, dir_fd, path) ? -1 : ::openat(dir_fd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) { return fault_at(Read::read, fd) ? -1 : ::read(fd, buffer, size); }

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  return fault_at(Read::read, fd) ? -1 : ::pread(fd, buffer, size, offset);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  return fault(Read::follow_link, path) ? -1 : ::readlink(path, buffer, size);
}

ssize_t readlinkat(int dir_fd, const char* path, char* buffer, size_t size) {
  return path_fault(Read::follow_link, dir_fd, path) ? -1 : ::readlinkat(dir_fd, path, buffer, size);
}

char* realpath(const char* path, char* resolved) {
  return fault(Read::follow_link, path) ? nullptr : ::realpath(path, resolved);
}

int statvfs(const char* path, struct statvfs* st) {
  return fault(Read::look_up, path) ? -1 : ::statvfs(path, st);
}

void set_read_hook_for_tests(ReadHook* h) { g_hook.store(h, std::memory_order_relaxed); }

}  // namespace nimbra::reads
