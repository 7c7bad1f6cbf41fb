#include "engine/core/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/error.h"
#include "engine/core/text.h"
#include "platform/system_info.h"

extern char** environ;

namespace nimbra {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);
// After the program exits, how long its output may still take to close when something
// it left behind keeps the pipe open and the limit has already passed.
constexpr auto kDrainGrace = std::chrono::seconds(1);

// Close-on-exec from the start, so a program started by another thread meanwhile never
// inherits our write ends (that would hold our readers open until it exits).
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

struct Spawned {
  pid_t pid = -1;
  int out_fd = -1;  // read end of the child's standard output
  int err_fd = -1;  // read end of its standard error, or -1 when it goes to the null device
};

// Starts the program with stdin from the null device and stdout (and stderr when asked)
// on new pipes. Answers the errno of the failure.
Result<Spawned, int> spawn(const CommandSpec& command, bool capture_stderr) {
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (!make_pipe(out_pipe)) return err(errno);
  if (capture_stderr && !make_pipe(err_pipe)) {
    int e = errno;
    close_fd(out_pipe[0]);
    close_fd(out_pipe[1]);
    return err(e);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (capture_stderr)
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!command.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, command.working_dir.c_str());

  // The child starts with default signal handling and an empty mask, whatever ours are.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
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
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (rc != 0) {
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    return err(rc);
  }
  return Spawned{pid, out_pipe[0], err_pipe[0]};
}

// Reads one pipe to its end. Shared with the reader thread so that a run that gives up
// on it (time-out) can leave it behind safely.
struct Capture {
  std::mutex mutex;
  std::condition_variable done_cv;
  std::string bytes;
  bool done = false;
};

void drain(int fd, Capture& capture) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file, or an error: keep what was read
    std::lock_guard lock(capture.mutex);
    capture.bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::lock_guard lock(capture.mutex);
  capture.done = true;
  capture.done_cv.notify_all();
}

struct Reader {
  std::shared_ptr<Capture> capture = std::make_shared<Capture>();
  std::thread thread;

  // Starts the thread; on failure the pipe is closed and false is answered.
  bool start(int fd) {
    try {
      thread = std::thread([fd, c = capture] { drain(fd, *c); });
      return true;
    } catch (const std::system_error&) {
      ::close(fd);
      return false;
    }
  }
  bool finished() {
    std::lock_guard lock(capture->mutex);
    return capture->done;
  }
  // Joins a finished reader; leaves an unfinished one running on its own.
  std::string take() {
    if (finished()) {
      if (thread.joinable()) thread.join();
    } else if (thread.joinable()) {
      thread.detach();
    }
    std::lock_guard lock(capture->mutex);
    return lossy_utf8(capture->bytes);
  }
  void abandon() {
    if (thread.joinable()) thread.detach();
  }
};

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string whole_seconds_text(std::chrono::milliseconds limit) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return std::to_string(secs < 0 ? 0 : secs);
}

std::string start_failure(int errnum) {
  return "falha ao executar: " + CoreError::os_error_text(errnum);
}

}  // namespace

Result<CommandOutput, std::string> run_with_timeout(const CommandSpec& command, std::chrono::milliseconds limit) {
  // A relative program would resolve against the current folder: never run that.
  if (command.program.empty() || command.program.front() != '/')
    return err("falha ao executar: " + command.program + ": caminho precisa ser absoluto");
  auto spawned = spawn(command, true);
  if (!spawned) return err(start_failure(spawned.error()));
  const pid_t pid = spawned->pid;

  Reader out_reader, err_reader;
  bool out_ok = out_reader.start(spawned->out_fd);
  bool err_ok = err_reader.start(spawned->err_fd);
  if (!out_ok || !err_ok) {
    kill_and_reap(pid);
    out_reader.abandon();
    err_reader.abandon();
    return err(start_failure(EAGAIN));
  }

  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::max(limit, std::chrono::milliseconds(0));
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      kill_and_reap(pid);
      out_reader.abandon();
      err_reader.abandon();
      return err(CoreError::os_error_text(e));
    }
    if (std::chrono::steady_clock::now() - start >= limit) {
      kill_and_reap(pid);
      out_reader.abandon();
      err_reader.abandon();
      return err("sem resposta em " + whole_seconds_text(limit) + "s");
    }
    std::this_thread::sleep_for(kPollInterval);
  }

  // Something the program left running may hold its output open; wait for that until the
  // limit (and at least a short grace after the exit), then answer with what was read.
  const auto give_up = std::max(deadline, std::chrono::steady_clock::now() + kDrainGrace);
  while (!(out_reader.finished() && err_reader.finished()) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(kPollInterval);

  CommandOutput out;
  out.success = status == 0;
  out.stdout = out_reader.take();
  out.stderr = err_reader.take();
  return out;
}

std::optional<std::string> run_stdout(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty() || program.front() != '/') return std::nullopt;
  CommandSpec command{program, args, {}, {}};
  // Standard error is dropped, so it goes to the null device rather than an unread pipe.
  auto spawned = spawn(command, false);
  if (!spawned) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(spawned->out_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(spawned->out_fd);
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(spawned->pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r != spawned->pid || status != 0) return std::nullopt;
  return lossy_utf8(bytes);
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
