#include "platform/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nimbra::platform {

int open_exit_watch(int pid) {
#ifdef SYS_pidfd_open
  // Linux 5.3 and later; an older kernel answers ENOSYS and the runner checks at steps.
  long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

bool end_with_parent(int parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return true;
  // The parent may have ended between the fork and the call above: then no signal comes.
  return ::getppid() == parent;
}

}  // namespace nimbra::platform
