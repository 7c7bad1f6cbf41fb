#include "engine/apps/startup_items.h"
#include "platform/file_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <plist/plist.h>

#include "engine/core/failure_reason.h"
#include "engine/core/folder_lister.h"
#include "engine/core/outside_file.h"
#include "engine/core/property_list.h"
#include "engine/core/paths.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr std::string_view kAgentsFolder = "Library/LaunchAgents";
constexpr std::string_view kTrue = "<true/>";
constexpr std::string_view kFalse = "<false/>";
constexpr std::string_view kEndWithEntry = "\t<key>Disabled</key>\n\t<true/>\n</dict>";

// One "Disabled" key of the top-level dictionary and the value tag after it.
struct DisabledEntry {
  std::size_t key_begin = 0;
  std::size_t value_begin = 0;
  std::size_t value_end = 0;  // after a recognised value tag, else value_begin
  bool is_true = false;
  bool is_false = false;
};

struct TopLevel {
  std::vector<DisabledEntry> disabled;
  std::optional<std::size_t> dict_end;  // the "</dict>" that closes the top-level dictionary
};

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// After "<dict" or "</dict": the tag name ends there.
bool tag_name_ends(std::string_view text, std::size_t at) {
  return at >= text.size() || text[at] == '>' || text[at] == '/' || xml_space(text[at]);
}

std::size_t skip_past(std::string_view text, std::size_t from, std::string_view marker) {
  const auto at = text.find(marker, from);
  return at == std::string_view::npos ? text.size() : at + marker.size();
}

// Reads the dictionary nesting of a property list's text, skipping comments, CDATA,
// declarations and processing instructions, so only the top level's keys are seen.
TopLevel scan_top_level(std::string_view text) {
  TopLevel top;
  std::size_t depth = 0;
  std::size_t pos = 0;
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("<!--")) {
      pos = skip_past(text, pos + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      pos = skip_past(text, pos + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      pos = skip_past(text, pos + 2, "?>");
    } else if (rest.starts_with("<!")) {
      pos = skip_past(text, pos + 2, ">");
    } else if (rest.starts_with("</dict") && tag_name_ends(text, pos + 6)) {
      if (depth == 1) top.dict_end = pos;
      if (depth > 0) --depth;
      pos = skip_past(text, pos, ">");
    } else if (rest.starts_with("<dict") && tag_name_ends(text, pos + 5)) {
      const auto gt = text.find('>', pos);
      if (gt == std::string_view::npos) break;
      if (text[gt - 1] != '/') ++depth;
      pos = gt + 1;
    } else if (depth == 1 && rest.starts_with("<key>")) {
      const auto close = text.find("</key>", pos + 5);
      if (close == std::string_view::npos) break;
      const std::size_t after = close + 6;
      if (text.substr(pos + 5, close - pos - 5) == "Disabled") {
        DisabledEntry entry;
        entry.key_begin = pos;
        std::size_t v = after;
        while (v < text.size() && xml_space(text[v])) ++v;
        entry.value_begin = entry.value_end = v;
        if (text.substr(v).starts_with(kTrue)) {
          entry.is_true = true;
          entry.value_end = v + kTrue.size();
        } else if (text.substr(v).starts_with(kFalse)) {
          entry.is_false = true;
          entry.value_end = v + kFalse.size();
        }
        top.disabled.push_back(entry);
      }
      pos = after;
    } else {
      ++pos;
    }
  }
  return top;
}

std::string agents_dir(const std::string& home) { return join_path(home, kAgentsFolder); }

CoreError io_error(std::string detail) { return CoreError::io(std::move(detail)); }

// The whole file behind `fd`; the errno when a read fails.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes `content` beside `name` in the open folder and renames it over `name`, keeping the
// file's permission bits; the temporary file never stays behind. Answers the errno.
int replace_in_folder(int folder_fd, const std::string& name, std::string_view content, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = "." + name + ".nimbra-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  Fd fd(reads::openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return errno;
  auto fail = [&](int e) {
    ::close(fd.release());
    ::unlinkat(folder_fd, temp.c_str(), 0);
    return e;
  };
  if (::fchmod(fd.get(), mode & 07777) != 0) return fail(errno);
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t w = ::write(fd.get(), content.data() + done, content.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(w);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) {
    const int e = errno;
    ::unlinkat(folder_fd, temp.c_str(), 0);
    return e;
  }
  if (::renameat(folder_fd, temp.c_str(), folder_fd, name.c_str()) != 0) {
    const int e = errno;
    ::unlinkat(folder_fd, temp.c_str(), 0);
    return e;
  }
  ::fsync(folder_fd);
  return 0;
}

