// Whether bubblewrap can build the web process's sandbox on this system.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/system_roots.h"
#include "platform/linux/desktop/internal.h"

namespace nimbra::platform::gui {

// Probes by running bwrap with a read-only root and all namespaces unshared around true. Only a
// zero exit counts as usable; a missing binary, failed fork or wait, nonzero exit, signal or
// timeout all give false.
bool sandbox_usable() {
  const std::string bwrap = system_path(tools::bwrap);
  if (access(bwrap.c_str(), X_OK) != 0) return false;
  const char* argv[] = {bwrap.c_str(), "--ro-bind", "/", "/", "--unshare-all", "--dev", "/dev",
                        "--proc", "/proc", "true", nullptr};
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execv(argv[0], const_cast<char* const*>(argv));
    // A failed execv ends the child with 127, which the parent reads as unusable.
    _exit(127);
  }
  // A probe that hangs counts as a blocked sandbox.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  for (;;) {
    // Waits without blocking, checking every 5 ms, so the deadline can be enforced; a killed probe
    // is reaped before returning.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace nimbra::platform::gui
