#include "engine/core/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/error.h"
#include "engine/core/failure_reason.h"
#include "engine/core/script_head.h"
#include "engine/core/text.h"
#include "platform/child_process.h"
#include "platform/system_info.h"

extern char** environ;

namespace nimbra {
namespace {

using Clock = std::chrono::steady_clock;

// Once the program has exited, how long its outputs may still take to reach their end:
// something it left behind (in its group or escaped from it) may hold them open.
constexpr auto kDrainGrace = std::chrono::milliseconds(500);
// Where the system gives no descriptor for a child's end, its end is checked this often.
constexpr auto kExitCheckStep = std::chrono::milliseconds(10);
// A handed-over program's file is found within this at least (a hung file system).
constexpr auto kHandOverLookupLimit = std::chrono::seconds(10);
// What a handed-over program says on standard error is kept up to this.
constexpr std::size_t kHandOverSaidCap = 64 << 10;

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

// Set by tests: the programs whose file answers only after a while, as on a stalled mount.
std::map<std::string, std::chrono::milliseconds>& open_holds() {
  static std::map<std::string, std::chrono::milliseconds> holds;
  return holds;
}

std::chrono::milliseconds open_hold(const std::string& program) {
  std::lock_guard lock(g_ceilings_mutex);
  auto found = open_holds().find(program);
  return found != open_holds().end() ? found->second : std::chrono::milliseconds(0);
}

// --- holding a program's writes ---

// spawn's failure when the program could not be held to its write limit (no errno is negative).
constexpr int kNotHeld = -1;

std::atomic<WriteLimitsForTests> g_write_limits{WriteLimitsForTests::system};  // set by tests

// Opens `path` for a rule (it names the file, not its path); -1 when it cannot be opened,
// which the start then words better than the rule could.
int open_for_rule(const std::string& path) { return ::open(path.c_str(), O_PATH | O_CLOEXEC); }

// The interpreter the program open at `fd` names when it is a script.
std::optional<std::string> interpreter_of(int fd) {
  char head[kScriptHeadBytes];
  struct stat st{};
  const ssize_t got = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::pread(fd, head, sizeof head, 0) : -1;
  if (got <= 0) return std::nullopt;
  return script_interpreter(std::string_view(head, static_cast<std::size_t>(got)));
}

// The rule for the command's write limit and what it may start, made before the child
// starts: -1 when there is none the system can make. `program` is the program's file as
// looked up (-1: it could not be opened, and its start fails on its own).
int open_write_rule(const CommandSpec& command, int program) {
  const CommandSpec::WriteLimit& limit = *command.writes;
  const WriteLimitsForTests mode = g_write_limits.load();
  if (mode == WriteLimitsForTests::unavailable) {
    errno = ENOSYS;
    return -1;
  }
  platform::ChildRule rule{limit.folders.data(), limit.folders.size()};
  std::vector<int> startable;
  if (mode != WriteLimitsForTests::writes_only) {
    rule.no_network = !limit.network;
    rule.scoped = true;
  }
  if (mode != WriteLimitsForTests::writes_only && limit.limits_starts) {
    rule.limit_starts = true;
    std::vector<std::string> paths;
    if (program >= 0) {
      if (auto interpreter = interpreter_of(program)) paths.push_back(std::move(*interpreter));
    }
    paths.insert(paths.end(), limit.starts.begin(), limit.starts.end());
    for (const auto& path : paths)
      if (int fd = open_for_rule(path); fd >= 0) startable.push_back(fd);
    // The file looked up, whatever its path leads to by now (it is not closed here); one
    // that could not be opened for reading may still be a program to start.
    if (program >= 0) startable.push_back(program);
    else if (int fd = open_for_rule(command.program); fd >= 0) startable.push_back(fd);
    rule.startable = startable.data();
    rule.startable_count = startable.size();
  }
  const int fd = platform::open_child_rule(rule);
  const int e = errno;
  for (int opened : startable)
    if (opened != program) ::close(opened);
  errno = e;
  return fd;
}

// The start failure's text.
std::string start_failure_text(int error) {
  return error == kNotHeld ? std::string(kCannotHoldWrites) : CoreError::os_error_text(error);
}

// --- the groups of the programs running now, ended when we end ---

// Slots read from a signal handler and, once we are gone, by the watcher process: plain
// ints reached atomically, no lock, no allocation.
constexpr std::size_t kGroupSlots = 256;
static_assert(sizeof(pid_t) == sizeof(int));
alignas(std::atomic_ref<pid_t>::required_alignment) pid_t g_groups[kGroupSlots];
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

void kill_live_groups() {
  for (pid_t& slot : g_groups)
    if (pid_t group = std::atomic_ref(slot).load(); group > 0) ::kill(-group, SIGKILL);
}

void end_groups_and_die(int signal) {
  kill_live_groups();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// A copy made by fork runs none of our programs: the slots it inherited are not its own.
void forget_groups_in_forked_copy() {
  for (pid_t& slot : g_groups) std::atomic_ref(slot).store(0);
}

// At our exit, and on the signals that end us where nobody else handles them, every
// group still running is ended at once. However else we end (killed outright, nothing of
// ours running any more), the watcher ends them: the program dies with its starting
// thread where the system can tie them, but what it started only dies with its group.
void watch_our_end() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(kill_live_groups);
    ::pthread_atfork(nullptr, nullptr, forget_groups_in_forked_copy);
    for (int signal : kEndSignals) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
      struct sigaction ours {};
      ours.sa_handler = end_groups_and_die;
      sigemptyset(&ours.sa_mask);
      ::sigaction(signal, &ours, nullptr);
    }
  });
  // Once per process (a forked copy starts its own); nothing to do on later calls.
  platform::watch_groups_past_our_end(g_groups, kGroupSlots);
}

