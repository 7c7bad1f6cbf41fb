/*
 * Starts a program with posix_spawn and, in one poll loop, feeds it standard input while it drains
 * the child's standard output and error. Interleaving these keeps both sides from stalling when a
 * pipe fills, even with a megabyte in each direction. Afterwards it reaps the child and records
 * either the exit code or the signal in ChildExit. While the run lasts, SigpipeGuard holds
 * SIGPIPE, so a child that closes its input early cannot end this process. exit_status_text turns
 * that result into the text used in error messages.
 */
#include "platform/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace nimbra::platform {
namespace {

// Resetting to -1 lets close_both run after some ends are already closed without closing a reused
// number twice.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Keeps a closed input pipe from killing the process: SIGPIPE is held for this thread while
// the child runs and any one raised meanwhile is taken back before the mask is restored.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SigpipeGuard() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigset_t pending;
    // A pending SIGPIPE is taken back only if SIGPIPE was unblocked before the guard. A signal
    // that was already pending under the caller's own block stays for the caller.
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) && !sigismember(&saved_, SIGPIPE)) {
      timespec zero{0, 0};
      while (::sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t saved_;
};

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    // Close-on-exec keeps these ends out of other programs; the dup2 onto 0, 1 and 2 in the child
    // gives descriptors without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_both() {
    close_fd(read);
    close_fd(write);
  }
};

}  // namespace

Result<ChildExit, int> run_child(const ChildSpec& spec) {
  SigpipeGuard sigpipe;
  Pipe in, out, err_pipe;
  // Closes whatever was opened and returns the errno, or the spawn result code, as the error.
  auto fail = [&](int e) {
    in.close_both();
    out.close_both();
    err_pipe.close_both();
    return err(e);
  };
  const bool feed = spec.input.has_value();
  const bool capture = !spec.inherit_io;
  if (feed && !in.open()) return fail(errno);
  if (capture && (!out.open() || !err_pipe.open())) return fail(errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // When nothing is fed but output is captured, the child reads /dev/null and sees end of file at
  // once; with inherit_io it shares our standard input.
  if (feed)
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  else if (capture)
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write, 2);
  }

  // The child starts with a clean signal state whatever this thread had blocked or ignored.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // SIGPIPE goes back to its default action in the child, in case it is ignored here.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, spec.program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc);

  // Our copies of the child's ends must close. Otherwise reads never see end of file after the
  // child exits, and writes never get EPIPE.
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err_pipe.write);

  ChildExit result;
  std::size_t written = 0;
  if (feed) {
    ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);
    // Empty input is closed at once, so the child sees end of file without a poll round.
    if (spec.input->empty()) close_fd(in.write);
  }
  char buf[65536];
  while (in.write >= 0 || out.read >= 0 || err_pipe.read >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in.write >= 0) fds[n++] = {in.write, POLLOUT, 0};
    if (out.read >= 0) fds[n++] = {out.read, POLLIN, 0};
    if (err_pipe.read >= 0) fds[n++] = {err_pipe.read, POLLIN, 0};
    // Any poll failure other than EINTR ends the pumping; the child is still reaped below.
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int fd = fds[i].fd;
      if (fd == in.write) {
        const std::string& data = *spec.input;
        ssize_t w = ::write(fd, data.data() + written, data.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // EPIPE from a child that closed its input early is kept in input_errno; it does not fail
        // the run.
        if (w < 0 && errno != EINTR && errno != EAGAIN) {
          result.input_errno = errno;
          close_fd(in.write);
        } else if (written == data.size()) {
          close_fd(in.write);  // end of input: the tool reads it and goes on
        }
        continue;
      }
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero, or a hard error, closes that pipe; the loop ends once all three are closed.
      if (r <= 0) {
        if (fd == out.read) close_fd(out.read);
        else close_fd(err_pipe.read);
        continue;
      }
      (fd == out.read ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
    }
  }
  in.close_both();
  out.close_both();
  err_pipe.close_both();

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return err(errno);
  }
  // If neither case holds, the exit stays with its default fields.
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
    result.core_dumped = WCOREDUMP(status);
  }
  return result;
}

std::string exit_status_text(const ChildExit& exit) {
  if (exit.exited) return "exit status: " + std::to_string(exit.code);
  std::string text = "signal: " + std::to_string(exit.signal);
  // sigabbrev_np gives no name for an unknown number. For example, 9 gives "signal: 9 (SIGKILL)".
  if (const char* abbrev = ::sigabbrev_np(exit.signal)) text += std::string(" (SIG") + abbrev + ")";
  if (exit.core_dumped) text += " (core dumped)";
  return text;
}

}  // namespace nimbra::platform
