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
  const std::string path = join_path(*dir, std::string(kProductName) + ".plist");
  if (reads::stat(path.c_str(), &st) == 0) return true;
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

  const std::string path = join_path(*dir, std::string(kProductName) + ".plist");
  const std::string xml = launch_agent_plist(executable);
  int fd = reads::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return err(os_text(errno));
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
  const std::string path = join_path(*dir, std::string(kProductName) + ".plist");
  // No folder, or a file where the folder should be: there is no login item to remove.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return err(os_text(errno));
  return {};
}

}  // namespace nimbra
