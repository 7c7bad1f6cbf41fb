#include "platform/trash.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rename.h"

namespace nimbra::platform {
namespace {

std::string home_folder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  struct passwd pw{};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string last_component(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "name", then "name 2.ext", "name 3.ext", ... as Finder names clashing items.
std::string candidate_name(const std::string& name, int attempt) {
  if (attempt == 1) return name;
  auto dot = name.rfind('.');
  std::string suffix = " " + std::to_string(attempt);
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

TrashItemResult failure(int errnum) { return {false, std::nullopt, std::strerror(errnum)}; }

}  // namespace

TrashItemResult trash_item(const std::string& path) {
  std::string home = home_folder();
  if (home.empty()) return {false, std::nullopt, "no home folder"};
  std::string name = last_component(path);
  if (name.empty() || name == "/" || name == "." || name == "..") return failure(EINVAL);

  std::string trash = home + (home.back() == '/' ? "" : "/") + ".Trash";
  if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return failure(errno);

  constexpr int kMaxAttempts = 10000;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string target = trash + "/" + candidate_name(name, attempt);
    int rc = rename_no_replace(path, target);
    if (rc == 0) return {true, target, {}};
    if (rc != EEXIST) return failure(rc);  // EXDEV: another volume; never copied
  }
  return failure(EEXIST);
}

}  // namespace nimbra::platform