// Holds a slot while the group lives (until its leader is reaped); none free: not kept.
class LiveGroup {
 public:
  explicit LiveGroup(pid_t group) {
    for (pid_t& slot : g_groups) {
      pid_t empty = 0;
      if (std::atomic_ref(slot).compare_exchange_strong(empty, group)) {
        slot_ = &slot;
        return;
      }
    }
  }
  ~LiveGroup() {
    if (slot_) std::atomic_ref(*slot_).store(0);
  }
  LiveGroup(const LiveGroup&) = delete;
  LiveGroup& operator=(const LiveGroup&) = delete;

 private:
  pid_t* slot_ = nullptr;
};

// What the child gets on one of its standard streams.
enum class Stream { null_device, pipe, inherit };

struct Wiring {
  Stream in = Stream::null_device;
  Stream out = Stream::pipe;
  Stream err = Stream::pipe;
};

// Close-on-exec from the start, so a program started by another thread meanwhile never
// inherits our ends (that would hold our outputs open until it exits).
bool make_pipe(int fds[2]) {
#if defined(__linux__)
  return ::pipe2(fds, O_CLOEXEC) == 0;
#else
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

// The system's start of a program finds and opens its file with the starting thread
// stopped in the kernel, out of reach of any limit: on a file system that never answers (a
// hung network share, a stalled user-space file system, or a link into one) it would stay
// there for good. So the file is first found, opened and its first page read by a lookup
// thread, within the run's limit; only once that has answered (opened or refused) does the
// start go ahead, and it finds what was just looked up. A file system that answers that
// and stops within the moment before the start can still hold it (README).
struct ProgramLookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;  // the run went on without it: what it opens is closed at once
  int fd = -1;             // held until the start, so that what was looked up stays at hand
};

// The lookup threads live on between starts (a thread made and joined for every start would
// cost more than the start itself). A waiting one takes the next lookup; when none is
// waiting (all busy, or one is stuck on a file system that does not answer) another is
// made. Past a few, a thread that is done ends instead of waiting.
class LookupThreads {
 public:
  struct Job {
    std::string program;
    std::chrono::milliseconds hold;
    std::shared_ptr<ProgramLookup> lookup;
  };

  // False when no thread could be made to take it.
  bool submit(Job job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (waiting_ >= jobs_.size()) {
      ready_.notify_one();
      return true;
    }
    try {
      std::thread([this] { serve(); }).detach();
      return true;
    } catch (const std::system_error&) {
      // Not taken yet: no waiting thread was free for it (each waiting one is counted
      // against a job before it).
      jobs_.pop_back();
      return false;
    }
  }

