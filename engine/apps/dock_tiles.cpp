#include "engine/apps/dock_tiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/system_roots.h"
#include "engine/apps/app_paths.h"
#include "engine/core/property_list.h"
#include "engine/core/error.h"
#include "engine/core/paths.h"
#include "engine/core/pid_list.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

constexpr std::string_view kDockDomain = "com.apple.dock";
// defaults reads or writes one preference domain; pgrep and kill answer at once.
constexpr std::chrono::seconds kPreferenceToolLimit{10};
constexpr std::chrono::seconds kSignalToolLimit{5};

std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

plist_t dict_child(plist_t node, const char* key) {
  if (!node || plist_get_node_type(node) != PLIST_DICT) return nullptr;
  return plist_dict_get_item(node, key);
}

// A failed run's text: a tool that failed without a word still failed.
std::string failure_text(const std::string& runner_error) {
  return runner_error.empty() ? std::string("falhou sem explicação") : runner_error;
}

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) return tmp;
  return "/tmp";
}

}  // namespace

DockPrefs& DockPrefs::operator=(DockPrefs&& other) noexcept {
  std::swap(dict_, other.dict_);
  return *this;
}

DockPrefs::~DockPrefs() {
  if (dict_) plist_free(dict_);
}

DockPrefs DockPrefs::copy() const { return DockPrefs(plist_copy(dict_)); }

std::string DockPrefs::to_xml() const {
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(dict_, &xml, &length);
  if (!xml) return {};
  std::string out(xml, length);
  plist_to_xml_free(xml);
  return out;
}

std::optional<DockPrefs> parse_dock_prefs(std::string_view xml) {
  PlistNode root = parse_property_list(xml, kPreferencesSizeLimit);
  if (!root || plist_get_node_type(static_cast<plist_t>(root.get())) != PLIST_DICT) return std::nullopt;
  return DockPrefs(static_cast<plist_t>(root.release()));
}

Result<DockPrefs, DockReadFailure> read_dock_prefs() {
  auto out = run_command_output(system_path(tools::defaults), {"export", std::string(kDockDomain), "-"}, kPreferenceToolLimit);
  if (!out)
    return err(DockReadFailure{"defaults export: " + failure_text(out.error()), tool_failure_reason(tools::defaults, out.error())});
  auto prefs = parse_dock_prefs(*out);
  if (!prefs) return err(DockReadFailure{"defaults export: " + std::string(kUnreadableAnswer), unreadable_answer(tools::defaults)});
  return std::move(*prefs);
}

std::optional<std::string> file_url_path(std::string_view url) {
  constexpr std::string_view scheme = "file://";
  if (!url.starts_with(scheme)) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  std::string out;
  out.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An escape needs two more characters; a "%" among the last two is copied as it is.
    if (rest[i] == '%' && i + 2 < rest.size()) {
      int hi = hex_value(rest[i + 1]);
      int lo = hex_value(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(rest[i]);
    }
  }
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

bool dock_tile_points_at(plist_t tile, std::string_view app_path) {
  plist_t url = dict_child(dict_child(dict_child(tile, "tile-data"), "file-data"), "_CFURLString");
  if (!url || plist_get_node_type(url) != PLIST_STRING) return false;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(url, &length);
  if (!text) return false;
  // libplist's length can run past a text its XML reader shortened (entities): stop at the NUL.
  auto path = file_url_path(std::string_view(text, ::strnlen(text, length)));
  return path && without_trailing_slashes(*path) == without_trailing_slashes(app_path);
}

std::size_t remove_dock_tiles(DockPrefs& prefs, std::string_view app_path) {
  std::size_t removed = 0;
  for (const char* key : {"persistent-apps", "recent-apps"}) {
    plist_t tiles = dict_child(prefs.dict(), key);
    if (!tiles || plist_get_node_type(tiles) != PLIST_ARRAY) continue;
    for (std::uint32_t i = plist_array_get_size(tiles); i-- > 0;) {
      if (dock_tile_points_at(plist_array_get_item(tiles, i), app_path)) {
        plist_array_remove_item(tiles, i);
        ++removed;
      }
    }
  }
  return removed;
}

Result<std::string, std::string> write_dock_temp_file(std::string_view content) {
  // Exclusive and private: nobody can plant a link or a file at a name we would write through.
  std::string name = join_path(temp_folder(), "nimbra-dock-" + std::to_string(::getpid()) + "-XXXXXX.plist");
  int fd = ::mkstemps(name.data(), 6);
  if (fd < 0) return err(CoreError::os_error_text(errno));
  std::size_t written = 0;
  int error = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(name.c_str());
    return err(CoreError::os_error_text(error));
  }
  return name;
}

DockRemoval remove_app_from_dock(const std::string& app_path) {
  DockRemoval out;
  auto prefs = read_dock_prefs();
  if (!prefs) {
    out.error = "Dock: " + prefs.error().text;
    out.reason = prefs.error().reason;
    return out;
  }
  if (remove_dock_tiles(*prefs, app_path) == 0) return out;
  auto file = write_dock_temp_file(prefs->to_xml());
  if (!file) {
    out.error = "Dock: " + file.error();
    out.reason = failure_reason_of_text(file.error());
    return out;
  }
  auto imported = run_command_output(system_path(tools::defaults), {"import", std::string(kDockDomain), *file}, kPreferenceToolLimit);
  ::unlink(file->c_str());
  if (!imported) {
    out.error = "Dock: " + imported.error();
    out.reason = tool_failure_reason(tools::defaults, imported.error());
    return out;
  }
  // The preferences are imported: the tiles are gone from them whatever follows.
  out.removed = true;
  // The Dock restarts by itself and reads the imported preferences. pgrep's status 1 alone
  // says no Dock runs (it reads them when it starts); any other answer that is not a list
  // of process ids leaves the running Dock showing the tiles until it next starts.
  auto found = run_to_exit(CommandSpec{system_path(tools::pgrep), {"-x", "Dock"}, {}, {}}, kSignalToolLimit);
  std::optional<std::vector<std::string>> pids;
  if (!found) {
    out.restart_failed = tool_failure_reason(tools::pgrep, found.error());
  } else if (found->success()) {
    pids = parse_pid_lines(lossy_utf8(found->out));
    if (!pids) out.restart_failed = answer_not_read(tools::pgrep);
  } else if (!(found->exited && found->code == 1 && trim(found->out).empty())) {
    std::string failure(trim(lossy_utf8(found->err)));
    if (failure.empty()) failure = exit_status_text(*found);
    out.restart_failed = tool_failure_reason(tools::pgrep, failure);
  }
  for (const auto& pid : pids.value_or(std::vector<std::string>{}))
    (void)run_command_output(system_path(tools::kill), {pid}, kSignalToolLimit);
  return out;
}

}  // namespace nimbra