// The path with every link and ".." resolved, or nothing with the errno.
std::optional<std::string> resolved(const std::string& path, int& error) {
  char* real = reads::realpath(path.c_str(), nullptr);
  if (!real) {
    error = errno;
    return std::nullopt;
  }
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace

std::optional<bool> launch_agent_enabled(std::string_view bytes) {
  // XML as written by hand or by the edit: the loose reading of the text, as the switch
  // edits it. Any other form (a binary list, XML in UTF-16) is read as a property list.
  if (!bytes.starts_with("bplist") && is_valid_utf8(bytes)) return launch_agent_text_enabled(bytes);
  PlistNode root = parse_property_list(bytes, kLaunchAgentSizeLimit);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  plist_t disabled = plist_dict_get_item(root.get(), "Disabled");
  if (!disabled || plist_get_node_type(disabled) != PLIST_BOOLEAN) return true;
  std::uint8_t value = 0;
  plist_get_bool_val(disabled, &value);
  return value == 0;
}

bool launch_agent_text_enabled(std::string_view text) {
  for (const auto& entry : scan_top_level(text).disabled)
    if (entry.is_true) return false;
  return true;
}

std::optional<std::string> switch_launch_agent_text(std::string_view text, bool enabled) {
  const TopLevel top = scan_top_level(text);
  std::string out(text);
  if (enabled) {
    for (auto it = top.disabled.rbegin(); it != top.disabled.rend(); ++it)
      if (it->is_true) out.erase(it->key_begin, it->value_end - it->key_begin);
  } else if (!launch_agent_text_enabled(text)) {
    // Already disabled: nothing to change.
  } else if (!top.disabled.empty()) {
    for (auto it = top.disabled.rbegin(); it != top.disabled.rend(); ++it)
      if (it->is_false) out.replace(it->value_begin, it->value_end - it->value_begin, kTrue);
  } else if (top.dict_end) {
    out.replace(*top.dict_end, std::string_view("</dict>").size(), kEndWithEntry);
  }
  // Whatever the layout, never write a text that would not read back in the wanted state.
  if (launch_agent_text_enabled(out) != enabled) return std::nullopt;
  return out;
}

ApiError err_launch_agent_outside(std::string_view dir) {
  return api_error_with_param(
      api_error_new("launch_agent_outside", "só é possível alterar LaunchAgents em " + std::string(dir)), "dir",
      std::string(dir));
}

CoreResult<std::vector<StartupItem>> list_startup_items() {
  std::vector<StartupItem> items;
  auto home = home_dir();
  if (!home) return items;
  const std::string dir = agents_dir(*home);
  // Only a folder that is not there means "no startup items": one that cannot be looked up
  // (a link loop, a link to a disk that is not connected, no permission) is a failure the
  // screen words, never an empty account.
  struct stat dir_st;
  if (reads::stat(dir.c_str(), &dir_st) != 0) {
    const int looked = errno;
    if (looked == ENOENT && reads::lstat(dir.c_str(), &dir_st) != 0 && errno == ENOENT) return items;
    return err(io_error("Failed to read LaunchAgents dir " + dir + ": " + CoreError::os_error_text(looked)));
  }

  FolderLister lister = FolderLister::open(dir, RootLink::Follow);
  if (!lister)
    return err(io_error("Failed to read LaunchAgents dir " + dir + ": " + CoreError::os_error_text(lister.error())));
  while (const FolderEntry* entry = lister.next()) {
    const std::string name(entry->name);
    if (!is_valid_utf8(name) || !name.ends_with(".plist") || entry->kind == EntryKind::Folder) continue;
    // Every agent there is a row: one whose state could not be read (a link that leads
    // nowhere, a file too long or unreadable, bytes that are no property list) is listed as
    // not read, never left out, so the list is never short by what it could not read. Only a
    // file gone meanwhile is no agent.
    auto text = read_outside_file_at(lister.fd(), entry->c_name(), kLaunchAgentSizeLimit);
    if (!text && text.error() == ENOENT) {
      struct stat own;
      if (reads::fstatat(lister.fd(), entry->c_name(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
    }
    StartupItem item;
    item.label = name.substr(0, name.size() - 6);
    item.id = "launch_agent_" + item.label;
    item.path = join_path(dir, name);
    std::optional<bool> enabled;
    if (text) enabled = launch_agent_enabled(*text);
    item.not_read = !enabled;
    item.enabled = enabled.value_or(false);
    items.push_back(std::move(item));
  }
  if (lister.error() != 0)
    return err(io_error("Failed to read dir entry in " + dir + ": " + CoreError::os_error_text(lister.error())));
  return items;
}

CoreResult<void> set_launch_agent_disabled(const std::string& path, bool enabled) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const std::string dir = agents_dir(*home);
  const auto outside = [&] { return CoreError::from_api(err_launch_agent_outside(dir)); };
  // What failed is said by its kind, which the screens word in their language: an agent
  // that is not there is gone; any other failure to reach or read it (a folder that may not
  // be entered, a loop of links) is a read that failed, never "not found".
  const auto failed = [&](int e) {
    if (is_no_such_file(path, e)) return CoreError::from_api(err_no_longer_exists(path));
    return CoreError::from_api(error_at_path(path, CoreError::io_errno(e)));
  };
  const auto failed_with = [&](const CoreError& e) {
    return CoreError::from_api(error_at_path(path, e));
  };
  const auto unswitchable = [&] { return CoreError::from_api(err_launch_agent_unswitchable(path)); };

  // The text must name something inside the folder, and so must the real path: ".." and
  // links are resolved before the parent is compared with the folder.
  if (!path_is_inside(path, dir) || paths_equal(path, dir)) return err(outside());
  const std::string name(file_name(without_trailing_noise(path)));
  if (name.empty() || name == "." || name == "..") return err(outside());
  int resolve_error = 0;
  auto real_dir = resolved(dir, resolve_error);
  if (!real_dir) return err(failed(resolve_error));
  auto real_parent = resolved(parent_path(without_trailing_noise(path)), resolve_error);
  if (!real_parent) return err(failed(resolve_error));
  if (!paths_equal(*real_parent, *real_dir)) return err(outside());

  static std::mutex switching;  // two switches of one file never interleave their read and write
  std::lock_guard lock(switching);

  Fd folder(reads::open(real_dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return err(failed(errno));
  struct stat own;
  if (reads::fstatat(folder.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return err(failed(errno));
  if (S_ISLNK(own.st_mode)) return err(CoreError::from_api(err_symlink_unsupported(path)));
  const auto not_plain = [&] { return failed_with(CoreError::io(std::string(kNotPlainFile))); };
  if (!S_ISREG(own.st_mode)) return err(not_plain());

  auto file = OutsideFile::open_at(folder.get(), name.c_str(), kLaunchAgentSizeLimit, FinalLink::Refuse);
  if (!file && file.error() == EINVAL) return err(not_plain());
  if (!file) return err(failed(file.error()));
  struct stat st;
  if (reads::fstat(file->fd(), &st) != 0) return err(failed(errno));
  auto text = file->read_all();
  if (!text) return err(failed(text.error()));
  // A binary property list, or a Disabled entry in a layout the edit does not know, is left
  // as it is.
  if (!is_valid_utf8(*text)) return err(unswitchable());

  auto next = switch_launch_agent_text(*text, enabled);
  if (!next) return err(unswitchable());
  if (*next == *text) return {};
  if (int e = replace_in_folder(folder.get(), name, *next, st.st_mode); e != 0)
    return err(failed_with(CoreError::io_errno(e)));
  return {};
}

ApiError err_launch_agent_unswitchable(std::string_view path) {
  return api_error_with_param(
      api_error_new("launch_agent_unswitchable",
                    std::string(path) + " está escrito de um jeito que não dá para editar; nada foi mudado"),
      "path", std::string(path));
}

Json to_json(const StartupItem& item) {
  Json out = Json::object();
  out["id"] = item.id;
  out["label"] = item.label;
  out["kind"] = item.kind;
  out["path"] = item.path;
  out["enabled"] = item.enabled;
  out["managed_by_system"] = item.managed_by_system;
  out["not_read"] = item.not_read;
  return out;
}

Json to_json(const std::vector<StartupItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

}  // namespace nimbra
