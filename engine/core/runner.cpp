#include "engine/core/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/error.h"
#include "engine/core/text.h"
#include "platform/system_info.h"

extern char** environ;

namespace nimbra {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(25);
// After the program exits, how long its output may still take to close when something
// it left behind keeps the pipe open and the limit has already passed.
constexpr auto kDrainGrace = std::chrono::seconds(1);

// Set by tests: the programs whose limits are cut short, with the shorter limit.
std::mutex g_ceilings_mutex;
std::map<std::string, std::chrono::milliseconds>& limit_ceilings() {
  static std::map<std::string, std::chrono::milliseconds> ceilings;
  return ceilings;
}

std::chrono::milliseconds effective_limit(const std::string& program, std::chrono::milliseconds limit) {
  std::lock_guard lock(g_ceilings_mutex);
  auto found = limit_ceilings().find(program);
  return found != limit_ceilings().end() ? std::min(limit, found->second) : limit;
}

// What the child gets on one of its standard streams.
enum class Stream { null_device, pipe, inherit };

struct Wiring {
  Stream in = Stream::null_device;
  Stream out = Stream::pipe;
  Stream err = Stream::pipe;
};

// Close-on-exec from the start, so a program started by another thread meanwhile never
// inherits our ends (that would hold our readers open until it exits).
bool make_pipe(int fds[2]) {
#if defined(__linux__)
  return ::pipe2(fds, O_CLOEXEC) == 0;
#else
  // Without pipe2 there is a short window; POSIX_SPAWN_CLOEXEC_DEFAULT below covers our own spawns.
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
#endif
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The inherited environment with the command's own variables added or replaced.
std::vector<std::string> child_environment(const CommandSpec& command) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [k, v] : command.env) replaced = replaced || name == k;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [k, v] : command.env) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

struct Child {
  pid_t pid = -1;
  int in_fd = -1;   // write end of its standard input, when fed
  int out_fd = -1;  // read end of its standard output, when captured
  int err_fd = -1;  // read end of its standard error, when captured
};

// Points the child's descriptor `target` at the null device, a pipe end, or leaves ours.
void wire(posix_spawn_file_actions_t* actions, int target, Stream stream, int pipe_end, int null_mode) {
  if (stream == Stream::null_device)
    posix_spawn_file_actions_addopen(actions, target, "/dev/null", null_mode, 0);
  else if (stream == Stream::pipe)
    posix_spawn_file_actions_adddup2(actions, pipe_end, target);
}

// The one place a program is started. Answers the errno of a failure.
Result<Child, int> spawn(const CommandSpec& command, Wiring wiring) {
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto close_all = [&] {
    for (int* p : {in_pipe, out_pipe, err_pipe}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
  };
  if ((wiring.in == Stream::pipe && !make_pipe(in_pipe)) || (wiring.out == Stream::pipe && !make_pipe(out_pipe)) ||
      (wiring.err == Stream::pipe && !make_pipe(err_pipe))) {
    int e = errno;
    close_all();
    return err(e);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  wire(&actions, 0, wiring.in, in_pipe[0], O_RDONLY);
  wire(&actions, 1, wiring.out, out_pipe[1], O_WRONLY);
  wire(&actions, 2, wiring.err, err_pipe[1], O_WRONLY);
  if (command.working_dir_fd >= 0)
    posix_spawn_file_actions_addfchdir_np(&actions, command.working_dir_fd);
  else if (!command.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, command.working_dir.c_str());

  // The child starts with default signal handling and an empty mask, whatever ours are.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Its own process group, so that giving up on it also ends whatever it started.
  posix_spawnattr_setpgroup(&attr, 0);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
#ifdef POSIX_SPAWN_CLOEXEC_DEFAULT
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  posix_spawnattr_setflags(&attr, flags);

  std::vector<std::string> argv_texts{command.program};
  argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_texts = child_environment(command);
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (rc != 0) {
    close_all();
    return err(rc);
  }
  return Child{pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

// One pipe read to its end. Shared with the reader thread so that a run that gives up on
// it (time-out) can leave it behind safely.
struct Capture {
  std::mutex mutex;
  std::condition_variable done_cv;
  std::string bytes;
  bool done = false;
  // Bytes read from both outputs of the run together; past kOutputCap the reader stops.
  std::shared_ptr<std::atomic<std::size_t>> run_total;
  std::atomic<bool> over_cap{false};
};

void drain(int fd, Capture& capture) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file, or an error: keep what was read
    const auto count = static_cast<std::size_t>(n);
    if (capture.run_total->fetch_add(count) + count > kOutputCap) {
      capture.over_cap = true;  // the waiting thread kills the program
      break;
    }
    std::lock_guard lock(capture.mutex);
    capture.bytes.append(buf, count);
  }
  ::close(fd);
  std::lock_guard lock(capture.mutex);
  capture.done = true;
  capture.done_cv.notify_all();
}

class Reader {
 public:
  explicit Reader(std::shared_ptr<std::atomic<std::size_t>> run_total) { capture_->run_total = std::move(run_total); }
  // Drains `fd` on a thread of its own; nothing to do for -1. On failure the pipe is closed.
  bool start(int fd) {
    if (fd < 0) {
      capture_->done = true;
      return true;
    }
    try {
      thread_ = std::thread([fd, c = capture_] { drain(fd, *c); });
      return true;
    } catch (const std::system_error&) {
      ::close(fd);
      return false;
    }
  }
  // Waits for the end of the pipe, without a bound when `until` is empty.
  void wait(std::optional<Clock::time_point> until) {
    std::unique_lock lock(capture_->mutex);
    if (until)
      capture_->done_cv.wait_until(lock, *until, [&] { return capture_->done; });
    else
      capture_->done_cv.wait(lock, [&] { return capture_->done; });
  }
  // Joins a finished reader and answers its bytes; leaves an unfinished one running on
  // its own and answers what it has read so far.
  std::string take() {
    std::unique_lock lock(capture_->mutex);
    bool finished = capture_->done;
    std::string bytes = finished ? std::move(capture_->bytes) : capture_->bytes;
    lock.unlock();
    if (thread_.joinable()) finished ? thread_.join() : thread_.detach();
    return bytes;
  }
  void abandon() {
    if (thread_.joinable()) thread_.detach();
  }
  bool over_cap() const { return capture_->over_cap; }
  bool done() const {
    std::lock_guard lock(capture_->mutex);
    return capture_->done;
  }

 private:
  std::shared_ptr<Capture> capture_ = std::make_shared<Capture>();
  std::thread thread_;
};

// Keeps a closed input pipe from killing the process: SIGPIPE is held for this thread while
// the input is written, and one raised meanwhile is taken back before the mask is restored.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~SigpipeGuard() {
    sigset_t pending;
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) && !sigismember(&saved_, SIGPIPE)) {
      int taken;
      ::sigwait(&pipe_, &taken);  // pending: answers at once
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t saved_;
};

