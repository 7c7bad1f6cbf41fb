// Every command of the dispatcher's table has rows in one of the failing-reads tables, or is
// named here with why no failed read could shrink what it answers. A command added later in
// neither fails this test until it has rows or a reason.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "host/commands/command.h"
#include "host/commands/dispatcher.h"
#include "host/commands/testing/failing_tables.h"

namespace nimbra::host {
namespace {

// Maps each command name to the reason no failed read could shrink its answer. Each key must name
// a command in the dispatcher's table, and each reason must be non-empty; both rules are checked
// below. A command that also has rows fails the test, so an entry must be removed once that
// command gets rows.
const std::map<std::string_view, std::string_view> kNothingAFaultCouldShrink = {
    {"list_targets", "the built-in catalogue: it reads nothing"},
    {"cancel_disk_map", "stops a disk map job held in memory: it reads nothing"},
    {"disk_map_forget", "drops the disk map held in memory: it reads nothing"},
    {"set_tray_labels",
     "answers null; the figures it puts in the menu bar are volume_space's and the memory of system_status, "
     "which have rows"},
    {"set_keep_in_menu_bar", "sets a flag in memory: it reads nothing"},
    {"set_launch_at_login", "writes our login item; it answers launch_at_login_status's reading, which has rows"},
    {"set_whitelist", "writes the list the caller gives; it answers null"},
    {"set_launch_agent_enabled", "writes the one agent the caller names; it answers null"},
    {"set_assistant_prefs", "writes the preferences the caller gives; it answers null"},
    {"restore_trash_session",
     "moves items back out of the Trash: every item asked for is answered, restored or skipped with its reason, "
     "so a failed read moves an item from one list to the other, never out of the answer (the history tests)"},
    {"restore_trash_items", "as restore_trash_session, for the items the caller names"},
    {"reveal_in_finder", "starts Finder and answers whether it started (tool_failures_test.cpp)"},
    {"open_full_disk_access_settings", "starts System Settings and answers whether it started (tool_failures_test.cpp)"},
    {"open_app", "starts the application and answers whether it started (tool_failures_test.cpp)"},
    {"photo_thumbnail", "one picture of one photo, or the failure: no figure or list to shrink"},
    {"app_icon", "one picture of one application, or none for the generic icon: no figure or list to shrink"},
    {"run_devtool",
     "the tool chooses what it removes; a tool that failed, hung or printed nothing is answered as failed "
     "(tool_failures_test.cpp)"},
    {"kill_process",
     "signals only a process whose pid, name and owner ps answered; a ps that failed is \"failed\", never a "
     "signal (tool_failures_test.cpp)"},
    {"app_update_check", "the update host's answer over the network, or the failure (the updater tests)"},
    {"app_update_install",
     "replaces only our own bundle, found by realpath and lstat through the read seam; a failed look-up refuses "
     "the install (the updater tests)"},
    {"assistant_key_set", "the keychain tool's answer; a tool that failed is answered as failed (tool_failures_test.cpp)"},
    {"assistant_key_get", "the keychain tool's answer; a tool that failed is answered as failed (tool_failures_test.cpp)"},
    {"assistant_key_delete",
     "the keychain tool's answer; a tool that failed is answered as failed (tool_failures_test.cpp)"},
    {"assistant_key_status",
     "the keychain tool's answer; a tool that failed is answered as failed, never as no key (tool_failures_test.cpp)"},
};

// Checks in two passes. The first goes from the dispatcher's table to the failing tables and this
// map; the second goes from this map back to the table.
TEST(FailingTables, ReachEveryCommand) {
  // Names of commands with rows in either failing table. Rows in one table are enough.
  const std::set<std::string> scans = testing_faults::failing_scans_commands();
  const std::set<std::string> reads = testing_faults::failing_reads_commands();
  std::set<std::string> commands;
  // Also collects every command name, so the second pass can find reasons left for commands that
  // no longer exist.
  for (const CommandEntry& entry : command_table()) {
    const std::string name(entry.name);
    commands.insert(name);
    // A command counts as having rows if it appears in either set, whichever table holds them.
    const bool rows = scans.contains(name) || reads.contains(name);
    // Looks up the table's own name, with no copy to std::string, since the map's keys are string
    // views.
    const bool named = kNothingAFaultCouldShrink.contains(entry.name);
    // Each command needs rows or a reason. A new command with neither fails here, with its name in
    // the message.
    EXPECT_TRUE(rows || named) << name
                               << " has no rows in failing_scans_test.cpp or failing_reads_test.cpp, nor a reason here "
                                  "why no failed read could shrink its answer";
    // Having both rows and a reason also fails, so a reason becomes stale once its command gains
    // rows.
    EXPECT_FALSE(rows && named) << name << " has rows: its reason to have none is no longer needed";
  }
  // The reverse pass catches reasons for renamed or removed commands, which the first loop cannot
  // see.
  for (const auto& [name, why] : kNothingAFaultCouldShrink) {
    // The map's key is converted to std::string because that is the key type of the set built
    // above.
    EXPECT_TRUE(commands.contains(std::string(name))) << name << " is no command of the dispatcher's table";
    // A reason must say something. An empty string would let a command pass unexplained.
    EXPECT_FALSE(why.empty()) << name;
  }
}

}  // namespace
}  // namespace nimbra::host
