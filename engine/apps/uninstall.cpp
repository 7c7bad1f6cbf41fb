#include "engine/apps/uninstall.h"

#include <algorithm>

#include "engine/apps/app_paths.h"
#include "engine/apps/bundle_ids.h"
#include "engine/apps/dock_tiles.h"
#include "engine/apps/login_items.h"
#include "engine/clean/app_index.h"
#include "engine/core/paths.h"
#include "engine/core/process_snapshot.h"
#include "engine/core/runner.h"
#include "engine/trash/held_move.h"
#include "engine/trash/move_batch.h"
#include "engine/trash/trash.h"

namespace nimbra {
namespace {

// The move of one plan item as it was checked: walked down from the folder it was found
// inside without following links, and only when the entry there is still the one measured.
// A leftover that is a link is moved as the link; the bundle must still be a real folder.
HeldMoveOptions move_options(const LeftoverItem& item, bool is_bundle) {
  HeldMoveOptions options;
  options.allow_link = !is_bundle;
  options.check = [&item, is_bundle](const struct stat& held) -> std::optional<std::string> {
    if (held.st_dev != item.dev || held.st_ino != item.ino || (is_bundle && !S_ISDIR(held.st_mode)))
      return std::string(kChangedSinceChecked);
    return std::nullopt;
  };
  return options;
}

}  // namespace

void move_plan_to_trash(UninstallReport& report) {
  std::uint64_t moved_bytes = 0;
  const auto& items = report.plan.items;
  bool bundle_failed = false;
  auto answer = [&](const LeftoverItem& item, bool is_bundle) {
    return [&report, &moved_bytes, &bundle_failed, &item, is_bundle](MoveBatch::Moved moved) {
      if (!moved) {
        report.errors.push_back(item.path + ": " + moved.error().text);
        report.error_reasons.push_back(failure_reason_of(moved.error()));
        if (is_bundle) bundle_failed = true;
        return;
      }
      report.trashed.push_back(item.path);
      moved_bytes += item.size_bytes;
    };
  };
  // The bundle goes first and alone: when it cannot go, its leftovers stay too. The
  // leftovers then go together, their notes for undo flushed once per batch.
  MoveBatch moves(std::string{});
  std::size_t first_leftover = 0;
  if (!items.empty() && !report.plan.keep_app && items[0].path == report.plan.app.path) {
    moves.add(items[0].checked_path, move_options(items[0], true), answer(items[0], true), items[0].checked_root);
    moves.run();
    first_leftover = 1;
  }
  if (!bundle_failed) {
    for (std::size_t i = first_leftover; i < items.size(); ++i)
      moves.add(items[i].checked_path, move_options(items[i], false), answer(items[i], false), items[i].checked_root);
    moves.run();
  }
  report.plan.total_bytes = moved_bytes;
}

bool app_is_running(const std::string& path, const std::vector<std::string>& processes) {
  std::vector<std::string> needles{path + "/Contents/MacOS/"};
  if (auto canonical = canonical_path(path)) needles.push_back(*canonical + "/Contents/MacOS/");
  for (const auto& text : processes)
    for (const auto& needle : needles)
      if (text.find(needle) != std::string::npos) return true;
  // Another user's process may be known by its name only: the name of the bundle's program.
  if (std::none_of(processes.begin(), processes.end(), known_by_name_only)) return false;
  const std::string name = process_name_of_program(bundle_program(path));
  return std::any_of(processes.begin(), processes.end(),
                     [&](const std::string& text) { return known_by_name(text, name); });
}

CoreResult<UninstallReport> uninstall_with_options(const std::string& path, const UninstallOptions& options) {
  auto home = home_dir();
  if (!home) return err(home.error());
  const auto folders = app_folders(*home);
  const InstalledIdSets installed = installed_bundle_ids(*home);
  const ProcessSnapshot processes = take_process_snapshot();
  const bool running = app_is_running(path, processes.texts);
  auto plan = plan_leftovers(*home, folders, path, options, installed, running);
  if (!plan) return err(plan.error());
  // Whether it runs is not known: neither the preview nor the run may say it does not.
  if (!processes.read) return err(CoreError::from_api(err_processes_not_read()));

  UninstallReport report;
  report.plan = std::move(*plan);
  if (!options.dry_run) move_plan_to_trash(report);
  report.extras = gather_uninstall_extras(*home, report.plan.app);

  // The Dock and the login item only follow a bundle that really went to the Trash.
  const std::string& app_path = report.plan.app.path;
  const bool bundle_gone = !options.dry_run && !options.keep_app &&
                           std::find(report.trashed.begin(), report.trashed.end(), app_path) != report.trashed.end();
  if (bundle_gone && options.remove_from_dock) {
    DockRemoval dock = remove_app_from_dock(app_path);
    report.dock_removed = dock.removed;
    report.dock_restart_failed = dock.restart_failed;
    if (dock.error) {
      report.errors.push_back(*dock.error);
      report.error_reasons.push_back(dock.reason);
    }
  }
  if (bundle_gone && options.remove_login_item) {
    LoginItemRemoval login = remove_login_item(report.plan.app.name);
    report.login_item_removed = login.removed;
    if (login.error) {
      report.errors.push_back(*login.error);
      report.error_reasons.push_back(login.reason);
    }
  }
  return report;
}

CoreResult<UninstallReport> uninstall_app_default(const std::string& path, bool dry_run) {
  UninstallOptions options;
  options.dry_run = dry_run;
  return uninstall_with_options(path, options);
}

CoreResult<UninstallReport> uninstall_with_options_worker(const std::string& path, const UninstallOptions& options) {
  return run_recorded_trash_action(
      options.dry_run, "uninstall", [&] { return uninstall_with_options(path, options); },
      [](const CoreResult<UninstallReport>& r) { return r ? r->plan.total_bytes : std::uint64_t{0}; });
}

CoreResult<UninstallReport> uninstall_app_worker(const std::string& path, bool dry_run) {
  UninstallOptions options;
  options.dry_run = dry_run;
  return uninstall_with_options_worker(path, options);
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
  out["extras"] = to_json(report.extras);
  out["dock_removed"] = report.dock_removed;
  out["login_item_removed"] = report.login_item_removed;
  out["error_reasons"] = to_json(report.error_reasons);
  out["dock_restart_failed"] = report.dock_restart_failed ? to_json(*report.dock_restart_failed) : Json(nullptr);
  out["left_out"] = report.plan.left_out;
  out["apps_not_read"] = report.plan.apps_not_read;
  return out;
}

}  // namespace nimbra