  // The threads as this process sees them: after a fork, the copy has none of them.
  static LookupThreads& current() {
    static std::once_flag once;
    std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, [] { instance() = new LookupThreads; }); });
    return *instance();
  }

 private:
  static constexpr std::size_t kKeptWaiting = 4;

  // Never destroyed: threads may still wait on it while the process exits (and a forked
  // copy leaves its inherited one, whose lock may be held by a thread it does not have).
  static LookupThreads*& instance() {
    static LookupThreads* threads = new LookupThreads;
    return threads;
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++waiting_;
      ready_.wait(lock, [&] { return !jobs_.empty(); });
      --waiting_;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      look_up(job);
      job = Job{};
      lock.lock();
      if (waiting_ >= kKeptWaiting) return;
    }
  }

  static void look_up(const Job& job) {
    if (job.hold.count() > 0) std::this_thread::sleep_for(job.hold);
    // No waiting on a FIFO or a device; a refusal is left for the start to word.
    int fd = ::open(job.program.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      char head[4096];
      (void)!::pread(fd, head, sizeof head, 0);  // what the start reads first
    }
    std::lock_guard lock(job.lookup->mutex);
    if (job.lookup->abandoned) {
      if (fd >= 0) ::close(fd);
      return;
    }
    job.lookup->fd = fd;
    job.lookup->done = true;
    job.lookup->answered.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::size_t waiting_ = 0;
};

enum class Lookup { answered, timed_out, no_thread };

