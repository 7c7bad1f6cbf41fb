// Linux: Landlock (5.13 and later). The rule handles every write access the running
// kernel knows and grants them all beneath the given folders; the null device may be
// written and truncated. Limiting starts handles the execute access and grants it on the
// files and folders given and on the loader named by our own program (the system's: an
// ELF program names it, and the kernel checks it as it checks the program). Scopes
// (version 6) and TCP (version 4) are added where the kernel knows them.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <linux/landlock.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/child_process.h"

// Debian 12's headers stop at the second version of the interface: the later bits we
// use are the kernel's fixed values.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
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

// The ruleset record as the later versions know it (Debian 12's header has the first
// field only); a kernel that knows fewer fields takes the record when the rest are zero.
struct RulesetAttr {
  std::uint64_t handled_access_fs = 0;
  std::uint64_t handled_access_net = 0;
  std::uint64_t scoped = 0;
};

// The loader our own program names (its PT_INTERP), read from our program headers in
// memory; empty for a program that names none.
std::string program_loader() {
  const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(::getauxval(AT_PHDR));
  const auto count = static_cast<std::size_t>(::getauxval(AT_PHNUM));
  if (!headers) return {};
  std::uintptr_t bias = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (headers[i].p_type == PT_PHDR) bias = reinterpret_cast<std::uintptr_t>(headers) - headers[i].p_vaddr;
  for (std::size_t i = 0; i < count; ++i)
    if (headers[i].p_type == PT_INTERP) return reinterpret_cast<const char*>(bias + headers[i].p_vaddr);
  return {};
}

#endif

}  // namespace

int child_rule_version() {
#ifdef SYS_landlock_create_ruleset
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version < 1 ? 0 : static_cast<int>(version);
#else
  return 0;
#endif
}

int open_child_rule(const ChildRule& wanted) {
#ifdef SYS_landlock_create_ruleset
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (version < 1) return -1;  // ENOSYS, or EOPNOTSUPP when switched off at boot
  const std::uint64_t writes = write_accesses(static_cast<int>(version));
  RulesetAttr attr;
  attr.handled_access_fs = writes | (wanted.limit_starts ? LANDLOCK_ACCESS_FS_EXECUTE : 0);
  if (wanted.no_network && version >= 4)
    attr.handled_access_net = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
  if (wanted.scoped && version >= 6) attr.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
  const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
  if (ruleset < 0) return -1;
  const int fd = static_cast<int>(ruleset);
  auto fail = [fd] {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  };
  // Adds the rule for a file or folder opened by name here.
  auto add_named = [fd](const char* path, std::uint64_t allowed) {
    const int opened = ::open(path, O_PATH | O_CLOEXEC);
    if (opened < 0) return false;
    const bool added = add_beneath(fd, opened, allowed);
    const int e = errno;
    ::close(opened);
    errno = e;
    return added;
  };
  for (std::size_t i = 0; i < wanted.writable_count; ++i)
    if (!add_beneath(fd, wanted.writable[i], writes)) return fail();
  if (!add_named("/dev/null", writes & (LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE))) return fail();
  if (wanted.limit_starts) {
    for (std::size_t i = 0; i < wanted.startable_count; ++i)
      if (!add_beneath(fd, wanted.startable[i], LANDLOCK_ACCESS_FS_EXECUTE)) return fail();
    // Computed once; a program without one (linked statically) starts others without it too.
    static const std::string loader = program_loader();
    if (!loader.empty() && !add_named(loader.c_str(), LANDLOCK_ACCESS_FS_EXECUTE)) return fail();
  }
  return fd;
#else
  (void)wanted;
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
