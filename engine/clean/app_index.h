// The applications installed on this machine, by bundle id, and the lookups that tie a
// Library folder to one of them (by bundle id, by name, by the known-app table) and tell
// whether it runs.
//
//   AppIndex index = installed_app_index(home);
//   auto app = find_installed_app_for_name("com.google.Chrome.Sparkle", index);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/clean/known_apps.h"
#include "engine/core/property_list.h"

namespace nimbra {

struct AppIndexEntry {
  std::string bundle_id;  // CFBundleIdentifier as read
  std::string path;       // the .app bundle
  std::string program;    // the file name of its program (bundle_program)
};
// Sorted by bundle id (byte order), then path (component-wise).
struct AppIndex {
  std::vector<AppIndexEntry> entries;
  // Bundles whose identifier could not be read, and application folders that could not be
  // listed: any of them may be the application a folder belongs to.
  std::vector<std::string> unread;

  // The program of an indexed bundle (bundle_program), else the bundle's own name.
  std::string program_of(const std::string& bundle) const;
  std::unordered_map<std::string, std::string> programs;  // by bundle path

  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  const AppIndexEntry& operator[](std::size_t i) const { return entries[i]; }
};

// A property list's top-level dictionary, owning libplist's nodes. (The library's C++
// wrappers leak the children of arrays, so the nodes are read through its C interface.)
class PlistDictionary {
 public:
  explicit PlistDictionary(void* node) : node_(node) {}
  PlistDictionary(PlistDictionary&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  PlistDictionary& operator=(PlistDictionary&& other) noexcept;
  PlistDictionary(const PlistDictionary&) = delete;
  PlistDictionary& operator=(const PlistDictionary&) = delete;
  ~PlistDictionary();
  // The value under `key` when it is text.
  std::optional<std::string> string_value(const std::string& key) const;
  // The first element of the array under `key` when the array is not empty and it is text.
  std::optional<std::string> first_array_string(const std::string& key) const;

 private:
  void* node_;  // plist_t of type dictionary
};

// A property list's bytes (XML or binary, checked by parse_property_list under the limit of
// its kind, engine/core/property_list.h) when its top level is a dictionary.
std::optional<PlistDictionary> parse_plist_dictionary(const std::vector<char>& bytes, std::uint64_t size_limit);
// The file at `plist_path` read as above; nothing when missing, unreadable or no dictionary.
std::optional<PlistDictionary> read_plist_dictionary(const std::string& plist_path, std::uint64_t size_limit);
// The bundle's Contents/Info.plist (XML or binary) when it reads as a dictionary.
std::optional<PlistDictionary> read_bundle_info_plist(const std::string& app_path);
inline std::optional<std::string> plist_string(const PlistDictionary& dict, const std::string& key) {
  return dict.string_value(key);
}
// CFBundleIdentifier when it is a text value.
std::optional<std::string> bundle_identifier(const std::string& app_path);

// The same readings for a decision, which must tell a list that says nothing from one that
// was not read (engine/core/property_list.h: ListReading).
struct PlistReading {
  ListReading reading = ListReading::not_read;
  std::optional<PlistDictionary> dict;  // when read and its top level is a dictionary
  bool not_read() const { return reading == ListReading::not_read; }
};
PlistReading read_plist(const std::string& plist_path, std::uint64_t size_limit);
PlistReading read_bundle_info(const std::string& app_path);  // Contents/Info.plist
struct BundleIdReading {
  std::optional<std::string> id;  // CFBundleIdentifier when it is a text value
  bool not_read = false;          // the list that would hold it was not read: there may be one
};
// The one reader of a bundle's identity, for every listing and decision alike (which
// applications are installed, whether one is a system application, which one owns a folder):
// the identifier as stored in Contents/Info.plist, WrappedBundle/Info.plist, or the first
// Wrapper/*.app/Info.plist that has one. `not_read` when a list before the one that gave it
// (or, with none, any of them or the Wrapper folder) could not be read: a bundle behind a
// link that leads nowhere included.
struct BundleIdentity {
  std::optional<PlistDictionary> info;  // Contents/Info.plist when read as a dictionary
  std::optional<std::string> id;
  bool not_read = false;
};
BundleIdentity read_bundle_identity(const std::string& bundle);
// A bundle a walk came upon (walk_bundles): its path, and the folder it lies in, open while
// the walk hands it over, with its name there.
struct WalkedBundle {
  const std::string& path;
  int folder_fd;
  std::string_view name;  // NUL-terminated
};
// The same reader, its Info.plist opened relative to the folder in hand (not looked up again
// from the root for each of a thousand bundles).
BundleIdentity read_bundle_identity(const WalkedBundle& bundle);
// The file name of the program a bundle runs (in its Contents/MacOS): CFBundleExecutable
// when it names one, else the bundle's own name, as the system takes it then.
std::string bundle_program(const std::optional<PlistDictionary>& info, std::string_view bundle);
// The same, the bundle's Info.plist read for it.
std::string bundle_program(const std::string& bundle);
BundleIdReading read_bundle_identifier(const std::string& bundle);  // the same, without the dictionary

// The bundles below `root`, found the same way wherever installed applications are collected:
// its entries, plain folders entered `depth` levels. A link is followed to what it names (an
// application, or a folder of them, on another disk): reading identifiers through it is
// harmless, and a folder already entered is not entered again. A folder with a name
// `is_bundle` takes is handed to `bundle` and not entered. A folder that cannot be listed
// and a link that cannot be followed go to `unread`: they may hold any application.
void walk_bundles(const std::string& root, int depth, bool (*is_bundle)(std::string_view name),
                  const std::function<void(const WalkedBundle& bundle)>& bundle, std::vector<std::string>& unread);

// Where applications are installed, with the depth to which plain folders are entered:
// "/Applications" and the home folder's "Applications" 3, "/System/Applications" 2 (their
// Utilities folders with them).
struct ApplicationRoot {
  std::string folder;
  int depth = 0;
};
std::vector<ApplicationRoot> application_roots(const std::string& home);
// The applications ("*.app") below the roots, by walk_bundles.
AppIndex build_app_index(const std::vector<ApplicationRoot>& roots);
// The applications directly inside each folder (a linked folder followed), for what only shows them.
AppIndex build_app_index(const std::vector<std::string>& folders);
AppIndex installed_app_index(const std::string& home);

// Longest bundle id (with a dot) that the name equals or continues after a dot.
std::optional<std::string> find_installed_app_for_name(std::string_view name, const AppIndex& index);

std::optional<std::string> find_app_path(std::string_view folder_name, const KnownApp* row,
                                         const AppIndex& index);

// The bundle's file stem ("Google Chrome" for ".../Google Chrome.app").
std::string app_display_name(std::string_view app_path);

// The row's label when a process text holds one of its fragments, else the application's
// name when one runs from its Contents/MacOS (by the path as found or its canonical form),
// or a process known by its name only is named after its program (the index's, when given).
std::optional<std::string> running_app_name(const KnownApp* row, const std::optional<std::string>& app_path,
                                            const std::vector<std::string>& processes,
                                            const AppIndex* index = nullptr);

// The first of the index's unread bundles (or a bundle in one of its unread folders) that
// runs, by its path or, known by name only, by the bundle's own name: while one does, no
// folder can be said to belong to no running application.
std::optional<std::string> unread_app_running(const AppIndex& index, const std::vector<std::string>& processes);

}  // namespace nimbra