// Writes all of `data` (partial writes continued, interrupted ones retried) and closes the
// pipe, so the program reads end of input. Answers the errno of a failed write (ETIMEDOUT
// when `until` passed before the program took it all), else 0.
int feed(int& fd, const std::string& data, Clock::time_point until) {
  SigpipeGuard sigpipe;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  int failure = 0;
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) {
        failure = ETIMEDOUT;
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
      continue;
    }
    if (n < 0) {
      failure = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  close_fd(fd);
  return failure;
}

// Ends the program and everything in its process group. Its id stays ours (and so does
// the group's) until it is reaped, so this never reaches an unrelated process.
void kill_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

void kill_and_reap(pid_t pid) {
  kill_group(pid);
  reap(pid);
}

struct Waited {
  enum class How { exited, timed_out, over_cap, failed } how = How::exited;
  int errnum = 0;  // failed
};

// The one wait: polling every 25 ms (the first poll at once) until the program has ended,
// left unreaped so its id stays ours. Once `limit` has passed since `start`, or an output
// went over its cap, the program's group is killed and the program reaped. A failed wait
// leaves the program alone: its id may already name another process.
Waited wait_for(pid_t pid, std::chrono::milliseconds limit, Clock::time_point start,
                const std::function<bool()>& over_cap) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      return {Waited::How::failed, errno};
    }
    if (info.si_pid == pid) return {Waited::How::exited, 0};
    if (over_cap()) {
      kill_and_reap(pid);
      return {Waited::How::over_cap, 0};
    }
    if (Clock::now() - start >= limit) {
      kill_and_reap(pid);
      return {Waited::How::timed_out, 0};
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

ProcessExit exit_of(int status) {
  ProcessExit exit;
  if (WIFEXITED(status)) {
    exit.exited = true;
    exit.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit.signal = WTERMSIG(status);
#ifdef WCOREDUMP
    exit.core_dumped = WCOREDUMP(status);
#endif
  }
  return exit;
}

// Why a run gave no exit.
struct Failure {
  enum class Kind { start, wait, time_out, over_cap } kind;
  std::string text;  // the system error text (start, wait)
};

// The one run every entry point goes through: start, drain the captured outputs, feed the
// input, wait, and collect, all within `limit`.
Result<ProcessExit, Failure> run(const CommandSpec& command, Wiring wiring, const std::optional<std::string>& input,
                                 std::chrono::milliseconds limit) {
  // A relative program would resolve against the current folder: never run that.
  if (command.program.empty() || command.program.front() != '/')
    return err(Failure{Failure::Kind::start, command.program + ": caminho precisa ser absoluto"});
  if (input) wiring.in = Stream::pipe;
  const auto start = Clock::now();
  auto child = spawn(command, wiring);
  if (!child) return err(Failure{Failure::Kind::start, CoreError::os_error_text(child.error())});
  const pid_t pid = child->pid;

  auto run_total = std::make_shared<std::atomic<std::size_t>>(0);
  Reader out_reader(run_total), err_reader(run_total);
  bool out_ok = out_reader.start(child->out_fd);
  bool err_ok = err_reader.start(child->err_fd);
  auto give_up_readers = [&] {
    // Whatever holds the pipes open is dead or outside the group: wait a moment for the
    // readers to see the end, and leave them behind if they do not.
    out_reader.wait(Clock::now() + kDrainGrace);
    err_reader.wait(Clock::now() + kDrainGrace);
    out_reader.abandon();
    err_reader.abandon();
  };
  if (!out_ok || !err_ok) {
    close_fd(child->in_fd);
    kill_and_reap(pid);
    give_up_readers();
    return err(Failure{Failure::Kind::start, CoreError::os_error_text(EAGAIN)});
  }

  int input_errno = 0;
  if (child->in_fd >= 0) input_errno = feed(child->in_fd, *input, start + std::max(limit, std::chrono::milliseconds(0)));

  Waited waited = wait_for(pid, limit, start, [&] { return out_reader.over_cap() || err_reader.over_cap(); });
  if (waited.how != Waited::How::exited) {
    if (waited.how == Waited::How::failed) {
      out_reader.abandon();
      err_reader.abandon();
      return err(Failure{Failure::Kind::wait, CoreError::os_error_text(waited.errnum)});
    }
    give_up_readers();
    return err(Failure{waited.how == Waited::How::over_cap ? Failure::Kind::over_cap : Failure::Kind::time_out, {}});
  }

  // Something the program left running may hold its output open: wait for that until the
  // limit (and at least a short grace after the exit), then end the program's group (its id
  // is still ours: not reaped yet) and answer with what was read.
  const auto give_up = std::max(start + std::max(limit, std::chrono::milliseconds(0)), Clock::now() + kDrainGrace);
  out_reader.wait(give_up);
  err_reader.wait(give_up);
  if (!out_reader.done() || !err_reader.done()) {
    ::kill(-pid, SIGKILL);
    out_reader.wait(Clock::now() + kDrainGrace);
    err_reader.wait(Clock::now() + kDrainGrace);
  }
  const int status = reap(pid);
  if (out_reader.over_cap() || err_reader.over_cap()) {
    give_up_readers();
    return err(Failure{Failure::Kind::over_cap, {}});
  }

  ProcessExit exit = exit_of(status);
  exit.out = out_reader.take();
  exit.err = err_reader.take();
  exit.input_errno = input_errno;
  return exit;
}

// The failure as every entry point words it: the start and wait errors alone or, for
// run_with_timeout, a start failure after "falha ao executar: ".
std::string failure_text(const Failure& failure, std::chrono::milliseconds limit, bool start_prefix);

std::string whole_seconds_text(std::chrono::milliseconds limit) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return std::to_string(secs < 0 ? 0 : secs);
}

