#include "base/testing/fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nimbra::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so after the call tmpl holds the real folder
  // name.
  std::string tmpl = (fs::temp_directory_path() / "nimbra-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Every filesystem error here lands in ec, so the destructor never throws.
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removing.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symbolic links are skipped because chmod follows them and would change folders outside the
    // tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  // Runs after the chmod pass, because removing an entry needs write and search rights on the
  // folder that holds it.
  fs::remove_all(path_, ec);
}

// home_ can use dir_.path() because dir_ is declared before home_ and so is constructed first.
TempHome::TempHome() : home_(dir_.path() + "/home") {
  fs::create_directories(home_);
  // The flag records whether HOME was set at all, so the destructor can tell "unset" from "set to
  // empty".
  if (const char* h = std::getenv("HOME")) {
    saved_ = h;
    had_saved_ = true;
  }
  ::setenv("HOME", home_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_saved_)
    ::setenv("HOME", saved_.c_str(), 1);
  else
    ::unsetenv("HOME");
}

// The process table is there and lists nothing: no application runs.
StandInTools::StandInTools() : scope_(dir_.path()) { make_dirs(dir_.path() + "/proc"); }

namespace {
// Each embedded quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
// 'it'\''s'.
std::string shell_quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// A shell builtin that prints `text` byte for byte (NULs included): a stand-in held to a
// rule on what it may start runs no program of its own, not even cat.
std::string printf_command(std::string_view text) {
  // printf reads its format for % conversions and backslash escapes, so those characters are
  // doubled. Everything that is not printable ASCII, and the single quote that would end the
  // quoted format, is written as a three-digit octal escape.
  static const char digits[] = "01234567";
  std::string format;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%') {
      format += "%%";
    } else if (c == '\\') {
      format += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f && c != '\'') {
      format += c;
    } else {
      // The digits are bits 6-7, 3-5 and 0-2 of the byte: newline 0x0a gives \012, and 0xff gives
      // \377.
      format += '\\';
      format += digits[byte >> 6];
      format += digits[(byte >> 3) & 7];
      format += digits[byte & 7];
    }
  }
  return "printf '" + format + "'";
}
}  // namespace

std::string StandInTools::wait_forever() const {
  const std::string fifo = dir_.path() + "/never-written";
  // EEXIST is accepted, so repeated calls reuse the same FIFO and return the same line.
  if (::mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) throw std::runtime_error("mkfifo failed");
  // Opening a FIFO for reading waits for a writer, and none ever comes.
  return "read _ < " + shell_quote(fifo);
}

void StandInTools::add_script(std::string_view tool, std::string_view body) {
  std::string path = dir_.path() + std::string(tool);
  make_dirs(fs::path(path).parent_path().string());
  std::string script = "#!/bin/sh\n";
  // One write per call, so the lines of stand-ins running side by side never interleave.
  // A stand-in the system keeps from writing here logs nothing and says nothing of it: its
  // output is the real tool's.
  script += "tab=$(printf '\\t'); line=; for a in \"$@\"; do line=\"$line$a$tab\"; done\n";
  script += "{ printf '%s\\n' \"$line\" >> " + shell_quote(path + ".argv") + "; } 2>/dev/null\n";
  // The body comes after the logging, so a run is recorded even when its body exits early or
  // hangs.
  script += std::string(body) + "\n";
  write_file(path, script);
  ::chmod(path.c_str(), 0755);
}

void StandInTools::add_file(std::string_view tool, std::string_view text) {
  std::string path = dir_.path() + std::string(tool);
  make_dirs(fs::path(path).parent_path().string());
  write_file(path, text);
  ::chmod(path.c_str(), 0755);
}

void StandInTools::add(std::string_view tool, std::string_view stdout_text, int exit_code,
                       std::string_view stderr_text) {
  // Output is stdout text, then stderr text, then the exit: add(t, "a%", 3) gives printf 'a%%',
  // then printf '' >&2, then exit 3.
  add_script(tool, printf_command(stdout_text) + "\n" + printf_command(stderr_text) + " >&2\nexit " +
                       std::to_string(exit_code));
}

void StandInTools::add_hanging(std::string_view tool) {
  const std::string pids = shell_quote(dir_.path() + std::string(tool) + ".pids");
  const std::string wait = wait_forever();
  // $$ is the script's own pid and $! the backgrounded subshell's, so each run appends one line
  // holding two ids.
  add_script(tool, "{ " + wait + "; } &\necho \"$$ $!\" >> " + pids + "\n" + wait);
}

// Numbers are read across lines, so the list is the id pairs in run order. A missing file yields
// an empty list.
std::vector<int> StandInTools::hanging_pids(std::string_view tool) const {
  std::vector<int> out;
  std::ifstream in(dir_.path() + std::string(tool) + ".pids");
  int pid;
  while (in >> pid) out.push_back(pid);
  return out;
}

// Polls the real /proc, not the fixture root, up to 200 times at 25 ms, about 5 s. An unreadable
// stat file counts as ended.
bool process_ended(int pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "pid (name) state ...": the name may hold anything, so the state follows the last ')'.
    auto close = line.rfind(')');
    // In "7 (a) b) Z 1", the last ')' comes just before the space, so close+2 lands on the state
    // letter Z.
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    ::usleep(25000);
  }
  return false;
}

// One line per logged run. A tool never run has no file and gives an empty list.
std::vector<std::string> StandInTools::calls(std::string_view tool) const {
  std::vector<std::string> out;
  std::ifstream in(dir_.path() + std::string(tool) + ".argv");
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string run_unprivileged(const std::function<std::string()>& fn, unsigned uid) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    // Rights are dropped only when running as root. Groups are cleared and the gid set before
    // setuid, because afterwards the process may no longer change them.
    if (::geteuid() == 0) {
      // Exit codes 90 and 91 mark failures inside the child. The parent only sees a nonzero status
      // and throws.
      if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(90);
    }
    std::string out = fn();
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(91);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Throws for a child killed by a signal as well as for any nonzero exit.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("unprivileged child failed");
  return out;
}

void write_file(const std::string& path, std::string_view content) {
  make_dirs(fs::path(path).parent_path().string());
  // Binary mode with truncation writes the content byte for byte and replaces any earlier file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void make_dirs(const std::string& path) {
  std::error_code ec;
  // Errors are swallowed, and an existing folder is not an error.
  fs::create_directories(path, ec);
}

}  // namespace nimbra::testing
