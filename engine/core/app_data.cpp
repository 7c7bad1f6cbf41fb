#include "engine/core/app_data.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/core/paths.h"

namespace nimbra {
namespace {

// The folders of `dir` below `home` (as written), or nothing when it is not plainly below.
std::optional<std::vector<std::string>> below_home(std::string_view home, std::string_view dir) {
  while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  if (home.empty() || dir.size() <= home.size() + 1 || dir.substr(0, home.size()) != home ||
      dir[home.size()] != '/')
    return std::nullopt;
  std::vector<std::string> parts = path_components(dir.substr(home.size() + 1));
  for (const auto& part : parts)
    if (part == "." || part == "..") return std::nullopt;
  if (parts.empty()) return std::nullopt;
  return parts;
}

// The home folder as the system gives it, then each of `parts` without following a link.
int walk_below_home(const std::string& home, const std::vector<std::string>& parts, bool make_missing) {
  int fd = reads::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const auto& part : parts) {
    if (fd < 0) return -1;
    if (make_missing && ::mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    const int next = reads::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(fd);
    errno = error;
    fd = next;
  }
  return fd;
}

}  // namespace

CoreResult<std::string> app_data_dir() {
  auto home = home_dir();
  if (!home) return err(CoreError::io("Cannot find app support dir"));
  std::string dir = app_data_dir_path(*home);
  int fd = walk_below_home(*home, {"Library", "Application Support", "Nimbra Pro"}, true);
  if (fd < 0) return err(CoreError::io_errno(errno));
  ::close(fd);
  return dir;
}

std::string app_data_dir_path(const std::string& home) {
  return join_path(join_path(home, "Library/Application Support"), "Nimbra Pro");
}

int open_state_folder(const std::string& dir) {
  if (auto home = home_dir())
    if (auto parts = below_home(*home, dir)) return walk_below_home(*home, *parts, false);
  return reads::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace nimbra
