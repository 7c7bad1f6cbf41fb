#include "platform/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

// The watcher, too, runs on a thread state that is not its own (see below).
#define NIMBRA_BARE NIMBRA_CHILD_CODE

namespace nimbra::platform {
namespace {

// The child's stack, taken from the stopped thread's own: 64 KiB is far more than the
// few system calls before the exec need.
constexpr std::size_t kChildStack = 64 * 1024;

}  // namespace

// Not inlined: its frame, the child's stack included, is given back when it returns.
__attribute__((noinline)) int start_sharing_memory(int (*child)(void*), void* arg) {
  alignas(64) unsigned char stack[kChildStack];
  return ::clone(child, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, arg);
}

NIMBRA_BARE void default_signal_handling() {
  // All zero is SIG_DFL with no flags and an empty mask, whatever the kernel's layout.
  const unsigned long dfl[8] = {};
  for (int sig = 1; sig < _NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::syscall(SYS_rt_sigaction, sig, dfl, nullptr, _NSIG / 8);
  const unsigned long none[4] = {};
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, none, nullptr, _NSIG / 8);
}

NIMBRA_BARE bool close_descriptors_from(int lowest) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(lowest), ~0U, 0U) == 0) return true;
  if (errno != ENOSYS) return false;
#endif
  // Before Linux 5.9: the open ones, as /proc lists them (closing meanwhile is safe:
  // the listing goes on from its offset, and each number is closed at most once).
  int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buf[4096];
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) {
      ::close(dir);
      return n == 0;
    }
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short length;
      __builtin_memcpy(&length, buf + at + 16, sizeof length);
      const char* name = buf + at + 19;
      int fd = 0;
      bool number = *name != '\0';
      for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') number = false;
        fd = fd * 10 + (*c - '0');
      }
      if (number && fd >= lowest && fd != dir) ::close(fd);
      at += length;
    }
  }
}

NIMBRA_BARE bool end_with_parent(int parent) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return true;
  // The parent may have ended before the call above: then no signal comes.
  return ::getppid() == parent;
}

NIMBRA_BARE void end_child(int status) {
  for (;;) ::syscall(SYS_exit_group, status);
}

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

// --- the watcher ---
//
// A process sharing our memory (so it costs no copy and reads the group slots as they
// are), blocked on a pipe whose only writing end is ours: the end closes when we end, be
// it by exit, by any signal, or by an exec (it is close-on-exec). Sharing memory means it
// runs on the thread state of whichever thread started it, which may end long before we
// do: so it makes its system calls itself, touching no errno and no other thread state.

