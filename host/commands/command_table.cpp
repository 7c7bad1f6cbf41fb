// Every command of the dispatcher, in the product's command order. A name that is not here
// is answered "Command <name> not found", so a command appears once its engine part exists.
#include "host/commands/command.h"
#include "host/commands/commands.h"
#include "host/commands/dispatcher.h"

namespace nimbra::host {
namespace {

using K = CommandKind;

const CommandEntry kCommands[] = {
    // Trash, history and whitelist (commands_trash.cpp)
    {.name = "trash_files", .kind = K::async, .prepare = cmd::trash_files},
    {.name = "scan_trash_bin", .kind = K::async, .prepare = cmd::scan_trash_bin},
    {.name = "empty_trash_bin", .kind = K::async, .prepare = cmd::empty_trash_bin},
    {.name = "trash_history", .kind = K::async, .prepare = cmd::trash_history},
    {.name = "restore_trash_session", .kind = K::async, .prepare = cmd::restore_trash_session},
    {.name = "restore_trash_items", .kind = K::async, .prepare = cmd::restore_trash_items},
    {.name = "get_whitelist", .kind = K::async, .prepare = cmd::get_whitelist},
    {.name = "set_whitelist", .kind = K::async, .prepare = cmd::set_whitelist},

    // Window, menu bar, login, update, openers
    // The menu-bar texts carry figures that tools measure: off the main thread, in order.
    {.name = "set_tray_labels", .kind = K::in_order, .lane = Lane::menu_bar, .run = cmd::set_tray_labels},
    {.name = "set_keep_in_menu_bar", .kind = K::sync, .run = cmd::set_keep_in_menu_bar},

    {.name = "launch_at_login_status", .kind = K::sync, .run = cmd::launch_at_login_status},
    {.name = "set_launch_at_login", .kind = K::sync, .run = cmd::set_launch_at_login},

    {.name = "app_update_check", .kind = K::async_no_pool, .run = cmd::app_update_check},
    {.name = "app_update_install", .kind = K::async_no_pool, .run = cmd::app_update_install},

    {.name = "reveal_in_finder", .kind = K::async, .prepare = cmd::reveal_in_finder},
    {.name = "open_full_disk_access_settings", .kind = K::async, .prepare = cmd::open_full_disk_access_settings},

    // Cleaning (commands_clean.cpp)
    {.name = "list_targets", .kind = K::inline_call, .run = cmd::list_targets},
    {.name = "scan_caches", .kind = K::async, .prepare = cmd::scan_caches},
    {.name = "scan_caches_with_whitelist", .kind = K::async, .prepare = cmd::scan_caches_with_whitelist},

    {.name = "clean_selected", .kind = K::async, .prepare = cmd::clean_selected},
    {.name = "clean_selected_with_whitelist", .kind = K::async, .prepare = cmd::clean_selected_with_whitelist},
    {.name = "clean_delete_permanently", .kind = K::async, .prepare = cmd::clean_delete_permanently},
    {.name = "scan_privacy", .kind = K::async, .prepare = cmd::scan_privacy},
    {.name = "clean_privacy", .kind = K::async, .prepare = cmd::clean_privacy},

    // Developer tools, project build folders, git worktrees (commands_devtools.cpp)
    {.name = "scan_devtools", .kind = K::async, .prepare = cmd::scan_devtools},
    {.name = "run_devtool", .kind = K::async, .prepare = cmd::run_devtool},
    {.name = "scan_projects", .kind = K::async, .prepare = cmd::scan_projects},
    {.name = "trash_projects", .kind = K::async, .prepare = cmd::trash_projects},
    {.name = "scan_worktrees", .kind = K::async, .prepare = cmd::scan_worktrees},
    {.name = "remove_worktrees", .kind = K::async, .prepare = cmd::remove_worktrees},
    {.name = "prune_worktrees", .kind = K::async, .prepare = cmd::prune_worktrees},

    // Disk and file analysis
    {.name = "build_disk_map", .kind = K::async, .prepare = cmd::build_disk_map},
    {.name = "cancel_disk_map", .kind = K::inline_call, .run = cmd::cancel_disk_map},
    {.name = "disk_map_forget", .kind = K::inline_call, .run = cmd::disk_map_forget},

    // Large files, duplicates, similar photos, forgotten installers and backups
    // (commands_analysis.cpp, commands_photos.cpp)
    {.name = "find_large_files", .kind = K::async, .prepare = cmd::find_large_files},
    {.name = "find_duplicates", .kind = K::async, .prepare = cmd::find_duplicates},
    {.name = "find_similar_photos", .kind = K::async, .prepare = cmd::find_similar_photos},
    {.name = "photo_thumbnail", .kind = K::async, .prepare = cmd::photo_thumbnail},
    {.name = "scan_forgotten", .kind = K::async, .prepare = cmd::scan_forgotten},
    {.name = "trash_forgotten", .kind = K::async, .prepare = cmd::trash_forgotten},

    // Applications (commands_apps.cpp)
    {.name = "list_apps", .kind = K::async, .prepare = cmd::list_apps},
    {.name = "app_icon", .kind = K::async, .prepare = cmd::app_icon},
    {.name = "open_app", .kind = K::async, .prepare = cmd::open_app},
    {.name = "uninstall_app", .kind = K::async, .prepare = cmd::uninstall_app},
    {.name = "uninstall_app_with_options", .kind = K::async, .prepare = cmd::uninstall_app_with_options},
    {.name = "find_orphans", .kind = K::async, .prepare = cmd::find_orphans},
    {.name = "trash_orphans", .kind = K::async, .prepare = cmd::trash_orphans},
    {.name = "list_startup_items", .kind = K::async, .prepare = cmd::list_startup_items},
    {.name = "set_launch_agent_enabled", .kind = K::async, .prepare = cmd::set_launch_agent_enabled},
    {.name = "check_app_updates", .kind = K::async, .prepare = cmd::check_app_updates},

    // System (commands_system.cpp)
    {.name = "system_status", .kind = K::async, .prepare = cmd::system_status},
    {.name = "status_extras", .kind = K::async, .prepare = cmd::status_extras},
    // The extras' counters and load alone, which no tool holds back.
    {.name = "status_counters", .kind = K::async, .prepare = cmd::status_counters},
    {.name = "volume_space", .kind = K::async, .prepare = cmd::volume_space},
    {.name = "kill_process", .kind = K::async, .prepare = cmd::kill_process},
    {.name = "list_local_snapshots", .kind = K::async, .prepare = cmd::list_local_snapshots},
    {.name = "run_doctor", .kind = K::async, .prepare = cmd::run_doctor},
    {.name = "optimize_status", .kind = K::async, .prepare = cmd::optimize_status},
    {.name = "run_optimize", .kind = K::async, .prepare = cmd::run_optimize},

    // Assistant (commands_assistant.cpp). The key commands run the keychain tool, which may
    // wait for the user to unlock the keychain: never on the main thread, and one at a time
    // in the order they came, so a key stored is the key read next.
    {.name = "assistant_key_set", .kind = K::in_order, .lane = Lane::keychain, .run = cmd::assistant_key_set},
    {.name = "assistant_key_get", .kind = K::in_order, .lane = Lane::keychain, .run = cmd::assistant_key_get},
    {.name = "assistant_key_delete", .kind = K::in_order, .lane = Lane::keychain, .run = cmd::assistant_key_delete},
    {.name = "assistant_key_status", .kind = K::in_order, .lane = Lane::keychain, .run = cmd::assistant_key_status},
    {.name = "get_assistant_prefs", .kind = K::async, .prepare = cmd::get_assistant_prefs},
    {.name = "set_assistant_prefs", .kind = K::async, .prepare = cmd::set_assistant_prefs},

};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace nimbra::host
