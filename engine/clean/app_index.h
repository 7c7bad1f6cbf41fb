// The applications installed on this machine, by bundle id, and the lookups that tie a
// Library folder to one of them (by bundle id, by name, by the known-app table) and tell
// whether it runs.
//
//   AppIndex index = installed_app_index(home);
//   auto app = find_installed_app_for_name("com.google.Chrome.Sparkle", index);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clean/known_apps.h"

namespace PList {
class Dictionary;
}

namespace nimbra {

struct AppIndexEntry {
  std::string bundle_id;  // CFBundleIdentifier as read
  std::string path;       // the .app bundle
};
// Sorted by bundle id (byte order), then path (component-wise).
using AppIndex = std::vector<AppIndexEntry>;

// A property list's bytes (XML or binary) when its top level is a dictionary.
std::unique_ptr<PList::Dictionary> parse_plist_dictionary(const std::vector<char>& bytes);
// The file at `plist_path` read as above; nothing when missing, unreadable or no dictionary.
std::unique_ptr<PList::Dictionary> read_plist_dictionary(const std::string& plist_path);
// The bundle's Contents/Info.plist (XML or binary) when it reads as a dictionary.
std::unique_ptr<PList::Dictionary> read_bundle_info_plist(const std::string& app_path);
// The value under `key` when it is text.
std::optional<std::string> plist_string(const PList::Dictionary& dict, const std::string& key);
// CFBundleIdentifier when it is a text value.
std::optional<std::string> bundle_identifier(const std::string& app_path);

// The five application folders, in the order they are searched.
std::vector<std::string> application_folders(const std::string& home);
AppIndex build_app_index(const std::vector<std::string>& folders);
AppIndex installed_app_index(const std::string& home);

// Longest bundle id (with a dot) that the name equals or continues after a dot.
std::optional<std::string> find_installed_app_for_name(std::string_view name, const AppIndex& index);

std::optional<std::string> find_app_path(std::string_view folder_name, const KnownApp* row,
                                         const AppIndex& index);

// The bundle's file stem ("Google Chrome" for ".../Google Chrome.app").
std::string app_display_name(std::string_view app_path);

std::optional<std::string> running_app_name(const KnownApp* row, const std::optional<std::string>& app_path,
                                            const std::vector<std::string>& processes);

}  // namespace nimbra
