#include "engine/core/paths.h"
#include "platform/file_reads.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/system_roots.h"
#include "engine/core/text.h"
#include "platform/system_table.h"

namespace nimbra {

CoreResult<std::string> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  struct passwd pw{};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::string(found->pw_dir);
  return err(CoreError::no_home());
}

std::string join_path(std::string_view base, std::string_view rel) {
  if (!rel.empty() && rel.front() == '/') return std::string(rel);
  std::string out(base);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(rel);
  return out;
}

std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> out;
  bool absolute = !path.empty() && path.front() == '/';
  if (absolute) out.emplace_back("/");
  bool first_piece = true;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view piece = path.substr(i, j - i);
    if (!piece.empty()) {
      // A leading "." of a relative path stays as the current-folder component.
      if (piece != "." || (first_piece && !absolute)) out.emplace_back(piece);
      first_piece = false;
    }
    i = j + 1;
  }
  return out;
}

bool paths_equal(std::string_view a, std::string_view b) {
  return a == b || path_components(a) == path_components(b);
}

bool path_is_inside(std::string_view path, std::string_view base) {
  auto p = path_components(path);
  auto b = path_components(base);
  if (b.size() > p.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (p[i] != b[i]) return false;
  return true;
}

bool is_clean_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (const auto& c : path_components(path))
    if (c == "..") return false;
  return true;
}

bool is_in_trash(std::string_view home, std::string_view path) {
  if (!is_clean_absolute(path)) return false;
  std::string home_trash = join_path(home, ".Trash");
  if (path_is_inside(path, home_trash) && !paths_equal(path, home_trash)) return true;
  return volume_trash_of(path, trash_user_id(home)).has_value();
}

uid_t trash_user_id(std::string_view home) {
  struct stat st{};
  if (reads::stat(std::string(home).c_str(), &st) == 0) return st.st_uid;
  return ::geteuid();
}

std::optional<std::string> volume_trash_of(std::string_view path, uid_t user) {
  if (!is_clean_absolute(path)) return std::nullopt;
  const std::string volumes = system_path("/Volumes");
  const auto base = path_components(volumes);
  const auto parts = path_components(path);
  // <volumes>, the volume, ".Trashes", the user's id, then at least one name.
  const std::size_t n = base.size();
  if (parts.size() < n + 4 || !std::equal(base.begin(), base.end(), parts.begin())) return std::nullopt;
  if (parts[n + 1] != ".Trashes" || parts[n + 2] != std::to_string(user)) return std::nullopt;
  std::string volume;
  for (std::size_t i = 1; i <= n; ++i) volume += "/" + parts[i];
  return volume;
}

bool path_exists(const std::string& path) {
  struct stat st{};
  return reads::lstat(path.c_str(), &st) == 0;
}

bool is_no_such_file(const std::string& path, int error) {
  if (error != ENOENT && error != ENOTDIR) return false;
  // Up the path to the first entry that is there: a real folder that lacks the rest is the
  // answer; a link is only one when it can be followed.
  std::string at(without_trailing_noise(path));
  for (bool itself = true; !at.empty(); itself = false) {
    struct stat st{};
    if (reads::lstat(at.c_str(), &st) == 0) {
      // The path itself is there (a pipe or a file where a folder was looked for): what
      // failed was not its absence.
      if (itself) return false;
      // A pipe (or a socket, a device) where a folder should be is no folder that lacks
      // the rest; a plain file there is.
      if (!S_ISLNK(st.st_mode)) return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
      return reads::stat(at.c_str(), &st) == 0;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    std::string up = parent_path(at);
    if (up == at) break;
    at = std::move(up);
  }
  return true;
}

void note_unread(std::vector<std::string>* not_read, const std::string& path, int error) {
  if (not_read && error != 0 && !is_no_such_file(path, error)) not_read->push_back(lossy_utf8(path));
}

namespace {

// More links on one way than the system follows: it would answer "too many links".
constexpr int kMaxLinksOnTheWay = 40;

std::optional<std::string> link_target(const std::string& link) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = reads::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// The absolute `path` as the system walks it: each link on the way replaced by where it
// leads, a ".." taken from the folder reached so far (so after the link before it). From
// the first entry that is not there on, the rest stays as written. Nothing when an entry
// on the way cannot be read, or links lead round and round.
std::optional<std::string> walked_path(std::string_view path) {
  auto parts = path_components(path);
  if (parts.empty() || parts.front() != "/") return std::string(path);
  std::vector<std::string> rest(parts.rbegin(), parts.rend() - 1);  // next one last
  std::string at = "/";
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.back());
    rest.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      at = parent_path(at);
      continue;
    }
    std::string next = join_path(at, name);
    struct stat st{};
    if (reads::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) next = join_path(next, *it);
      return next;
    }
    if (!S_ISLNK(st.st_mode)) {
      at = std::move(next);
      continue;
    }
    if (++links > kMaxLinksOnTheWay) return std::nullopt;
    auto target = link_target(next);
    if (!target || target->empty()) return std::nullopt;
    auto leads = path_components(*target);
    if (leads.front() == "/") {
      at = "/";
      leads.erase(leads.begin());
    }
    rest.insert(rest.end(), leads.rbegin(), leads.rend());
  }
  return at;
}

}  // namespace