std::string failure_text(const Failure& failure, std::chrono::milliseconds limit, bool start_prefix) {
  switch (failure.kind) {
    case Failure::Kind::start: return start_prefix ? "falha ao executar: " + failure.text : failure.text;
    case Failure::Kind::wait: return failure.text;
    case Failure::Kind::time_out: return "sem resposta em " + whole_seconds_text(limit) + "s";
    case Failure::Kind::over_cap: return "saída acima de " + std::to_string(kOutputCap >> 20) + " MiB";
  }
  return failure.text;
}

// Names of the signals, as "signal: 9 (SIGKILL)" shows them (the system's own table is not POSIX).
const char* signal_name(int signal) {
  static const struct {
    int number;
    const char* name;
  } kNames[] = {
      {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},     {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"},     {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
      {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"}, {SIGCHLD, "SIGCHLD"},
      {SIGCONT, "SIGCONT"}, {SIGSTOP, "SIGSTOP"},     {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"},
      {SIGTTOU, "SIGTTOU"}, {SIGURG, "SIGURG"},       {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
      {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGSYS, "SIGSYS"},
#ifdef SIGWINCH
      {SIGWINCH, "SIGWINCH"},
#endif
#if defined(SIGPOLL)
      {SIGPOLL, "SIGPOLL"},
#elif defined(SIGIO)
      {SIGIO, "SIGIO"},
#endif
#ifdef SIGSTKFLT
      {SIGSTKFLT, "SIGSTKFLT"},
#endif
#ifdef SIGPWR
      {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGEMT
      {SIGEMT, "SIGEMT"},
#endif
#ifdef SIGINFO
      {SIGINFO, "SIGINFO"},
#endif
  };
  for (const auto& n : kNames)
    if (n.number == signal) return n.name;
  return nullptr;
}

}  // namespace

Result<CommandOutput, std::string> run_with_timeout(const CommandSpec& command, std::chrono::milliseconds limit) {
  limit = effective_limit(command.program, limit);
  auto exit = run(command, Wiring{}, std::nullopt, limit);
  if (!exit) return err(failure_text(exit.error(), limit, true));
  return CommandOutput{exit->success(), lossy_utf8(exit->out), lossy_utf8(exit->err)};
}

std::optional<std::string> run_stdout(const std::string& program, const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit) {
  // Standard error is dropped, so it goes to the null device rather than an unread pipe.
  auto exit = run(CommandSpec{program, args, {}, {}}, Wiring{Stream::null_device, Stream::pipe, Stream::null_device},
                  std::nullopt, effective_limit(program, limit));
  if (!exit || !exit->success()) return std::nullopt;
  return lossy_utf8(exit->out);
}

Result<std::string, std::string> run_command_output(const std::string& program, const std::vector<std::string>& args,
                                                    std::chrono::milliseconds limit) {
  auto run = run_to_exit(CommandSpec{program, args, {}, {}}, limit);
  if (!run) return err(run.error());
  if (!run->success()) return err(std::string(trim(lossy_utf8(run->err))));
  return lossy_utf8(run->out);
}

Result<ProcessExit, std::string> run_to_exit(const CommandSpec& command, std::chrono::milliseconds limit,
                                             std::optional<std::string> input) {
  limit = effective_limit(command.program, limit);
  auto exit = run(command, Wiring{}, input, limit);
  if (!exit) return err(failure_text(exit.error(), limit, false));
  return std::move(*exit);
}

Result<ProcessExit, std::string> run_inheriting(const CommandSpec& command, std::chrono::milliseconds limit) {
  limit = effective_limit(command.program, limit);
  auto exit = run(command, Wiring{Stream::inherit, Stream::inherit, Stream::inherit}, std::nullopt, limit);
  if (!exit) return err(failure_text(exit.error(), limit, false));
  return std::move(*exit);
}

void cap_time_limit_for_tests(const std::string& program, std::optional<std::chrono::milliseconds> ceiling) {
  std::lock_guard lock(g_ceilings_mutex);
  if (ceiling)
    limit_ceilings()[program] = *ceiling;
  else
    limit_ceilings().erase(program);
}

Result<void, std::string> start_detached(const CommandSpec& command, std::chrono::milliseconds limit) {
  if (command.program.empty() || command.program.front() != '/')
    return err(command.program + ": caminho precisa ser absoluto");
  auto child = spawn(command, Wiring{Stream::null_device, Stream::inherit, Stream::inherit});
  if (!child) return err(CoreError::os_error_text(child.error()));
  limit = effective_limit(command.program, limit);
  std::thread([pid = child->pid, limit, start = Clock::now()] {
    // Past its limit the wait ends the program's group and reaps it; an ended one is reaped here.
    if (wait_for(pid, limit, start, [] { return false; }).how == Waited::How::exited) reap(pid);
  }).detach();
  return {};
}

std::string replace_process(const CommandSpec& command) {
  std::vector<std::string> argv_texts{command.program};
  argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_texts = child_environment(command);
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);

  // A blocked signal and an ignored one survive exec; the new program gets neither.
  sigset_t none, saved_mask;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, &saved_mask);
  std::vector<std::pair<int, struct sigaction>> ignored;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_IGN) continue;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    if (::sigaction(sig, &dfl, nullptr) == 0) ignored.emplace_back(sig, old);
  }
  std::fflush(nullptr);
  ::execve(command.program.c_str(), argv.data(), envp.data());
  int e = errno;
  for (auto& [sig, old] : ignored) ::sigaction(sig, &old, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  return CoreError::os_error_text(e);
}

std::string exit_status_text(const ProcessExit& exit) {
  if (exit.exited) return "exit status: " + std::to_string(exit.code);
  std::string text = "signal: " + std::to_string(exit.signal);
  if (const char* name = signal_name(exit.signal)) text += std::string(" (") + name + ")";
  if (exit.core_dumped) text += " (core dumped)";
  return text;
}

std::vector<std::string> running_processes() {
  std::vector<std::string> out;
  for (const auto& p : platform::process_table()) {
    std::string text = lossy_utf8(p.name);
    text.push_back('\0');
    text += lossy_utf8(p.exe_path);
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace nimbra
