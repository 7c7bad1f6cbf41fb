// The Dock's tiles of one application: reads the Dock's preferences through `defaults
// export`, finds the tiles whose file URL names the application, and takes them out by
// importing the changed preferences and restarting the Dock, which reads them again.
//
//   auto prefs = read_dock_prefs();                  // or why not, naming defaults
//   bool in_dock = prefs && remove_dock_tiles(*prefs, "/Applications/Foo.app") > 0;  // a copy's count
//   DockRemoval done = remove_app_from_dock("/Applications/Foo.app");
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <plist/plist.h>

#include "base/result.h"
#include "engine/core/failure_reason.h"

namespace nimbra {

// The Dock's preferences: a property-list dictionary, owned.
class DockPrefs {
 public:
  explicit DockPrefs(plist_t dict) : dict_(dict) {}
  DockPrefs(DockPrefs&& other) noexcept : dict_(other.dict_) { other.dict_ = nullptr; }
  DockPrefs& operator=(DockPrefs&& other) noexcept;
  DockPrefs(const DockPrefs&) = delete;
  DockPrefs& operator=(const DockPrefs&) = delete;
  ~DockPrefs();
  DockPrefs copy() const;
  plist_t dict() const { return dict_; }
  // The dictionary as an XML property list (tab-indented).
  std::string to_xml() const;

 private:
  plist_t dict_;
};

// Text of an XML property list whose top level is a dictionary; nothing otherwise.
std::optional<DockPrefs> parse_dock_prefs(std::string_view xml);

// Why the Dock's preferences could not be read: the text, which names the tool, and its kind.
struct DockReadFailure {
  std::string text;
  FailureReason reason;
};
// `defaults export com.apple.dock -` read as above. A defaults that is missing, gives no
// answer in time, fails or prints anything but such a list is a failure, never an empty Dock.
Result<DockPrefs, DockReadFailure> read_dock_prefs();

// The path that a "file://" URL text names, percent escapes decoded; nothing for another
// scheme, a bad escape or bytes that are no UTF-8. Trailing "/" are kept.
std::optional<std::string> file_url_path(std::string_view url);
// True when the tile's tile-data/file-data/_CFURLString names `app_path` (trailing "/" aside).
bool dock_tile_points_at(plist_t tile, std::string_view app_path);
// Takes the application's tiles out of "persistent-apps" and "recent-apps"; answers how many.
std::size_t remove_dock_tiles(DockPrefs& prefs, std::string_view app_path);

// Writes `content` to a new private file (mode 0600, exclusive, "nimbra-dock-" prefix) in
// the temporary folder, synced to disk; answers its path or the error text.
Result<std::string, std::string> write_dock_temp_file(std::string_view content);

struct DockRemoval {
  bool removed = false;               // the changed preferences were written and imported
  std::optional<std::string> error;   // already prefixed "Dock: "
  FailureReason reason;               // why, when there is an error
  // Why the running Dock was not restarted, when pgrep could not tell which Dock runs: the
  // preferences are imported all the same, and the Dock shows them when it next starts.
  std::optional<FailureReason> restart_failed;
};
// Rewrites the Dock's preferences without the application's tiles and restarts the Dock.
// No tile: not removed, no error. Preferences that cannot be read, written or imported are
// errors; a pgrep that cannot tell which Dock to restart leaves them imported and is told
// in `restart_failed`.
DockRemoval remove_app_from_dock(const std::string& app_path);

}  // namespace nimbra
