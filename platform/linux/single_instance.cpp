/*
 * Lets one copy per folder and name run. The constructor tries an exclusive flock on name.lock,
 * and the holder clears any old name.socket, listens on it and becomes first. A later start fails
 * the lock, connects to that socket, sends the request line and waits for the answer, ending as
 * handed_over or no_answer. The first copy calls take_request when its listening descriptor is
 * readable. The destructor closes both descriptors, which frees the lock but leaves the socket
 * file for the next holder to remove.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace nimbra::platform {

namespace {

constexpr char kRequest[] = "reopen\n";
constexpr char kAnswer[] = "ok\n";

std::string reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool socket_address(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // sun_path must keep room for its closing zero byte, which the memset leaves, so a path exactly
  // as long as sun_path is refused.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

// Waits up to `ms` for `fd` to be readable.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  while ((rc = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return rc > 0;
}

// Reads what arrives within `ms`, up to one line.
std::string read_line(int fd, int ms) {
  std::string text;
  char buf[32];
  // Stops at a newline, at 64 bytes, or when nothing arrives within `ms` or the peer closes. Each
  // wait restarts `ms`, so the whole read can take longer than `ms`.
  while (text.find('\n') == std::string::npos && text.size() < 64 && readable(fd, ms)) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

bool send_all(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::send(fd, text, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A later start: the running copy may be between taking the lock and listening, so
// connecting is tried again until the patience runs out.
bool hand_over(const sockaddr_un& address, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The answer gets what is left of the patience, but at least 1 ms: poll returns at once on a
      // timeout of 0 and waits without end on a negative one.
      bool answered = send_all(fd, kRequest) && read_line(fd, static_cast<int>(std::max<long>(left.count(), 1))) == kAnswer;
      ::close(fd);
      return answered;
    }
    ::close(fd);
    // This is checked only after a failed attempt, so even zero patience connects once. With 200
    // ms and the 25 ms pause, that comes to about eight attempts.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

}  // namespace

SingleInstance::SingleInstance(const std::string& folder, const std::string& name,
                               std::chrono::milliseconds patience) {
  // An existing path of any kind passes here. When that path is a file, opening the lock below
  // fails with ENOTDIR and only problem_ is set.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    problem_ = reason("cannot make " + folder, errno);
    return;
  }
  const std::string lock_path = folder + "/" + name + ".lock";
  const std::string socket_path = folder + "/" + name + ".socket";
  sockaddr_un address;
  if (!socket_address(socket_path, &address)) {
    problem_ = "the socket path is too long: " + socket_path;
    return;
  }
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    problem_ = reason("cannot open " + lock_path, errno);
    return;
  }
  int rc;
  // LOCK_NB makes a lock held elsewhere fail with EWOULDBLOCK instead of waiting. The lock lasts
  // as long as lock_fd_ stays open.
  while ((rc = ::flock(lock_fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    int error = errno;
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (error != EWOULDBLOCK) {
      problem_ = reason("cannot lock " + lock_path, error);
      return;
    }
    if (hand_over(address, patience)) {
      role_ = Role::handed_over;
    } else {
      role_ = Role::no_answer;
      problem_ = "the running copy did not answer on " + socket_path;
    }
    return;
  }
  // Holding the lock: a socket file left there belongs to a copy that has ended.
  ::unlink(socket_path.c_str());
  // SOCK_NONBLOCK lets the accept4 in take_request return at once when no start is waiting.
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    problem_ = reason("cannot listen on " + socket_path, errno);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    return;  // alone, still holding the lock: a later start waits, then says so
  }
  role_ = Role::first;
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool SingleInstance::take_request() {
  if (listen_fd_ < 0) return false;
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  // Only this user's own programs may ask.
  ucred peer{};
  socklen_t size = sizeof peer;
  // SO_PEERCRED gives the credentials the peer had when it connected. The request line must then
  // arrive within one second.
  bool asked = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid() &&
               read_line(fd, 1000) == kRequest;
  if (asked) send_all(fd, kAnswer);
  ::close(fd);
  return asked;
}

}  // namespace nimbra::platform
