// What uninstalling one application would move to the Trash: the bundle and what it left in
// the user's Library, each with its kind label, allocated size and default tick. Only the
// home folder's Library is searched; the same plan serves the preview and the real run.
//
//   auto plan = plan_leftovers(home, app_folders(home), "/Applications/Foo.app", options, ids, false);
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apps/bundle_ids.h"
#include "engine/apps/installed_apps.h"
#include "engine/core/error.h"
#include "engine/core/json.h"

namespace nimbra {

struct LeftoverItem {
  std::string path;
  std::string kind;  // Portuguese label; the interface translates it
  std::uint64_t size_bytes = 0;
  bool default_selected = true;
  // Part of it could not be looked at or listed: `size_bytes` counts only what was. Such an
  // item never comes ticked: what it holds is not known.
  bool size_unread = false;
  // What the plan checked, for the real run's move (not part of the answer): the folder it
  // was found inside, the path with its folders resolved, and the entry's own identity.
  std::string checked_root;
  std::string checked_path;
  dev_t dev = 0;
  ino_t ino = 0;
};

struct UninstallOptions {
  std::vector<std::string> skip_paths;
  bool dry_run = true;
  bool keep_app = false;  // reset mode: the bundle itself stays
  bool remove_from_dock = false;
  bool remove_login_item = false;
};

struct UninstallPlan {
  InstalledApp app;
  std::vector<LeftoverItem> items;
  // Named after one of the application's helpers, so they might be another application's,
  // one of those in `apps_not_read`: left out of the plan, never moved.
  std::vector<std::string> left_out;
  std::vector<std::string> apps_not_read;  // installed bundles and folders not read (InstalledIdSets)
  std::uint64_t total_bytes = 0;
  bool dry_run = true;
  bool keep_app = false;
  bool app_running = false;
};

// The plan for the bundle at `path`, or the first failing check's error record:
// io, not_app_bundle, not_in_applications, invalid_app, protected_app, not_read (its
// Info.plist is there but could not be read, even with a budget of its own: whether it is
// a system application is not known), app_open_close_first.
CoreResult<UninstallPlan> plan_leftovers(const std::string& home, const std::vector<std::string>& folders,
                                         const std::string& path, const UninstallOptions& options,
                                         const InstalledIdSets& installed, bool running);

// True when the lower-cased stem is, or continues after a dot, the identifier of another
// installed application longer than `id`. An identifier known only from a launchd job's
// file name that continues `id` after a dot is this application's own, never another's.
bool claimed_by_other_app(std::string_view stem, std::string_view id, const InstalledIdSets& installed);

ApiError err_protected_app(std::string_view name);
ApiError err_app_open_close_first(std::string_view name);

Json to_json(const LeftoverItem& item);

}  // namespace nimbra
