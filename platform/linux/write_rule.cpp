// Linux: Landlock (5.13 and later). The rule handles every write access the running
// kernel knows and grants them all beneath the given folders; the null device may be
// written and truncated.
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/child_process.h"

// Debian 12's headers stop at the second version of the interface: the later bits we
// use are the kernel's fixed values.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#if !defined(SYS_landlock_create_ruleset) && defined(__NR_landlock_create_ruleset)
#define SYS_landlock_create_ruleset __NR_landlock_create_ruleset
#define SYS_landlock_add_rule __NR_landlock_add_rule
#define SYS_landlock_restrict_self __NR_landlock_restrict_self
#endif

namespace nimbra::platform {
namespace {

#ifdef SYS_landlock_create_ruleset

// What a version of the interface lets a rule handle of writing: a kernel refuses a
// ruleset naming a bit it does not know, so only those of its version are named.
std::uint64_t write_accesses(int version) {
  std::uint64_t bits = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                       LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                       LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                       LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (version >= 2) bits |= LANDLOCK_ACCESS_FS_REFER;
  if (version >= 3) bits |= LANDLOCK_ACCESS_FS_TRUNCATE;
  return bits;
}

bool add_beneath(int ruleset, int parent, std::uint64_t allowed) {
  landlock_path_beneath_attr rule{};
  rule.allowed_access = allowed;
  rule.parent_fd = parent;
  return ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
}

#endif

}  // namespace

int open_write_rule(const int* folders, std::size_t count) {
#ifdef SYS_landlock_create_ruleset
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (version < 1) return -1;  // ENOSYS, or EOPNOTSUPP when switched off at boot
  const std::uint64_t handled = write_accesses(static_cast<int>(version));
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = handled;
  // Any later fields of the record (networks, scopes) stay zero: not handled.
  const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
  if (ruleset < 0) return -1;
  const int fd = static_cast<int>(ruleset);
  auto fail = [fd] {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  };
  for (std::size_t i = 0; i < count; ++i)
    if (!add_beneath(fd, folders[i], handled)) return fail();
  const int null_device = ::open("/dev/null", O_PATH | O_CLOEXEC);
  if (null_device < 0) return fail();
  const bool added =
      add_beneath(fd, null_device, handled & (LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE));
  const int e = errno;
  ::close(null_device);
  errno = e;
  if (!added) return fail();
  return fd;
#else
  (void)folders;
  (void)count;
  errno = ENOSYS;
  return -1;
#endif
}

NIMBRA_CHILD_CODE bool restrict_writes(int rule) {
#ifdef SYS_landlock_restrict_self
  // Without this an unprivileged process may not take on a rule (a program raised by a
  // set-user-id bit could shed it).
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::syscall(SYS_landlock_restrict_self, rule, 0) == 0;
#else
  (void)rule;
  errno = ENOSYS;
  return false;
#endif
}

}  // namespace nimbra::platform
