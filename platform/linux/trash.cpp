/*
 * Opens the user's Trash folder "<home>/.Trash", creating it (mode 0700) when missing, and answers
 * it held open with its path, or the errno when it cannot; parent_fd is not consulted.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/file_reads.h"

namespace nimbra::platform {
namespace {

// HOME wins when set and non-empty; otherwise the password entry of the real user id; empty when
// neither tells.
std::string home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  struct passwd pw{};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

TrashFolder open_trash_folder(int /*parent_fd*/) {
  TrashFolder out;
  std::string home = home_folder();
  if (home.empty()) {
    out.error = ENOENT;
    return out;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  int home_fd = reads::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_fd < 0) {
    out.error = errno;
    return out;
  }
  // EEXIST is accepted so an existing Trash is reused; the openat then refuses a link (ELOOP) or a
  // non-folder.
  if (::mkdirat(home_fd, ".Trash", 0700) != 0 && errno != EEXIST) {
    out.error = errno;
    ::close(home_fd);
    return out;
  }
  int fd = reads::openat(home_fd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  out.error = fd < 0 ? errno : 0;
  ::close(home_fd);
  if (fd < 0) return out;
  struct stat st{};
  // A folder not owned by the effective user is refused with EPERM.
  if (reads::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    out.error = EPERM;
    ::close(fd);
    return out;
  }
  out.fd = fd;
  out.path = (home == "/" ? "" : home) + "/.Trash";
  return out;
}

}  // namespace nimbra::platform
