// The application bundles of the two application folders as records: display name, bundle
// identifier, version, allocated size, protected flag and a small icon. Read fresh on
// every call; the interface keeps its own copy.
//
//   auto apps = list_installed_apps();             // sorted by lower-cased name
//   auto app = read_installed_app("/Applications/Foo.app");
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct InstalledApp {
  std::string name;
  std::optional<std::string> bundle_id;  // as stored
  std::optional<std::string> version;
  std::string path;  // as found, not canonicalised
  std::uint64_t size_bytes = 0;
  bool is_protected = false;
  std::optional<std::string> icon_base64;
  // The Info.plist is there but was not read (unreadable, hostile, or past the command's
  // bound of lists): `bundle_id`, `version` and `is_protected` say nothing then. Written
  // beside `bundle_id`.
  bool bundle_unread = false;
  // Not an application: an application folder that is there but could not be listed (a
  // link to a disk not connected, a folder that cannot be entered), at the list's end. Its
  // `path` is the folder, its name the folder's, and `bundle_unread` is set: nothing of what
  // it holds was read. Written after `bundle_unread`.
  bool folder_unread = false;
  // Something in the bundle could not be looked at or listed: `size_bytes` counts only what was.
  bool size_unread = false;
};

// The record of the bundle at `path`; nothing unless its extension is exactly "app".
std::optional<InstalledApp> read_installed_app(const std::string& path);
// The same for a decision on that one application (may it be removed?): its lists are read
// with a budget of their own, so that what the command read before cannot leave them unread.
std::optional<InstalledApp> read_installed_app_to_decide(const std::string& path);

// Every "*.app" entry of the two application folders, sorted, then one `folder_unread`
// record for the home folder's Applications when it is there but cannot be listed (a
// missing one holds none); `no_home` without a home folder, `not_read` {path} when
// /Applications itself is there but cannot be listed.
CoreResult<std::vector<InstalledApp>> list_installed_apps();

// At or below /System (by components), or an identifier beginning "com.apple.".
bool is_protected_app(const std::string& path, const std::optional<std::string>& bundle_id);

Json to_json(const InstalledApp& app);
Json to_json(const std::vector<InstalledApp>& apps);

}  // namespace nimbra
