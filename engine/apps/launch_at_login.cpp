#include "engine/apps/launch_at_login.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <plist/plist.h>

#include <cstdint>

#include "engine/core/app_data.h"
#include "engine/core/atomic_file.h"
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

ApiError err_login_item_link(std::string_view path) {
  return api_error_with_param(
      api_error_new("login_item_link",
                    std::string(path) + " é um link para outro arquivo: nada é escrito através dele; nada foi mudado"),
      "path", std::string(path));
}

Result<bool, std::string> launch_at_login_enabled() {
  auto dir = agents_dir();
  if (!dir) return err(dir.error());
  struct stat st;
  const std::string path = login_item_path(*dir);
  // Only our own file is a login item of ours: a link there (to a file of the user's, or to
  // nothing) is not one, whatever it leads to. Anything else that is no file is neither on
  // nor off as read, and is said.
  if (reads::lstat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return true;
    if (S_ISLNK(st.st_mode)) return false;
    return err(not_a_file(path));
  }
  // No file, no folder, or a file where the folder should be: no login item. Anything else
  // (a folder that cannot be looked into) says nothing about it.
  const int error = errno;
  if (is_no_such_file(path, error)) return false;
  return err(os_text(error));
}

CoreResult<void> enable_launch_at_login(const std::string& executable) {
  struct stat st;
  if (reads::stat(executable.c_str(), &st) != 0) return err(CoreError::io("app path doesn't exist: " + executable));
  if (executable.empty() || executable[0] != '/')
    return err(CoreError::io("app path is not absolute: " + executable));
  auto home = home_dir();
  if (!home) return err(CoreError::io(fmt_core_error(home.error())));
  const std::string dir = join_path(*home, "Library/LaunchAgents");
  // Only the last folder is made, inside a Library reached without a link: a home without
  // Library is not ours to build, and a Library that leads elsewhere is not the user's own.
  {
    const int library = open_state_folder(join_path(*home, "Library"));
    if (library < 0) return err(CoreError::io_errno(errno));
    const int made = ::mkdirat(library, "LaunchAgents", 0777) == 0 || errno == EEXIST ? 0 : errno;
    ::close(library);
    if (made != 0) return err(CoreError::io_errno(made));
  }

  const std::string path = login_item_path(dir);
  // A link at the name is the user's, and so is what it leads to: neither is written nor
  // replaced. A pipe or a folder there is no file to write.
  if (reads::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return err(CoreError::from_api(err_login_item_link(path)));
    if (!S_ISREG(st.st_mode)) return err(CoreError::io(not_a_file(path)));
  }
  // Written beside it and renamed over it, in a folder reached without a link: a link put
  // there meanwhile is replaced, never written through.
  if (auto written = write_file_atomically(path, launch_agent_plist(executable)); !written)
    return err(written.error());
  return {};
}

Result<void, std::string> disable_launch_at_login() {
  auto dir = agents_dir();
  if (!dir) return err(dir.error());
  const std::string path = login_item_path(*dir);
  // Only our file is taken away: a link there is the user's (it never read as on), and a
  // pipe or a folder is not ours to remove.
  struct stat st;
  if (reads::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return {};
    if (!S_ISREG(st.st_mode)) return err(not_a_file(path));
  }
  // No folder, or a file where the folder should be: there is no login item to remove.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) return err(os_text(errno));
  return {};
}

}  // namespace nimbra