Lookup look_up_program(const std::string& program, Clock::time_point deadline, int& held) {
  auto lookup = std::make_shared<ProgramLookup>();
  if (!LookupThreads::current().submit({program, open_hold(program), lookup})) return Lookup::no_thread;
  std::unique_lock lock(lookup->mutex);
  if (!lookup->answered.wait_until(lock, deadline, [&] { return lookup->done; })) {
    lookup->abandoned = true;  // its thread goes on whenever the file system answers
    return Lookup::timed_out;
  }
  held = lookup->fd;
  return Lookup::answered;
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

// What the child needs to become the program, all made ready before it starts: it
// shares our memory and may only make async-signal-safe calls.
struct ChildPlan {
  char* const* argv;
  char* const* envp;
  Stream streams[3];
  int pipe_ends[3];          // for the streams that are pipes: the child's end
  int working_dir_fd;        // >= 0: start there
  const char* working_dir;   // else, when set: start there
  pid_t parent;
  int write_rule = -1;       // >= 0: taken on before the exec
  bool rule_required = false;
  bool apart = false;        // handed over: outlives the thread that started it
  int error = 0;             // set by the child when it could not become the program
  bool not_held = false;     // set by the child when a required rule could not be taken on
};

// In the child, on the stopped starting thread's memory, until the exec. Our signal
// handlers cannot run (every signal is blocked until their handling is back to default).
NIMBRA_CHILD_CODE int become_program(void* arg) {
  ChildPlan* plan = static_cast<ChildPlan*>(arg);
  platform::default_signal_handling();
  ::setpgid(0, 0);
  if (!plan->apart && !platform::end_with_parent(plan->parent)) platform::end_child(127);
  // Held before anything it runs: the program cannot shed the rule.
  if (plan->write_rule >= 0 && !platform::restrict_writes(plan->write_rule) && plan->rule_required) {
    plan->not_held = true;
    goto failed;
  }
  // The working folder first: its descriptor may be one of the numbers wired below.
  if (plan->working_dir_fd >= 0 ? ::fchdir(plan->working_dir_fd) != 0
                                : plan->working_dir && ::chdir(plan->working_dir) != 0)
    goto failed;
  {
    int from[3];
    for (int target = 0; target < 3; ++target) {
      switch (plan->streams[target]) {
        case Stream::inherit: from[target] = target; break;
        case Stream::pipe: from[target] = plan->pipe_ends[target]; break;
        case Stream::null_device:
          from[target] = ::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
          if (from[target] < 0) goto failed;
          break;
      }
      // A source among the three numbers (ours were closed) would be overwritten below.
      if (from[target] < 3 && from[target] != target && (from[target] = ::fcntl(from[target], F_DUPFD, 3)) < 0)
        goto failed;
    }
    for (int target = 0; target < 3; ++target) {
      if (from[target] == target) {
        if (plan->streams[target] != Stream::inherit && ::fcntl(target, F_SETFD, 0) != 0) goto failed;
      } else if (::dup2(from[target], target) < 0) {
        goto failed;
      }
    }
  }
  // Nothing else of ours reaches the program, marked close-on-exec or not.
  if (!platform::close_descriptors_from(3)) goto failed;
  ::execve(plan->argv[0], plan->argv, plan->envp);
failed:
  plan->error = errno != 0 ? errno : ECHILD;
  platform::end_child(127);
}

// The one place a program is started. The child runs in a process group of its own (so
// giving up on it also ends whatever it started), with default signal handling and an
// empty mask whatever ours are, with none of our descriptors but the three it is given,
// and dies with the thread that started it where the system allows. Nothing of our
// address space is copied. `program` is its file as looked up (-1: it could not be
// opened); `apart` hands it over (see `hand_over_to`). Answers the errno of a failure.
Result<Child, int> spawn(const CommandSpec& command, Wiring wiring, int program, bool apart = false) {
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
  std::vector<std::string> argv_texts{command.program};
  argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_texts = child_environment(command);
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp = c_strings(env_texts);
  int write_rule = -1;
  if (command.writes && g_write_limits.load() != WriteLimitsForTests::ignored) {
    write_rule = open_write_rule(command, program);
    if (write_rule < 0 && command.writes->required) {
      close_all();
      return err(kNotHeld);
    }
  }
  watch_our_end();

  ChildPlan plan{argv.data(),
                 envp.data(),
                 {wiring.in, wiring.out, wiring.err},
                 {in_pipe[0], out_pipe[1], err_pipe[1]},
                 command.working_dir_fd,
                 command.working_dir.empty() ? nullptr : command.working_dir.c_str(),
                 ::getpid(),
                 write_rule,
                 write_rule >= 0 && command.writes->required,
                 apart};
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = platform::start_sharing_memory(become_program, &plan);
  const int start_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  close_fd(write_rule);  // the child has taken it on, or ended, by the time the start returns
  if (pid < 0) {
    close_all();
    return err(start_errno);
  }
  if (plan.error != 0) {  // it has ended already: reaped here
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close_all();
    return err(plan.not_held ? kNotHeld : plan.error);
  }
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  return Child{pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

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

// The end of one output: its bytes so far and whether it is still open.
struct Output {
  int fd = -1;
  std::string bytes;
};

struct Waited {
  enum class How { exited, timed_out, over_cap, failed } how = How::exited;
  int errnum = 0;       // failed
  int input_errno = 0;  // feeding standard input failed
};

// The one wait: a single poll on the child's end and its pipes, on the calling thread,
// reading both outputs, writing the input, until the program has exited and its outputs
// are at their end (or a short grace after its exit has passed: then what still holds
// them is left with closed pipes). The program stays unreaped, so its id and its group
// stay ours. Once `limit` has passed since `start`, or the outputs together went over
// the cap, the group is killed and the program reaped. A failed wait leaves the program
// alone: its id may already name another process.
Waited wait_for(pid_t pid, std::chrono::milliseconds limit, Clock::time_point start, Output& out, Output& err,
                int& in_fd, const std::string* input) {
  Waited waited;
  const auto deadline = start + std::max(limit, std::chrono::milliseconds(0));
  int exit_watch = platform::open_exit_watch(pid);
  std::optional<SigpipeGuard> sigpipe;
  if (in_fd >= 0) {
    sigpipe.emplace();
    ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  }
  std::size_t written = 0, total = 0;
  std::optional<Clock::time_point> exited_at;
  char buf[65536];
  auto finish = [&](Waited::How how, int errnum = 0) {
    close_fd(exit_watch);
    close_fd(in_fd);
    close_fd(out.fd);
    close_fd(err.fd);
    waited.how = how;
    waited.errnum = errnum;
    return waited;
  };
  for (;;) {
    if (in_fd >= 0 && (exited_at || written == input->size())) {
      if (written < input->size()) waited.input_errno = EPIPE;  // it ended without taking it all
      close_fd(in_fd);
    }
    if (exited_at && out.fd < 0 && err.fd < 0) {
      // What the program left in its group (a background job, a double fork) ends with it:
      // killed while the program is still unreaped, so the group's id is still ours and
      // still noted for our own end until nothing of it can run any more.
      ::kill(-pid, SIGKILL);
      return finish(Waited::How::exited);
    }

    const auto now = Clock::now();
    if (!exited_at && now >= deadline) {
      kill_group(pid);
      reap(pid);
      return finish(Waited::How::timed_out);
    }
    if (exited_at && now >= *exited_at + kDrainGrace) {
      ::kill(-pid, SIGKILL);  // not reaped yet: the group is still ours
      return finish(Waited::How::exited);
    }
    auto until = exited_at ? *exited_at + kDrainGrace : deadline;
    if (!exited_at && exit_watch < 0) until = std::min(until, now + kExitCheckStep);

    pollfd fds[4];
    nfds_t count = 0;
    int watch_at = -1, out_at = -1, err_at = -1, in_at = -1;
    if (!exited_at && exit_watch >= 0) fds[watch_at = count++] = {exit_watch, POLLIN, 0};
    if (out.fd >= 0) fds[out_at = count++] = {out.fd, POLLIN, 0};
    if (err.fd >= 0) fds[err_at = count++] = {err.fd, POLLIN, 0};
    if (in_fd >= 0) fds[in_at = count++] = {in_fd, POLLOUT, 0};
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    int ready = ::poll(fds, count, static_cast<int>(std::clamp<long long>(wait_ms, 0, 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return finish(Waited::How::failed, errno);
    }

    for (auto [at, output] : {std::pair{out_at, &out}, std::pair{err_at, &err}}) {
      if (at < 0 || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
      ssize_t n = ::read(output->fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {  // end of file, or an error: keep what was read
        close_fd(output->fd);
        continue;
      }
      total += static_cast<std::size_t>(n);
      if (total > kOutputCap) {
        kill_group(pid);
        reap(pid);
        return finish(Waited::How::over_cap);
      }
      output->bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (in_at >= 0 && (fds[in_at].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(in_fd, input->data() + written, input->size() - written);
      if (n >= 0)
        written += static_cast<std::size_t>(n);
      else if (errno != EINTR && errno != EAGAIN) {
        waited.input_errno = errno;
        close_fd(in_fd);
      }
    }

    if (!exited_at) {
      bool ended = watch_at >= 0 && (fds[watch_at].revents & POLLIN);
      if (exit_watch < 0) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
          if (errno != EINTR) return finish(Waited::How::failed, errno);
        } else {
          ended = info.si_pid == pid;
        }
      }
      if (ended) {
        exited_at = Clock::now();
        close_fd(exit_watch);
      }
    }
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

// Looks the program up, then starts it, both by `deadline`.
Result<Child, Failure> start_by(const CommandSpec& command, Wiring wiring, Clock::time_point deadline,
                                bool apart = false) {
  // A relative program would resolve against the current folder: never run that.
  if (command.program.empty() || command.program.front() != '/')
    return err(Failure{Failure::Kind::start, command.program + ": caminho precisa ser absoluto"});
  int held = -1;
  switch (look_up_program(command.program, deadline, held)) {
    case Lookup::answered: break;
    case Lookup::timed_out: return err(Failure{Failure::Kind::time_out, {}});
    case Lookup::no_thread: return err(Failure{Failure::Kind::start, CoreError::os_error_text(EAGAIN)});
  }
  auto child = spawn(command, wiring, held, apart);
  close_fd(held);
  if (!child) return err(Failure{Failure::Kind::start, start_failure_text(child.error())});
  return std::move(*child);
}

std::atomic<ToolRunHook*> g_tool_run_hook{nullptr};

// A test's fault for this run, as the run would have ended with it (nothing: run it).
std::optional<Result<ProcessExit, Failure>> injected_fault(const CommandSpec& command) {
  ToolRunHook* hook = g_tool_run_hook.load(std::memory_order_relaxed);
  if (!hook) return std::nullopt;
  ProcessExit exit;
  exit.exited = true;
  switch (hook->on_run(command)) {
    case InjectedRun::none: return std::nullopt;
    case InjectedRun::failing_exit:
      exit.code = 1;
      exit.err = "failed\n";
      return Result<ProcessExit, Failure>(std::move(exit));
    case InjectedRun::time_out: return Result<ProcessExit, Failure>(err(Failure{Failure::Kind::time_out, {}}));
    case InjectedRun::no_output: return Result<ProcessExit, Failure>(std::move(exit));
  }
  return std::nullopt;
}

// The one run every entry point goes through: start, then wait for the program while
// reading its outputs and feeding its input, all within `limit`, on the calling thread.
Result<ProcessExit, Failure> run(const CommandSpec& command, Wiring wiring, const std::optional<std::string>& input,
                                 std::chrono::milliseconds limit) {
  if (auto fault = injected_fault(command)) return std::move(*fault);
  if (input) wiring.in = Stream::pipe;
  const auto start = Clock::now();
  auto child = start_by(command, wiring, start + std::max(limit, std::chrono::milliseconds(0)));
  if (!child) return err(std::move(child.error()));
  const pid_t pid = child->pid;
  LiveGroup live(pid);

  Output out{child->out_fd, {}}, errs{child->err_fd, {}};
  Waited waited = wait_for(pid, limit, start, out, errs, child->in_fd, input ? &*input : nullptr);
  switch (waited.how) {
    case Waited::How::exited: break;
    case Waited::How::failed: return err(Failure{Failure::Kind::wait, CoreError::os_error_text(waited.errnum)});
    case Waited::How::over_cap: return err(Failure{Failure::Kind::over_cap, {}});
    case Waited::How::timed_out: return err(Failure{Failure::Kind::time_out, {}});
  }
  ProcessExit exit = exit_of(reap(pid));
  exit.out = std::move(out.bytes);
  exit.err = std::move(errs.bytes);
  exit.input_errno = waited.input_errno;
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

void set_write_limits_for_tests(WriteLimitsForTests mode) { g_write_limits = mode; }

void set_tool_run_hook_for_tests(ToolRunHook* hook) { g_tool_run_hook.store(hook, std::memory_order_relaxed); }

void cap_time_limit_for_tests(const std::string& program, std::optional<std::chrono::milliseconds> ceiling) {
  std::lock_guard lock(g_ceilings_mutex);
  if (ceiling)
    limit_ceilings()[program] = *ceiling;
  else
    limit_ceilings().erase(program);
}

void hold_program_lookup_for_tests(const std::string& program, std::optional<std::chrono::milliseconds> hold) {
  std::lock_guard lock(g_ceilings_mutex);
  if (hold)
    open_holds()[program] = *hold;
  else
    open_holds().erase(program);
}

Result<std::optional<ProcessExit>, std::string> start_detached(const CommandSpec& command,
                                                               std::chrono::milliseconds limit,
                                                               std::chrono::milliseconds settle) {
  limit = effective_limit(command.program, limit);
  if (auto fault = injected_fault(command)) {
    if (!*fault) return err(failure_text(fault->error(), limit, false));
    return std::optional<ProcessExit>(std::move(**fault));
  }
  struct Outcome {
    std::promise<std::optional<std::string>> started;  // the start's failure, if any
    std::promise<Result<ProcessExit, std::string>> ended;
  };
  auto outcome = std::make_shared<Outcome>();
  std::future<std::optional<std::string>> started = outcome->started.get_future();
  std::future<Result<ProcessExit, std::string>> ended = outcome->ended.get_future();
  try {
    // Started from the thread that waits for it: the program is tied to the thread that
    // started it, so that thread must outlive it.
    std::thread([command, limit, outcome] {
      const auto start = Clock::now();
      auto child = start_by(command, Wiring{Stream::null_device, Stream::pipe, Stream::pipe},
                            start + std::max(limit, std::chrono::milliseconds(0)));
      if (!child) {
        outcome->started.set_value(failure_text(child.error(), limit, false));
        return;
      }
      LiveGroup live(child->pid);
      outcome->started.set_value(std::nullopt);
      Output out{child->out_fd, {}}, errs{child->err_fd, {}};
      // Past its limit the wait ends the program's group and reaps it; an ended one is reaped here.
      Waited waited = wait_for(child->pid, limit, start, out, errs, child->in_fd, nullptr);
      switch (waited.how) {
        case Waited::How::exited: {
          ProcessExit exit = exit_of(reap(child->pid));
          exit.out = std::move(out.bytes);
          exit.err = std::move(errs.bytes);
          outcome->ended.set_value(std::move(exit));
          return;
        }
        case Waited::How::failed:
          outcome->ended.set_value(
              err(failure_text(Failure{Failure::Kind::wait, CoreError::os_error_text(waited.errnum)}, limit, false)));
          return;
        case Waited::How::over_cap:
          outcome->ended.set_value(err(failure_text(Failure{Failure::Kind::over_cap, {}}, limit, false)));
          return;
        case Waited::How::timed_out:
          outcome->ended.set_value(err(failure_text(Failure{Failure::Kind::time_out, {}}, limit, false)));
          return;
      }
    }).detach();
  } catch (const std::system_error&) {
    return err(CoreError::os_error_text(EAGAIN));
  }
  if (auto failed = started.get()) return err(std::move(*failed));
  if (ended.wait_for(settle) != std::future_status::ready) return std::optional<ProcessExit>();
  auto end = ended.get();
  if (!end) return err(std::move(end.error()));
  return std::optional<ProcessExit>(std::move(*end));
}

Result<std::optional<ProcessExit>, std::string> hand_over_to(const CommandSpec& command,
                                                              std::chrono::milliseconds settle) {
  const auto start = Clock::now();
  // Only the lookup of its file is held to the limit (a hung file system): the program
  // itself is never given up on nor ended.
  const std::chrono::milliseconds lookup = effective_limit(command.program, std::max<std::chrono::milliseconds>(settle, kHandOverLookupLimit));
  auto child = start_by(command, Wiring{Stream::null_device, Stream::null_device, Stream::pipe},
                        start + lookup, /*apart=*/true);
  if (!child) return err(failure_text(child.error(), lookup, false));
  const pid_t pid = child->pid;
  int err_fd = child->err_fd;
  ::fcntl(err_fd, F_SETFL, ::fcntl(err_fd, F_GETFL) | O_NONBLOCK);
  std::string said;
  char buf[4096];
  auto read_some = [&] {
    for (;;) {
      ssize_t n = ::read(err_fd, buf, sizeof buf);
      if (n > 0) {
        const std::size_t room = kHandOverSaidCap - std::min(said.size(), kHandOverSaidCap);
        said.append(buf, std::min(static_cast<std::size_t>(n), room));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n == 0;  // its end: every writer is gone
    }
  };
  // What a program it started keeps writing there is read and dropped until its end, so
  // that it never blocks on a full pipe nor dies of a closed one; then the opener is reaped
  // if it was not yet. Nothing here ends anything.
  auto let_go = [](pid_t pid_to_reap, int fd) {
    auto follow = [pid_to_reap, fd] {
      char sink[4096];
      bool open = true, reaped = pid_to_reap <= 0;
      while (open || !reaped) {
        if (open) {
          pollfd watch{fd, POLLIN, 0};
          ::poll(&watch, 1, 100);
          ssize_t n = ::read(fd, sink, sizeof sink);
          if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) open = false;
        } else {
          reap(pid_to_reap);  // only it is left: wait for its end
          reaped = true;
        }
        if (!reaped) {
          siginfo_t info{};
          reaped = ::waitid(P_PID, static_cast<id_t>(pid_to_reap), &info, WEXITED | WNOHANG) == 0 &&
                   info.si_pid == pid_to_reap;
        }
      }
      ::close(fd);
    };
    try {
      std::thread(follow).detach();
    } catch (const std::system_error&) {
      ::close(fd);  // no thread: what it says goes nowhere from now on
      if (pid_to_reap > 0) reap(pid_to_reap);
    }
  };
  const auto until = start + settle;
  for (;;) {
    siginfo_t info{};
    int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited < 0 && errno != EINTR) {
      const int e = errno;
      let_go(-1, err_fd);
      return err(CoreError::os_error_text(e));
    }
    const bool ended = waited == 0 && info.si_pid == pid;
    bool at_end = read_some();
    if (ended) {
      // What it wrote before its end is in the pipe by now.
      at_end = read_some() || at_end;
      ProcessExit exit = exit_of(reap(pid));
      exit.err = std::move(said);
      if (at_end) ::close(err_fd);
      else let_go(-1, err_fd);
      return std::optional<ProcessExit>(std::move(exit));
    }
    if (Clock::now() >= until) {
      // Still running: the request is under way, and the program is left to it.
      let_go(pid, err_fd);
      return std::optional<ProcessExit>();
    }
    pollfd fd{err_fd, POLLIN, 0};
    ::poll(&fd, at_end ? 0 : 1, static_cast<int>(kExitCheckStep.count()));  // none to watch: a pause
  }
}

std::string replace_process(const CommandSpec& command) {
  if (command.writes && command.writes->required && g_write_limits.load() != WriteLimitsForTests::ignored)
    return std::string(kCannotHoldWrites);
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
    text += lossy_utf8(p.program_text());
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace nimbra
