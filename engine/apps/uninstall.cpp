#include "engine/apps/uninstall.h"

#include "engine/apps/app_paths.h"
#include "engine/apps/bundle_ids.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"

namespace nimbra {

bool app_is_running(const std::string& path, const std::vector<std::string>& processes) {
  std::vector<std::string> needles{path + "/Contents/MacOS/"};
  if (auto canonical = canonical_path(path)) needles.push_back(*canonical + "/Contents/MacOS/");
  for (const auto& text : processes)
    for (const auto& needle : needles)
      if (text.find(needle) != std::string::npos) return true;
  return false;
}

CoreResult<UninstallReport> uninstall_with_options(const std::string& path, const UninstallOptions& options) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const auto folders = app_folders(*home);
  const InstalledIdSets installed = installed_bundle_ids(*home);
  const bool running = app_is_running(path, running_processes());
  auto plan = plan_leftovers(*home, folders, path, options, installed, running);
  if (!plan) return err(plan.error());
  // Moving the plan to the Trash is not part of this build: refuse rather than pretend.
  if (!options.dry_run) return err(CoreError::io("uninstall run not available"));
  UninstallReport report;
  report.plan = std::move(*plan);
  return report;
}

CoreResult<UninstallReport> uninstall_app_default(const std::string& path, bool dry_run) {
  UninstallOptions options;
  options.dry_run = dry_run;
  return uninstall_with_options(path, options);
}

Json to_json(const UninstallReport& report) {
  Json out = Json::object();
  out["dry_run"] = report.plan.dry_run;
  out["keep_app"] = report.plan.keep_app;
  out["app_running"] = report.plan.app_running;
  out["app"] = to_json(report.plan.app);
  Json items = Json::array();
  for (const auto& item : report.plan.items) items.push_back(to_json(item));
  out["items"] = std::move(items);
  out["total_bytes"] = report.plan.total_bytes;
  out["trashed"] = report.trashed;
  out["errors"] = report.errors;
  Json extras = Json::object();
  extras["in_dock"] = report.extras.in_dock;
  extras["system_launch_items"] = report.extras.system_launch_items;
  Json personal = Json::array();
  for (const auto& p : report.extras.personal_data) {
    Json item = Json::object();
    item["kind"] = p.kind;
    item["path"] = p.path;
    item["size_bytes"] = p.size_bytes;
    personal.push_back(std::move(item));
  }
  extras["personal_data"] = std::move(personal);
  extras["vendor_uninstaller"] = report.extras.vendor_uninstaller ? Json(*report.extras.vendor_uninstaller) : Json(nullptr);
  extras["security_software"] = report.extras.security_software;
  out["extras"] = std::move(extras);
  out["dock_removed"] = report.dock_removed;
  out["login_item_removed"] = report.login_item_removed;
  return out;
}

}  // namespace nimbra
