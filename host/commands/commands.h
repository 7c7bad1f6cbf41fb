// The functions of the commands, one block per family file (host/commands_<family>.cpp).
// Shapes and helpers: host/command.h. The table that names them: host/command_table.cpp.
#pragma once

#include "host/commands/command.h"

namespace nimbra::host::cmd {

// commands_trash.cpp
Prepared trash_files(const Args&, CommandContext&);
// Each Prepared function only reads its arguments. It returns either the rejection text or the
// engine call, which the table's async kind then runs on the blocking pool.
Prepared scan_trash_bin(const Args&, CommandContext&);
Prepared empty_trash_bin(const Args&, CommandContext&);
Prepared trash_history(const Args&, CommandContext&);
Prepared restore_trash_session(const Args&, CommandContext&);
Prepared restore_trash_items(const Args&, CommandContext&);
Prepared get_whitelist(const Args&, CommandContext&);
Prepared set_whitelist(const Args&, CommandContext&);

// commands_window.cpp
Answer set_tray_labels(const Args&, CommandContext&);
// An Answer function runs whole and gives the JSON answer or the rejection. This one is sync, so
// it is answered on the main thread; it can reach the shared keep_in_menu_bar flag through
// CommandContext.
Answer set_keep_in_menu_bar(const Args&, CommandContext&);

// commands_login.cpp
Answer launch_at_login_status(const Args&, CommandContext&);
// Both login commands are sync in the table and are answered on the main thread.
Answer set_launch_at_login(const Args&, CommandContext&);

// commands_update.cpp
Answer app_update_check(const Args&, CommandContext&);
// The update pair is async_no_pool: each runs whole on an async worker instead of being split into
// a prepare step and a pool job.
Answer app_update_install(const Args&, CommandContext&);

// commands_openers.cpp
Prepared reveal_in_finder(const Args&, CommandContext&);
Prepared open_full_disk_access_settings(const Args&, CommandContext&);

// commands_clean.cpp
Answer list_targets(const Args&, CommandContext&);
// Only list_targets above is an inline Answer; the rest of this block are async Prepared commands.
Prepared scan_caches(const Args&, CommandContext&);
Prepared scan_caches_with_whitelist(const Args&, CommandContext&);
Prepared clean_selected(const Args&, CommandContext&);
Prepared clean_selected_with_whitelist(const Args&, CommandContext&);
Prepared clean_delete_permanently(const Args&, CommandContext&);
Prepared scan_privacy(const Args&, CommandContext&);
Prepared clean_privacy(const Args&, CommandContext&);

// commands_devtools.cpp
Prepared scan_devtools(const Args&, CommandContext&);
Prepared run_devtool(const Args&, CommandContext&);
Prepared scan_projects(const Args&, CommandContext&);
Prepared trash_projects(const Args&, CommandContext&);
Prepared scan_worktrees(const Args&, CommandContext&);
Prepared remove_worktrees(const Args&, CommandContext&);
Prepared prune_worktrees(const Args&, CommandContext&);

// commands_diskmap.cpp
Prepared build_disk_map(const Args&, CommandContext&);
// Both are inline_call Answers, answered without a worker, while build_disk_map reads its
// arguments and hands its job to the pool.
Answer cancel_disk_map(const Args&, CommandContext&);
Answer disk_map_forget(const Args&, CommandContext&);

// commands_system.cpp
Prepared system_status(const Args&, CommandContext&);
Prepared volume_space(const Args&, CommandContext&);
Prepared list_local_snapshots(const Args&, CommandContext&);
Prepared status_extras(const Args&, CommandContext&);
// The order of declarations here has no effect; command_table.cpp sets the command order.
Prepared status_counters(const Args&, CommandContext&);
Prepared kill_process(const Args&, CommandContext&);
Prepared run_doctor(const Args&, CommandContext&);
Prepared optimize_status(const Args&, CommandContext&);
Prepared run_optimize(const Args&, CommandContext&);

// commands_apps.cpp
Prepared list_apps(const Args&, CommandContext&);
Prepared app_icon(const Args&, CommandContext&);
Prepared open_app(const Args&, CommandContext&);
Prepared uninstall_app(const Args&, CommandContext&);
Prepared uninstall_app_with_options(const Args&, CommandContext&);
Prepared list_startup_items(const Args&, CommandContext&);
Prepared set_launch_agent_enabled(const Args&, CommandContext&);
Prepared check_app_updates(const Args&, CommandContext&);
Prepared find_orphans(const Args&, CommandContext&);
Prepared trash_orphans(const Args&, CommandContext&);

// commands_analysis.cpp
Prepared find_large_files(const Args&, CommandContext&);
Prepared find_duplicates(const Args&, CommandContext&);
Prepared scan_forgotten(const Args&, CommandContext&);
Prepared trash_forgotten(const Args&, CommandContext&);

// commands_photos.cpp
Prepared find_similar_photos(const Args&, CommandContext&);
Prepared photo_thumbnail(const Args&, CommandContext&);

// commands_assistant.cpp
Answer assistant_key_set(const Args&, CommandContext&);
// With assistant_key_set, these are in_order on the keychain lane. Each runs whole on an async
// worker after the earlier calls of that lane, so a key that was set is seen by the get that
// follows it.
Answer assistant_key_get(const Args&, CommandContext&);
Answer assistant_key_delete(const Args&, CommandContext&);
Answer assistant_key_status(const Args&, CommandContext&);
// Unlike the key commands, the prefs pair is plain async on the blocking pool.
Prepared get_assistant_prefs(const Args&, CommandContext&);
Prepared set_assistant_prefs(const Args&, CommandContext&);

}  // namespace nimbra::host::cmd
