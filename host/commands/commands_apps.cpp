// Installed applications: the list, icons, opening one, uninstalling one, the leftovers of
// applications already removed, the user's launch agents and the update checks of others.
#include "engine/apps/app_icon.h"
#include "engine/apps/app_opener.h"
#include "engine/apps/app_updates.h"
#include "engine/apps/installed_apps.h"
#include "engine/apps/orphans.h"
#include "engine/apps/startup_items.h"
#include "engine/apps/uninstall.h"
#include "host/commands/commands.h"

namespace nimbra::host::cmd {
namespace {

Json report_json(const UninstallReport& report) { return to_json(report); }

}  // namespace

Prepared list_apps(const Args&, CommandContext&) {
  return BlockingJob([] {
    return to_answer(list_installed_apps(), [](const std::vector<InstalledApp>& apps) { return to_json(apps); });
  });
}

Prepared app_icon(const Args& args, CommandContext&) {
  auto path = arg_opt_string(args, "path");
  if (!path) return err(path.error());
  auto hint = arg_opt_string(args, "bundleHint");
  if (!hint) return err(hint.error());
  return BlockingJob([path = std::move(*path), hint = std::move(*hint)] {
    return to_answer(nimbra::app_icon(path, hint),
                     [](const std::optional<std::string>& icon) { return icon ? Json(*icon) : Json(nullptr); });
  });
}

Prepared open_app(const Args& args, CommandContext&) {
  auto path = arg_string(args, "path");
  if (!path) return err(path.error());
  return BlockingJob([path = std::move(*path)] { return to_answer_null(nimbra::open_app(path)); });
}

Prepared uninstall_app(const Args& args, CommandContext&) {
  auto path = arg_string(args, "path");
  if (!path) return err(path.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([path = std::move(*path), dry_run = *dry_run] {
    return to_answer(uninstall_app_worker(path, dry_run), report_json);
  });
}

Prepared uninstall_app_with_options(const Args& args, CommandContext&) {
  auto path = arg_string(args, "path");
  if (!path) return err(path.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  auto skip_paths = arg_string_list(args, "skipPaths");
  if (!skip_paths) return err(skip_paths.error());
  auto keep_app = arg_bool(args, "keepApp");
  if (!keep_app) return err(keep_app.error());
  auto from_dock = arg_opt_bool(args, "removeFromDock");
  if (!from_dock) return err(from_dock.error());
  auto login_item = arg_opt_bool(args, "removeLoginItem");
  if (!login_item) return err(login_item.error());
  UninstallOptions options{std::move(*skip_paths), *dry_run, *keep_app, from_dock->value_or(false),
                           login_item->value_or(false)};
  return BlockingJob([path = std::move(*path), options = std::move(options)] {
    return to_answer(uninstall_with_options_worker(path, options), report_json);
  });
}

Prepared find_orphans(const Args& args, CommandContext&) {
  auto report_unread = arg_opt_bool(args, "reportUnread");
  if (!report_unread) return err(report_unread.error());
  return BlockingJob([report_unread = report_unread->value_or(false)] {
    std::vector<std::string> not_read;
    return to_list_answer(scan_orphan_groups(&not_read), report_unread, not_read);
  });
}

Prepared trash_orphans(const Args& args, CommandContext&) {
  auto paths = arg_string_list(args, "paths");
  if (!paths) return err(paths.error());
  auto dry_run = arg_bool(args, "dryRun");
  if (!dry_run) return err(dry_run.error());
  return BlockingJob([paths = std::move(*paths), dry_run = *dry_run] {
    return to_answer(trash_orphans_worker(paths, dry_run),
                     [](const TrashOrphansReport& report) { return to_json(report); });
  });
}

Prepared list_startup_items(const Args&, CommandContext&) {
  return BlockingJob([] {
    return to_answer(nimbra::list_startup_items(), [](const std::vector<StartupItem>& items) { return to_json(items); });
  });
}

Prepared set_launch_agent_enabled(const Args& args, CommandContext&) {
  auto path = arg_string(args, "path");
  if (!path) return err(path.error());
  auto enabled = arg_bool(args, "enabled");
  if (!enabled) return err(enabled.error());
  return BlockingJob([path = std::move(*path), enabled = *enabled] {
    return to_answer_null(set_launch_agent_disabled(path, enabled));
  });
}

Prepared check_app_updates(const Args&, CommandContext&) {
  return BlockingJob([] {
    return to_answer(nimbra::check_app_updates(), [](const AppUpdatesReport& report) { return to_json(report); });
  });
}

}  // namespace nimbra::host::cmd