namespace {

#if defined(__x86_64__) || defined(__aarch64__)
#define NIMBRA_HAS_WATCHER 1

[[gnu::always_inline]] NIMBRA_BARE inline long raw_syscall(long n, long a = 0, long b = 0, long c = 0, long d = 0) {
#if defined(__x86_64__)
  long ret;
  register long r10 __asm__("r10") = d;
  __asm__ volatile("syscall" : "=a"(ret) : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return ret;
#else
  register long x8 __asm__("x8") = n;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory", "cc");
  return x0;
#endif
}

struct WatchArgs {
  const int* groups;
  std::size_t count;
  int pipe_end;
};

constexpr std::size_t kWatcherStack = 64 * 1024;
// Past this many descriptors the one-by-one closing of old kernels gives up.
constexpr long kMaxCloseOneByOne = 1 << 20;

NIMBRA_BARE int watch(void* arg) {
  const WatchArgs* args = static_cast<const WatchArgs*>(arg);
  const long keep = args->pipe_end;
  // Nothing of ours stays open here but the pipe's reading end: above all not its writing
  // end, and no pipe of a run that other threads were starting meanwhile.
  bool closed = false;
#ifdef SYS_close_range
  closed = (keep == 0 || raw_syscall(SYS_close_range, 0, keep - 1, 0) == 0) &&
           raw_syscall(SYS_close_range, keep + 1, static_cast<long>(~0U), 0) == 0;
#endif
  if (!closed) {
    struct {
      std::uint64_t cur, max;
    } limit;
    limit.cur = limit.max = 0;
    long last = raw_syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, reinterpret_cast<long>(&limit)) == 0 &&
                        limit.cur < static_cast<std::uint64_t>(kMaxCloseOneByOne)
                    ? static_cast<long>(limit.cur)
                    : kMaxCloseOneByOne;
    for (long fd = 0; fd < last; ++fd)
      if (fd != keep) raw_syscall(SYS_close, fd);
  }
  raw_syscall(SYS_chdir, reinterpret_cast<long>("/"));  // holds no folder of ours busy
  static const char kName[] = "nimbra-watch";
  raw_syscall(SYS_prctl, PR_SET_NAME, reinterpret_cast<long>(kName));
  char byte;
  for (;;) {
    long n = raw_syscall(SYS_read, keep, reinterpret_cast<long>(&byte), 1);
    if (n > 0 || n == -EINTR) continue;
    break;  // end of file: we are gone
  }
  for (std::size_t i = 0; i < args->count; ++i)
    if (int group = __atomic_load_n(&args->groups[i], __ATOMIC_ACQUIRE); group > 0)
      raw_syscall(SYS_kill, -group, SIGKILL);
  for (;;) raw_syscall(SYS_exit_group, 0);
}

struct Launch {
  WatchArgs* args;
  char* stack_top;
  int pid;  // the watcher's, or -1
};

// The watcher's parent for a moment only: it starts the watcher and ends, so the watcher
// is handed to the system's reaper of orphans. Ended by anyone while we run, it is reaped
// there, never left a zombie of ours; and no wait of ours for a child ever sees it.
NIMBRA_BARE int launch_watcher(void* arg) {
  Launch* launch = static_cast<Launch*>(arg);
  launch->pid = ::clone(watch, launch->stack_top, CLONE_VM | SIGCHLD, launch->args);
  for (;;) raw_syscall(SYS_exit_group, 0);
}
#endif

pthread_mutex_t g_watch_lock = PTHREAD_MUTEX_INITIALIZER;
pid_t g_watched = 0;    // the process whose watcher runs (or could not be started)
int g_watcher = 0;      // the watcher's process id
int g_watch_end = -1;   // our end of its pipe
bool g_watch_ok = false;

// A copy made by fork is not the process its inherited watcher watches: it drops its
// copy of that watcher's pipe (which would keep the watcher from ever seeing our end)
// and starts its own at its first run.
void before_fork() { ::pthread_mutex_lock(&g_watch_lock); }
void after_fork_parent() { ::pthread_mutex_unlock(&g_watch_lock); }
void after_fork_child() {
  if (g_watch_end >= 0) ::close(g_watch_end);
  g_watch_end = -1;
  g_watched = 0;
  g_watcher = 0;
  g_watch_ok = false;
  ::pthread_mutex_unlock(&g_watch_lock);
}

}  // namespace

int watcher_pid() {
  ::pthread_mutex_lock(&g_watch_lock);
  const int pid = g_watched == ::getpid() ? g_watcher : 0;
  ::pthread_mutex_unlock(&g_watch_lock);
  return pid;
}

bool watch_groups_past_our_end(const int* groups, std::size_t count) {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  ::pthread_once(&once, [] { ::pthread_atfork(before_fork, after_fork_parent, after_fork_child); });
  ::pthread_mutex_lock(&g_watch_lock);
  const pid_t self = ::getpid();
  if (g_watched == self) {
    const bool ok = g_watch_ok;
    ::pthread_mutex_unlock(&g_watch_lock);
    return ok;
  }
  g_watched = self;  // tried once per process, whatever comes of it
#ifdef NIMBRA_HAS_WATCHER
  int ends[2];
  void* region = MAP_FAILED;
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    region = ::mmap(nullptr, kWatcherStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (region != MAP_FAILED) {
      // Its arguments at the bottom of its stack, which it keeps for its whole life.
      auto* args = new (region) WatchArgs{groups, count, ends[0]};
      sigset_t all, saved;
      sigfillset(&all);
      ::pthread_sigmask(SIG_SETMASK, &all, &saved);  // kept blocked in the watcher for good
      Launch launch{args, static_cast<char*>(region) + kWatcherStack, -1};
      const int launcher = start_sharing_memory(launch_watcher, &launch);
      ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
      if (launcher > 0) {
        int status;
        while (::waitpid(launcher, &status, 0) < 0 && errno == EINTR) {
        }
      }
      if (launch.pid > 0) {
        ::close(ends[0]);
        g_watch_end = ends[1];
        g_watcher = launch.pid;
        g_watch_ok = true;
      } else {
        ::munmap(region, kWatcherStack);
        ::close(ends[0]);
        ::close(ends[1]);
      }
    } else {
      ::close(ends[0]);
      ::close(ends[1]);
    }
  }
#else
  (void)groups;
  (void)count;
#endif
  const bool ok = g_watch_ok;
  ::pthread_mutex_unlock(&g_watch_lock);
  return ok;
}

}  // namespace nimbra::platform
