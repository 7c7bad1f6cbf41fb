#include "engine/apps/launch_at_login.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <plist/plist.h>

#include <cstdint>

#include "engine/core/error.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

constexpr const char* kProductName = "Nimbra Pro";

Result<std::string, std::string> agents_dir() {
  auto home = home_dir();
  if (!home) return err(fmt_core_error(home.error()));
  return join_path(*home, "Library/LaunchAgents");
}

std::string os_text(int errnum) { return CoreError::os_error_text(errnum); }

// Something at the login item's name that is no file (a pipe, a folder): not our login item,
// and not one to write through or take away. Worded as the system words a file that is none.
std::string not_a_file(const std::string& path) { return path + " is not a file: " + os_text(EINVAL); }

std::string login_item_path(const std::string& dir) { return join_path(dir, std::string(kProductName) + ".plist"); }

}  // namespace

std::string launch_agent_plist(const std::string& executable) {
  // The C interface of libplist: its C++ wrapper leaks a node on every dictionary insert.
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "Label", plist_new_string(kProductName));
  plist_t args = plist_new_array();
  plist_array_append_item(args, plist_new_string(executable.c_str()));
  plist_dict_set_item(dict, "ProgramArguments", args);
  plist_dict_set_item(dict, "RunAtLoad", plist_new_bool(1));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(dict, &xml, &length);
  std::string text(xml ? xml : "", xml ? length : 0);
  plist_to_xml_free(xml);
  plist_free(dict);
  return text;
}

Result<bool, std::string> launch_at_login_enabled() {
  auto dir = agents_dir();
  if (!dir) return err(dir.error());
  struct stat st;
  const std::string path = login_item_path(*dir);
  // Only a file is a login item the system starts; anything else there is neither on nor
  // off as read, and is said.
  if (reads::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return true;
    return err(not_a_file(path));
  }
  // No file, no folder, or a file where the folder should be: no login item. Anything else
  // (a folder that cannot be looked into, a link there that leads nowhere, to a disk not
  // connected, say) says nothing about it.
  const int error = errno;
  if (is_no_such_file(path, error)) return false;
  return err(os_text(error));
}

Result<void, std::string> enable_launch_at_login(const std::string& executable) {
  struct stat st;
  if (reads::stat(executable.c_str(), &st) != 0) return err("app path doesn't exist: " + executable);
  if (executable.empty() || executable[0] != '/') return err("app path is not absolute: " + executable);
  auto dir = agents_dir();
  if (!dir) return err(dir.error());
  // Only the last folder is made: a home without Library is not ours to build.
  if (::mkdir(dir->c_str(), 0777) != 0 && errno != EEXIST) return err(os_text(errno));

  const std::string path = login_item_path(*dir);
  const std::string xml = launch_agent_plist(executable);
  // A pipe there would hold the opening until someone reads it, and a folder is no file to
  // write: only a file, or nothing, is written.
  if (reads::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return err(not_a_file(path));
  int fd = reads::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return err(errno == ENXIO ? not_a_file(path) : os_text(errno));
  if (reads::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return err(os_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return err(not_a_file(path));
  }
  if (::ftruncate(fd, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return err(os_text(e));
  }
  std::size_t done = 0;
  while (done < xml.size()) {
    ssize_t w = ::write(fd, xml.data() + done, xml.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return err(os_text(e));
    }
    done += static_cast<std::size_t>(w);
  }
  if (::close(fd) != 0) return err(os_text(errno));
  return {};
}

Result<void, std::string> disable_launch_at_login() {
  auto dir = agents_dir();
  if (!dir) return err(dir.error());
  const std::string path = login_item_path(*dir);
  // Only our file, or a link standing for it, is taken away: a pipe or a folder there is
  // not ours to remove.
  struct stat st;
  if (reads::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return err(not_a_file(path));
  // No folder, or a file where the folder should be: there is no login item to remove.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return err(os_text(errno));
  return {};
}

}  // namespace nimbra
