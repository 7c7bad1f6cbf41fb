#include "engine/apps/installed_apps.h"

#include <algorithm>


#include "base/system_roots.h"
#include "engine/apps/app_icon.h"
#include "engine/apps/app_paths.h"
#include "engine/clean/app_index.h"
#include "engine/core/paths.h"
#include "engine/core/sizes.h"
#include "engine/core/text.h"

namespace nimbra {
namespace {

Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

bool is_protected_app(const std::string& path, const std::optional<std::string>& bundle_id) {
  if (path_is_inside(path, system_path("/System"))) return true;
  return bundle_id && bundle_id->starts_with("com.apple.");
}

std::optional<InstalledApp> read_installed_app(const std::string& path) {
  if (extension(path) != "app") return std::nullopt;
  InstalledApp app;
  app.name = app_display_name(path);
  // The identity every other decision reads too: one whose identifier lies only in a
  // wrapped bundle is the same application there as here.
  BundleIdentity identity = read_bundle_identity(path);
  app.bundle_unread = identity.not_read;
  app.bundle_id = std::move(identity.id);
  if (const auto& info = identity.info) {
    if (auto display = plist_string(*info, "CFBundleDisplayName"))
      app.name = *display;
    else if (auto name = plist_string(*info, "CFBundleName"))
      app.name = *name;
    app.version = plist_string(*info, "CFBundleShortVersionString");
  }
  app.icon_base64 = app_icon_base64(path);
  app.is_protected = is_protected_app(path, app.bundle_id);
  app.path = lossy_utf8(path);
  const SizeReading size = on_disk_size_read(path);
  app.size_bytes = size.bytes;
  app.size_unread = size.unread_error != 0;
  return app;
}

std::optional<InstalledApp> read_installed_app_to_decide(const std::string& path) {
  PropertyListOwnBudget own_budget;
  return read_installed_app(path);
}

CoreResult<std::vector<InstalledApp>> list_installed_apps() {
  auto home = home_dir();
  if (!home) return err(home.error());
  std::vector<InstalledApp> apps;
  std::vector<InstalledApp> unread;
  const std::vector<std::string> folders = app_folders(*home);
  for (const auto& folder : folders) {
    DirListing listing = list_dir(folder);
    // A folder that is there but cannot be listed is no folder without applications: the
    // list would leave out what the user has, so it says what could not be read. Without
    // /Applications there is no list to speak of; the home folder's own is named in it.
    if (listing.not_read()) {
      if (&folder == &folders.front()) return err(CoreError::from_api(err_not_read(lossy_utf8(folder))));
      InstalledApp marker;
      marker.name = lossy_utf8(file_name(folder));
      marker.path = lossy_utf8(folder);
      marker.bundle_unread = true;
      marker.folder_unread = true;
      unread.push_back(std::move(marker));
      continue;
    }
    for (const auto& entry : listing.entries)
      if (auto app = read_installed_app(entry.path)) apps.push_back(std::move(*app));
  }
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(apps.size());
  for (std::size_t i = 0; i < apps.size(); ++i) keys.emplace_back(unicode_lower(apps[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<InstalledApp> sorted;
  sorted.reserve(apps.size());
  for (const auto& [key, i] : keys) sorted.push_back(std::move(apps[i]));
  for (auto& marker : unread) sorted.push_back(std::move(marker));
  return sorted;
}

Json to_json(const InstalledApp& app) {
  Json out = Json::object();
  out["name"] = app.name;
  out["bundle_id"] = optional_text(app.bundle_id);
  out["version"] = optional_text(app.version);
  out["path"] = app.path;
  out["size_bytes"] = app.size_bytes;
  out["protected"] = app.is_protected;
  out["icon_base64"] = optional_text(app.icon_base64);
  // Beside the fields the interface always had, after them.
  out["bundle_unread"] = app.bundle_unread;
  out["folder_unread"] = app.folder_unread;
  out["size_unread"] = app.size_unread;
  return out;
}

Json to_json(const std::vector<InstalledApp>& apps) {
  Json out = Json::array();
  for (const auto& app : apps) out.push_back(to_json(app));
  return out;
}

}  // namespace nimbra