bool beneath_unmounted_volume(std::string_view path) {
  // Decided where the system's walk leads, which is where its "no such file" was found: a
  // link to the volumes folder, or a ".." out of a mounted volume into another, reaches a
  // volume the path does not name as written.
  auto walked = walked_path(path);
  if (!walked) return true;
  const std::string volumes = system_path("/Volumes");
  const std::string walked_volumes = walked_path(volumes).value_or(volumes);
  const auto base = path_components(walked_volumes);
  const auto parts = path_components(*walked);
  if (parts.size() <= base.size() || !std::equal(base.begin(), base.end(), parts.begin())) return false;
  const std::string& name = parts[base.size()];
  if (name == "..") return true;
  const std::string volume = join_path(walked_volumes, name);
  auto disks = platform::mounted_disks();
  if (!disks) return true;
  return std::none_of(disks->begin(), disks->end(), [&](const platform::MountedDisk& disk) {
    return paths_equal(disk.mount_point, volume) || paths_equal(disk.mount_point, join_path(volumes, name));
  });
}

std::string expand_user_path(std::string_view given, std::string_view home) {
  // Texts from the interface are valid UTF-8; anything else is made so before use.
  const std::string text = lossy_utf8(given);
  if (text == "~" || path_components(text) == std::vector<std::string>{"~"}) return std::string(home);
  if (text.starts_with("~/")) return join_path(home, std::string_view(text).substr(2));
  if (text.starts_with("/")) return std::string(text);
  return join_path(home, text);
}

std::string_view without_trailing_noise(std::string_view path) {
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() < 2 || !path.ends_with("/.")) return path;
    path.remove_suffix(1);
  }
}

std::string_view file_name(std::string_view path) {
  path = without_trailing_noise(path);
  if (path == "/") return {};
  auto pos = path.rfind('/');
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string parent_path(std::string_view path) {
  path = without_trailing_noise(path);
  auto pos = path.rfind('/');
  if (pos == std::string_view::npos) return {};
  if (pos == 0) return "/";
  return std::string(path.substr(0, pos));
}

std::string_view extension(std::string_view path) {
  std::string_view name = file_name(path);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

CoreResult<std::string> canonical_path(const std::string& path) {
  char* resolved = reads::realpath(path.c_str(), nullptr);
  if (!resolved) return err(CoreError::io_errno(errno));
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::vector<std::string> outermost_paths(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> out;
  // Sorted as text, a folder comes before what is inside it, though not always just before
  // ("/a/b c" sorts between "/a/b" and "/a/b/c").
  for (auto& path : paths)
    if (std::none_of(out.begin(), out.end(), [&](const std::string& kept) { return path_is_inside(path, kept); }))
      out.push_back(std::move(path));
  return out;
}

}  // namespace nimbra
