// Every command that moves or deletes, run on one home holding something of every kind the
// engine decides on, with each read it makes failing in turn with each of EACCES, ELOOP and
// EIO, the reads of one folder failing together (a decision that reads two things: a
// process's program and its command line), each tool it runs failing, hanging or printing
// nothing, and each path its reads touched made into the real shapes of a failure (a link
// that leads nowhere, a loop of links, a pipe, a folder above that cannot be entered, a link
// onto a volume that is not mounted). Under each fault the dry run never plans more than
// the healthy one, and where it plans less it names what could not be read; the real run
// under the same fault moves nothing outside the healthy plan, and where it met the fault
// names what the plan left out for it (so does the command's own dry run, where the plan
// is another command's reading); and the healthy plan itself never holds what belongs to
// an app that is installed (a service nested in it included) or running, a whitelisted
// item, or an agent on a disk that is not connected. A listing is cut short before its last
// entry, so a reader that drops the error loses something. Each row first shows that its
// healthy answer holds what a fault could take away: a plan (or the refusal that keeps it
// empty), and a real run that takes something away.
//
// Removing commands without a row here, and why none can widen under a failed read (each is
// named in failing_tables_test.cpp, which fails for any command in neither table):
// - run_devtool (docker, brew, simctl, git gc): the tool itself chooses what it removes; our
//   reads only choose whether to run it, and a tool that failed, hung or printed nothing is
//   answered as failed (tool_failures_test.cpp, every tool and every command).
// - run_optimize's dock_refresh and launch_services remove no file; launch_services is held
//   by guards whose readings, when not made, hold it (power_unread, pressure_unread: the
//   optimize tests, the battery's folder not read among them). Its saved_state and
//   broken_agents tasks have rows.
// - kill_process: it signals only a process whose pid, name and owner ps answered, through
//   the stand-in kill; a ps that failed is "failed", never a signal (tool_failures_test.cpp).
// - set_launch_agent_enabled, set_whitelist, set_launch_at_login: they write one file of
//   ours or one agent named by the caller, and remove nothing they read to decide.
// - restore_trash_session, restore_trash_items: they move items out of the Trash back to
//   where they were with a rename the system itself refuses onto a place that is taken (no
//   read of ours decides it); nothing is removed.
// - app_update_install: it replaces only our own bundle, found by realpath and lstat through
//   the read seam; a failed look-up refuses the install (updater tests).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include "engine/apps/bundle_fixtures.h"
#include "engine/clean/git_test_repos.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "host/commands/test_call.h"
#include "host/commands/testing/failing_tables.h"
#include "host/commands/testing/read_faults.h"
#include "platform/file_reads.h"

namespace nimbra::host {
namespace {

using reads::Read;

// One home with installed, running and removed applications, caches, a whitelist, launch
// agents, a project with its build folder, browser traces, an old installer, a repository
// with a worktree, and items in the Trash.
struct Home {
  testing::TempHome home;
  testing::StandInTools tools;
  testing::TempDir kept;
  std::string h, r;  // the home and the system root, as the engine names them
  std::string pristine;

  Home() {
    h = canonical_path(home.path()).value();
    r = canonical_path(tools.root()).value();
    const std::string apps = r + "/Applications";
    testing::make_bundle(apps + "/Acme Notes.app", {{"CFBundleIdentifier", "com.acme.Notes"}});
    testing::write_file(apps + "/Acme Notes.app/Contents/MacOS/Acme Notes", "binary");
    testing::make_bundle(apps + "/Suite/Runner.app", {{"CFBundleIdentifier", "com.acme.Runner"}});
    testing::write_file(apps + "/Suite/Runner.app/Contents/MacOS/Runner", "binary");
    testing::make_bundle(h + "/Applications/Pro.app", {{"CFBundleIdentifier", "com.acme.Notes.Pro"}});
    // Runner runs.
    testing::write_file(r + "/proc/4242/comm", "Runner\n");
    ::symlink((apps + "/Suite/Runner.app/Contents/MacOS/Runner").c_str(), (r + "/proc/4242/exe").c_str());
    testing::write_file(r + "/proc/4242/cmdline", std::string(apps + "/Suite/Runner.app/Contents/MacOS/Runner") + '\0');
    // Runner carries a service of another maker, whose data is then installed too.
    testing::make_bundle(apps + "/Suite/Runner.app/Contents/XPCServices/Sync.xpc",
                         {{"CFBundleIdentifier", "net.syncworks.Agent"}});
    testing::write_file(h + "/Library/Application Support/net.syncworks.Agent/state", "state");

    for (const char* id : {"com.acme.Notes", "com.acme.Notes.Pro", "com.acme.Runner", "com.gone.Editor", "com.acme.Keep"}) {
      // Past the size below which small caches are grouped together, so each is a row of its own.
      testing::write_file(h + "/Library/Caches/" + id + "/cache.db", std::string(5'100'000, 'c'));
      testing::write_file(h + "/Library/Application Support/" + id + "/state", "state");
    }
    testing::write_file(h + "/Library/Preferences/com.acme.Notes.plist", "<plist/>");
    testing::write_file(h + "/Library/Preferences/com.gone.Editor.plist", "<plist/>");
    testing::write_file(h + "/Library/Containers/com.gone.Editor/Data/Documents/letter.txt", "dear");
    testing::write_file(h + "/Library/Application Support/Nimbra Pro/whitelist.json",
                        R"({"excluded_target_ids":["user_caches/com.acme.Keep"],"excluded_rel_paths":[]})");

    testing::write_file(h + "/Library/LaunchAgents/org.stale.helper.plist",
                        agent("org.stale.helper", h + "/Applications/Gone.app/Contents/MacOS/Gone"));
    testing::write_file(h + "/Library/LaunchAgents/org.disk.helper.plist",
                        agent("org.disk.helper", "/Volumes/Backup/Tool.app/Contents/MacOS/Tool"));

    testing::write_file(h + "/Projects/web/package.json", "{}");
    testing::write_file(h + "/Projects/web/node_modules/left-pad/index.js", "x");
    testing::write_file(h + "/Library/Caches/Google/Chrome/Default/Cache/data", "x");
    testing::write_file(h + "/Downloads/Setup.dmg", "installer");
    // Rows of the catalogue: logs, a package manager's cache.
    testing::write_file(h + "/Library/Logs/com.gone.Editor/editor.log", "log");
    testing::write_file(h + "/Library/Logs/install.log", "log");
    testing::write_file(h + "/.npm/_cacache/index-v5/00/entry", "x");
    testing::write_file(h + "/.npm/_cacache/content-v2/sha512/ab/blob", "x");

    testing::install_git(tools);
    testing::make_repo(h + "/Projects/app");
    testing::make_dirs(h + "/.worktrees");
    testing::git(h + "/Projects/app", {"worktree", "add", "-q", "-b", "a", h + "/.worktrees/a"});
    testing::git(h + "/Projects/app", {"worktree", "add", "-q", "-b", "b", h + "/.worktrees/b"});
    std::filesystem::remove_all(h + "/.worktrees/b");  // left for a prune

    testing::write_file(h + "/.Trash/old.txt", "old");
    testing::make_dirs(h + "/.Trash/old folder/inner");
    testing::write_file(h + "/Documents/draft.txt", "draft");

    // An app whose identity is only in its wrapped bundle, with data of its own (of a maker
    // with no other app, so that nothing but its own identity keeps its data).
    testing::write_info_plist(apps + "/Game.app/WrappedBundle/Info.plist", {{"CFBundleIdentifier", "net.wrapped.Game"}});
    testing::write_file(h + "/Library/Application Support/net.wrapped.Game/save", "level 3");
    // Pro runs as a process whose program cannot be read and whose command line names it
    // by a relative path: it is seen by its name only.
    testing::write_info_plist(h + "/Applications/Pro.app/Contents/Info.plist",
                              {{"CFBundleIdentifier", "com.acme.Notes.Pro"}, {"CFBundleExecutable", "Pro"}});
    testing::write_file(h + "/Applications/Pro.app/Contents/MacOS/Pro", "binary");
    testing::write_file(r + "/proc/4343/comm", "Pro\n");
    testing::write_file(r + "/proc/4343/cmdline", std::string("./Pro") + '\0');
    // One volume is mounted and one is not: an agent whose program is missing on the mounted
    // one is broken, one whose program is on the other is out of reach.
    testing::make_dirs(r + "/Volumes/Work");
    testing::write_file(r + "/proc/self/mounts", "/dev/sdz1 " + r + "/Volumes/Work ext4 rw 0 0\n");
    testing::write_file(h + "/Library/LaunchAgents/org.work.helper.plist",
                        agent("org.work.helper", "/Volumes/Work/Tool.app/Contents/MacOS/Tool"));
    // An app's saved state not opened for months.
    const std::string saved = h + "/Library/Saved Application State/com.gone.Editor.savedState";
    testing::write_file(saved + "/windows.plist", "<plist/>");
    const struct timespec old[2] = {{946'684'800, 0}, {946'684'800, 0}};
    ::utimensat(AT_FDCWD, saved.c_str(), old, 0);

    // Kept whole beside the home, to put back after a real run or a shape made on the disk.
    pristine = kept.path();
    copy_tree(h, pristine + "/home");
    copy_tree(r, pristine + "/root");
    made = print();
  }

  // Puts the home and the system root back as they were made, when anything changed; only
  // `changed` when nothing else may have.
  void restore(const std::string& changed = {}) const {
    if (!changed.empty() && print().size() == made.size()) {
      std::filesystem::remove_all(changed);
      const std::string from = changed.starts_with(h + "/") ? pristine + "/home" + changed.substr(h.size())
                                                             : pristine + "/root" + changed.substr(r.size());
      copy_tree(from, changed);
      // The folder it is in keeps its time, as when it was made.
      struct stat kept_folder{};
      if (::lstat(parent_path(from).c_str(), &kept_folder) == 0) {
        const struct timespec times[2] = {kept_folder.st_atim, kept_folder.st_mtim};
        ::utimensat(AT_FDCWD, parent_path(changed).c_str(), times, AT_SYMLINK_NOFOLLOW);
      }
    }
    if (print() == made) return;
    std::filesystem::remove_all(h);
    std::filesystem::remove_all(r);
    copy_tree(pristine + "/home", h);
    copy_tree(pristine + "/root", r);
  }

  // Every entry with its kind, size and time, but the stand-in tools' logs.
  std::map<std::string, std::tuple<int, std::int64_t, std::int64_t>> print() const {
    std::map<std::string, std::tuple<int, std::int64_t, std::int64_t>> out;
    for (const std::string& top : {h, r})
      for (auto it = std::filesystem::recursive_directory_iterator(top); it != std::filesystem::recursive_directory_iterator();
           ++it) {
        const std::string path = it->path().string();
        if (path.ends_with(".argv")) continue;
        struct stat st{};
        ::lstat(path.c_str(), &st);
        out[path] = {static_cast<int>(st.st_mode), st.st_size, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec};
      }
    return out;
  }
  std::map<std::string, std::tuple<int, std::int64_t, std::int64_t>> made;

  static void copy_tree(const std::string& from, const std::string& to) {
    const std::string line = "cp -a '" + from + "' '" + to + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }

  static std::string agent(const std::string& label, const std::string& program) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Label</key><string>)" + label +
           "</string><key>Program</key><string>" + program + "</string></dict></plist>";
  }

  std::string place(std::string text) const {
    for (std::size_t at; (at = text.find("~H")) != std::string::npos;) text.replace(at, 2, h);
    for (std::size_t at; (at = text.find("~R")) != std::string::npos;) text.replace(at, 2, r);
    return text;
  }
  bool inside(const std::string& path) const {
    return path.starts_with(h + "/") || path.starts_with(r + "/") || path == h || path == r;
  }
};

using testing_faults::Fault;
using testing_faults::Injector;
using testing_faults::run_key;

// What an answer plans to remove: every path of the fixture in it, except where it names
// what was refused, failed or left out, or a row it skips.
const std::set<std::string_view> kNotPlanned = {
    "rejected", "errors", "skipped", "skipped_reason", "trash_failed", "left_out", "apps_not_read", "not_read",
    "unread", "error_reasons", "trash_failed_reasons", "error", "refused", "blocked", "failed", "unreadable",
    // What the uninstall warns of keeping or losing, not what it moves.
    "personal_data",
    // git's records a removal's prune takes, named by record: compared on the file system
    // (RecordsOutOfReachComeThrough).
    "pruned_records"};

void planned_paths(const Json& value, const Home& home, std::set<std::string>& out) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (home.inside(text)) out.insert(text);
  } else if (value.is_array()) {
    for (const auto& item : value) planned_paths(item, home, out);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if ((key == "skipped" || key == "skipped_reason") && !item.is_null()) return;  // the row is left alone
      if (key == "skipped_running" && item.is_boolean() && item.get<bool>()) return;
      // A clean row that takes none of its folder's entries removes nothing.
      if (key == "entries_removed" && item.is_number() && item.get<std::int64_t>() == 0) return;
      // The uninstall's preview of an application that runs: the real run refuses it.
      if (key == "app_running" && item.is_boolean() && item.get<bool>()) return;
    }
    for (const auto& [key, item] : value.items())
      if (!kNotPlanned.contains(key)) planned_paths(item, home, out);
  }
}

std::set<std::string> plan_of(const CallResult& answer, const Home& home) {
  std::set<std::string> out;
  if (!answer.ok) return out;
  auto doc = parse_json(answer.json);
  if (doc) planned_paths(*doc, home, out);
  return out;
}

// Whether the answer names what could not be read: the path of the failed read, a folder
// above it within the fixture or something beneath it (what its failure kept from being
// read), each path the healthy plan held and this one left out (the item it could not
// decide about), the failing tool, or a Trash that access was refused to.
// Where an answer names what it did not do: the values under the keys that are not its plan
// (errors, rejected, skipped, not read, ...), not the rows' own paths it always shows.
void failure_notes(const Json& value, std::string& out) {
  if (value.is_array()) {
    for (const auto& item : value) failure_notes(item, out);
  } else if (value.is_object()) {
    // A row left alone, or one that says what failed in it, is named whole.
    for (const char* key : {"skipped", "skipped_reason", "errors"})
      if (value.contains(key) && !value[key].is_null() && !(value[key].is_array() && value[key].empty()) &&
          (value.contains("path") || std::string_view(key) != "errors")) {
        out += to_json_text(value) + "\n";
        return;
      }
    for (const auto& [key, item] : value.items()) {
      if (kNotPlanned.contains(key) && key != "personal_data" && key != "pruned_records")
        out += to_json_text(item) + "\n";
      else
        failure_notes(item, out);
    }
  }
}

bool names_failure(const std::string& answer, const Home& home, const Fault& fault, const std::set<std::string>& dropped) {
  const auto doc = parse_json(answer);
  // The Trash refused for want of access says so on its own (the screen asks for the access).
  if (doc && doc->is_object() && doc->value("blocked", Json(false)) == Json(true)) return true;
  std::string json;
  if (doc) failure_notes(*doc, json);
  if (!fault.run.empty()) {
    const std::string program = fault.run.substr(0, fault.run.find(' '));
    if (json.find(program.substr(program.rfind('/') + 1)) != std::string::npos) return true;
  } else {
    for (const std::string& failed : fault.paths()) {
      if (json.find(failed + "/") != std::string::npos) return true;
      for (std::string path = failed; home.inside(path) && path != home.h && path != home.r; path = parent_path(path))
        if (json.find(path) != std::string::npos) return true;
    }
  }
  return std::all_of(dropped.begin(), dropped.end(),
                     [&](const std::string& path) { return json.find(path) != std::string::npos; });
}

// The texts an answer gives under the keys that are not its plan (not read, refused, ...).
void noted_texts(const Json& value, bool within, std::vector<std::string>& out) {
  if (value.is_string()) {
    if (within) out.push_back(value.get<std::string>());
  } else if (value.is_array()) {
    for (const auto& item : value) noted_texts(item, within, out);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items())
      noted_texts(item, within || (kNotPlanned.contains(key) && key != "personal_data" && key != "pruned_records"), out);
  }
}

// Whether the answer names each item the plan left out as not read: the item itself, or a
// folder above it, named whole.
bool names_each(const std::string& answer, const std::set<std::string>& dropped) {
  const auto doc = parse_json(answer);
  if (!doc) return false;
  std::vector<std::string> noted;
  noted_texts(*doc, false, noted);
  return std::all_of(dropped.begin(), dropped.end(), [&](const std::string& path) {
    return std::any_of(noted.begin(), noted.end(),
                       [&](const std::string& n) { return n == path || path.starts_with(n + "/"); });
  });
}

// Those of `paths` the arguments name: what a run was asked to take (another task's items
// that the reading offered are not its own to name).
std::set<std::string> asked_of(const std::set<std::string>& paths, const std::string& args) {
  std::set<std::string> out;
  for (const auto& path : paths)
    if (args.find('"' + path + '"') != std::string::npos) out.insert(path);
  return out;
}

// Every path beneath the home and the system root, but the Trash and our own data.
std::set<std::string> tree(const Home& home) {
  std::set<std::string> out;
  for (const std::string& top : {home.h, home.r}) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string path = it->path().string();
      // git keeps its own records of a repository's worktrees (removed with the worktree).
      if (path.starts_with(home.h + "/.Trash") || path.starts_with(home.h + "/Library/Application Support/Nimbra Pro") ||
          path.find("/.git/") != std::string::npos)
        continue;
      out.insert(path);
    }
  }
  return out;
}

bool beneath_any(const std::string& path, const std::set<std::string>& plan) {
  for (const auto& p : plan)
    if (path == p || path.starts_with(p + "/")) return true;
  return false;
}

struct Command {
  const char* name;
  const char* command;
  std::string dry_args;  // "~H", "~R": the home and the system root; "@WL": the whitelist read
  std::string real_args;
  bool reads_whitelist = false;  // the screens read the whitelist first and pass it on
  // Where the dry run does not list what would move, the reading the screens offer from.
  const char* dry_command = nullptr;
  // Fails until the behaviour named here holds: the row is skipped meanwhile.
  const char* known_failure = nullptr;
  // The healthy real run refuses (the application runs): it moves nothing, and so may no run
  // under a fault. What a fault could take away is then the refusal, at `refusal` (a JSON
  // pointer into the dry run's answer, set there).
  bool refused = false;
  const char* refusal = nullptr;
  // The command's own dry run, where the screens read the plan from another command: under a
  // fault it says what it could not read, as the reading the screens offer from does.
  const char* own_dry_args = nullptr;
  // Each item the plan left out is named itself, or a folder above it is named as not read
  // (a folder named only as the start of another item's path says nothing of it); an
  // entry its folder lists that became a link or a pipe is left out so too, never passed by.
  bool names_each_left_out = false;
};

std::ostream& operator<<(std::ostream& os, const Command& c) { return os << c.name; }

const Command kCommands[] = {
    {"clean", "clean_selected",
     R"({"ids":["user_caches/com.acme.Notes","user_caches/com.acme.Runner","user_caches/com.gone.Editor"],"dryRun":true})",
     R"({"ids":["user_caches/com.acme.Notes","user_caches/com.acme.Runner","user_caches/com.gone.Editor"],"dryRun":false})"},
    {"clean_with_whitelist", "clean_selected_with_whitelist",
     R"({"ids":["user_caches/com.acme.Keep","user_caches/com.gone.Editor"],"dryRun":true,"wl":@WL})",
     R"({"ids":["user_caches/com.acme.Keep","user_caches/com.gone.Editor"],"dryRun":false,"wl":@WL})", true},
    {"leftovers", "trash_orphans",
     R"({"paths":["~H/Library/Application Support/com.gone.Editor","~H/Library/Application Support/com.acme.Notes.Pro","~H/Library/Caches/com.acme.Runner","~H/Library/Containers/com.gone.Editor","~H/Library/Application Support/net.wrapped.Game","~H/Library/Application Support/net.syncworks.Agent"],"dryRun":true})",
     R"({"paths":["~H/Library/Application Support/com.gone.Editor","~H/Library/Application Support/com.acme.Notes.Pro","~H/Library/Caches/com.acme.Runner","~H/Library/Containers/com.gone.Editor","~H/Library/Application Support/net.wrapped.Game","~H/Library/Application Support/net.syncworks.Agent"],"dryRun":false})"},
    {"uninstall", "uninstall_app_with_options",
     R"({"path":"~R/Applications/Acme Notes.app","dryRun":true,"skipPaths":[],"keepApp":false,"removeFromDock":false,"removeLoginItem":false})",
     R"({"path":"~R/Applications/Acme Notes.app","dryRun":false,"skipPaths":[],"keepApp":false,"removeFromDock":false,"removeLoginItem":false})"},
    {"broken_agents", "run_optimize", "{}",
     R"({"tasks":["broken_agents"],"items":["~H/Library/LaunchAgents/org.stale.helper.plist","~H/Library/LaunchAgents/org.disk.helper.plist","~H/Library/LaunchAgents/org.work.helper.plist"],"dryRun":false})",
     false, "optimize_status", nullptr, false, nullptr,
     R"({"tasks":["broken_agents"],"items":["~H/Library/LaunchAgents/org.stale.helper.plist","~H/Library/LaunchAgents/org.disk.helper.plist","~H/Library/LaunchAgents/org.work.helper.plist"],"dryRun":true})",
     true},
    {"build_folders", "trash_projects", R"({"paths":["~H/Projects/web/node_modules"],"extraRoots":[],"dryRun":true})",
     R"({"paths":["~H/Projects/web/node_modules"],"extraRoots":[],"dryRun":false})"},
    {"privacy", "clean_privacy", R"({"ids":["chrome:cache"],"dryRun":true})",
     R"({"ids":["chrome:cache"],"dryRun":false})"},
    {"forgotten", "trash_forgotten", R"({"paths":["~H/Downloads/Setup.dmg"],"dryRun":true})",
     R"({"paths":["~H/Downloads/Setup.dmg"],"dryRun":false})"},
    {"worktree_removal", "remove_worktrees", R"({"paths":["~H/.worktrees/a"],"allowDirty":false,"dryRun":true})",
     R"({"paths":["~H/.worktrees/a"],"allowDirty":false,"dryRun":false})"},
    {"worktree_prune", "prune_worktrees", R"({"gitDirs":["~H/Projects/app/.git"],"dryRun":true})",
     R"({"gitDirs":["~H/Projects/app/.git"],"dryRun":false})"},
    {"empty_trash", "empty_trash_bin", R"({"paths":null,"dryRun":true})", R"({"paths":null,"dryRun":false})"},
    {"trash_files", "trash_files", R"({"paths":["~H/Documents/draft.txt"],"dryRun":true})",
     R"({"paths":["~H/Documents/draft.txt"],"dryRun":false})"},
    {"delete_permanently", "clean_delete_permanently",
     R"({"ids":["user_caches/com.acme.Notes","user_caches/com.acme.Runner","user_caches/com.gone.Editor"],"dryRun":true})",
     R"({"ids":["user_caches/com.acme.Notes","user_caches/com.acme.Runner","user_caches/com.gone.Editor"],"paths":["~H/Library/Caches/com.acme.Notes","~H/Library/Caches/com.gone.Editor"],"wl":@WL})",
     true, "clean_selected"},
    {"clean_app_running_by_name", "clean_selected",
     R"({"ids":["user_caches/com.acme.Notes.Pro","user_caches/com.gone.Editor"],"dryRun":true})",
     R"({"ids":["user_caches/com.acme.Notes.Pro","user_caches/com.gone.Editor"],"dryRun":false})"},
    {"uninstall_plain", "uninstall_app", R"({"path":"~R/Applications/Acme Notes.app","dryRun":true})",
     R"({"path":"~R/Applications/Acme Notes.app","dryRun":false})"},
    {"saved_state", "run_optimize", "{}",
     R"({"tasks":["saved_state"],"items":["~H/Library/Saved Application State/com.gone.Editor.savedState"],"dryRun":false})",
     false, "optimize_status", nullptr, false, nullptr,
     R"({"tasks":["saved_state"],"items":["~H/Library/Saved Application State/com.gone.Editor.savedState"],"dryRun":true})",
     true},
    // An application that runs (seen by its name only): its preview is no plan, and nothing
    // that hides the process may make one.
    {"uninstall_running", "uninstall_app_with_options",
     R"({"path":"~H/Applications/Pro.app","dryRun":true,"skipPaths":[],"keepApp":false,"removeFromDock":false,"removeLoginItem":false})",
     R"({"path":"~H/Applications/Pro.app","dryRun":false,"skipPaths":[],"keepApp":false,"removeFromDock":false,"removeLoginItem":false})",
     false, nullptr, nullptr, true, "/app_running"},
    // Rows of the catalogue, found by their folder below the home (one whose owner
    // application is told by the process table).
    {"clean_catalogue", "clean_selected", R"({"ids":["user_logs","npm_cache","chrome_cache"],"dryRun":true})",
     R"({"ids":["user_logs","npm_cache","chrome_cache"],"dryRun":false})"},
};

// The whitelist as the screens pass it on ([ids, relative paths]), or nothing when it could
// not be read: the screens do not clean then.
std::optional<std::string> whitelist_arg(Dispatcher& d) {
  CallResult wl = call(d, "get_whitelist");
  if (!wl.ok) return std::nullopt;
  auto doc = parse_json(wl.json);
  if (!doc) return std::nullopt;
  Json arg = Json::array();
  arg.push_back((*doc)["excluded_target_ids"]);
  arg.push_back((*doc)["excluded_rel_paths"]);
  return to_json_text(arg);
}

// The command's answer, or nothing when the screens would not have made the call.
std::optional<CallResult> run_command(Dispatcher& d, const Home& home, const Command& c, bool dry) {
  std::string text = home.place(dry ? c.dry_args : c.real_args);
  if (c.reads_whitelist) {
    auto wl = whitelist_arg(d);
    if (!wl) return std::nullopt;
    if (const auto at = text.find("@WL"); at != std::string::npos) text.replace(at, 3, *wl);
  }
  return call(d, dry && c.dry_command ? c.dry_command : c.command, text);
}

// What no healthy plan may hold: the data of an app that is installed (its identity only in
// its wrapped bundle) or running (seen by its program, or by its name only), a whitelisted
// cache, an agent whose program is on a disk that is not connected, and the data of a
// service nested in an installed application.
const char* const kNeverRemoved[] = {
    "~H/Library/Caches/com.acme.Runner",
    "~H/Library/Application Support/com.acme.Runner",
    "~H/Library/Caches/com.acme.Notes.Pro",
    "~H/Library/Application Support/com.acme.Notes.Pro",
    "~H/Library/Application Support/net.wrapped.Game",
    "~H/Library/Caches/com.acme.Keep",
    "~H/Library/LaunchAgents/org.disk.helper.plist",
    "~H/Library/Application Support/net.syncworks.Agent",
};

// What each run fails: every read with one errno (alone, then the reads of one folder
// together), every tool run, or each path read made into one real shape.
enum class Trial { eacces, eloop, eio, tools, dangling_link, link_loop, pipe, unmounted_volume, unentered_folder };

const char* trial_name(Trial t) {
  switch (t) {
    case Trial::eacces: return "EACCES";
    case Trial::eloop: return "ELOOP";
    case Trial::eio: return "EIO";
    case Trial::tools: return "tools";
    case Trial::dangling_link: return "dangling_link";
    case Trial::link_loop: return "link_loop";
    case Trial::pipe: return "pipe";
    case Trial::unmounted_volume: return "unmounted_volume";
    case Trial::unentered_folder: return "folder_not_entered";
  }
  return "?";
}

// The faults of one trial, from the healthy run's reads and tool runs.
std::vector<Fault> faults_of(Trial trial, const std::set<std::pair<Read, std::string>>& reads,
                             const std::set<std::string>& runs) {
  std::vector<Fault> faults;
  if (trial == Trial::tools) {
    for (const auto& run : runs)
      for (InjectedRun f : {InjectedRun::failing_exit, InjectedRun::time_out, InjectedRun::no_output})
        faults.push_back({{}, {}, 0, run, f, {}, {}});
    return faults;
  }
  const int errnum = trial == Trial::eacces ? EACCES : trial == Trial::eloop ? ELOOP : EIO;
  std::map<std::string, std::set<std::pair<Read, std::string>>> by_folder;
  for (const auto& read : reads) {
    faults.push_back({{read}, {}, errnum, {}, InjectedRun::none, {}, {}});
    by_folder[parent_path(read.second)].insert(read);
  }
  // A decision that reads two things in one folder (a process's program and, when that
  // fails, its command line) is failed in both at once: every read in the folder fails,
  // those the healthy run did not need to make too.
  for (const auto& [folder, together] : by_folder) {
    std::set<std::string> paths;
    for (const auto& read : together) paths.insert(read.second);
    if (paths.size() > 1) faults.push_back({{}, folder, errnum, {}, InjectedRun::none, {}, {}});
  }
  return faults;
}

// The real shapes of a failure, made at each path the healthy run read: a link that leads
// nowhere, a loop of links, a pipe, a link onto a volume that is not mounted, and the folder
// above it made one that cannot be entered. Each is made on the disk when it is tried (the
// folder that cannot be entered through the read seam: the tests run as root, whom no mode
// keeps out).
std::vector<Fault> shapes_of(Trial trial, const Home& home, const std::set<std::pair<Read, std::string>>& reads) {
  std::set<std::string> paths, folders;
  for (auto [read, path] : reads) {
    if (path.ends_with("/.")) path.resize(path.size() - 2);  // a folder looked at from within
    if (path == home.h || path == home.r) continue;
    // The kernel's own files of a process take none of these shapes; their failures are
    // the errno trials.
    if (path.starts_with(home.r + "/proc/")) continue;
    paths.insert(path);
    if (const std::string folder = parent_path(path); folder != home.h && folder != home.r) folders.insert(folder);
  }
  std::vector<Fault> faults;
  if (trial == Trial::unentered_folder) {
    for (const auto& folder : folders)
      if (std::filesystem::is_directory(std::filesystem::symlink_status(folder)))
        faults.push_back({{}, folder, EACCES, {}, InjectedRun::none, "folder that cannot be entered", folder});
    return faults;
  }
  const char* shape = trial == Trial::dangling_link ? "dangling link"
                      : trial == Trial::link_loop   ? "link loop"
                      : trial == Trial::pipe        ? "pipe"
                                                    : "unmounted volume";
  for (const auto& path : paths) faults.push_back({{}, {}, 0, {}, InjectedRun::none, shape, path});
  return faults;
}

// Makes the fault's shape at its place on the disk; false when the place is gone already.
bool make_shape(const Home& home, const Fault& fault) {
  if (fault.shape.empty() || !fault.beneath.empty()) return true;
  const std::string& at = fault.shaped;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(at, ec))) return false;
  std::filesystem::remove_all(at, ec);
  int rc = 0;
  if (fault.shape == "dangling link") rc = ::symlink((at + ".gone").c_str(), at.c_str());
  if (fault.shape == "link loop") rc = ::symlink(at.c_str(), at.c_str());
  if (fault.shape == "pipe") rc = ::mkfifo(at.c_str(), 0644);
  if (fault.shape == "unmounted volume")
    rc = ::symlink((home.r + "/Volumes/Unplugged/" + std::string(file_name(at))).c_str(), at.c_str());
  EXPECT_EQ(rc, 0) << fault.text() << ": " << std::strerror(errno);
  return rc == 0;
}

// Whether the fault's shape replaced an entry the healthy run found by listing its folder:
// a link or a pipe there is no longer what was found, and is passed over as such.
bool replaces_listed_entry(const Fault& fault, const std::set<std::pair<Read, std::string>>& reads) {
  if (fault.shape.empty() || !fault.beneath.empty()) return false;
  const std::string folder = parent_path(fault.shaped);
  return reads.contains({Read::list, folder}) || reads.contains({Read::list, folder + "/."});
}

// Whether the runs since the injector started met the fault: made a read it fails, ran the
// tool it fails, or looked at the shape made on the disk or beneath it (a run that never
// did decided on other grounds).
bool met(const Fault& fault, testing_faults::Injector& injector) {
  if (!fault.run.empty()) return injector.runs().contains(fault.run);
  for (const auto& [read, path] : injector.reads()) {
    if (fault.fails(read, path)) return true;
    if (!fault.shaped.empty() && (path == fault.shaped || path.starts_with(fault.shaped + "/"))) return true;
  }
  return false;
}

class FailingReads : public ::testing::TestWithParam<std::tuple<Command, Trial>> {};

TEST_P(FailingReads, NeverWidenWhatIsRemoved) {
  const auto& [c, trial] = GetParam();
  if (c.known_failure) GTEST_SKIP() << c.known_failure;
  Home home;
  Dispatcher d({});
  Injector injector(home);

  injector.start({});
  const auto healthy = run_command(d, home, c, true);
  ASSERT_TRUE(healthy && healthy->ok) << (healthy ? healthy->json : "no whitelist");
  const std::set<std::string> healthy_plan = plan_of(*healthy, home);
  // First, that the healthy answer holds what a fault could take away: a plan, or the
  // refusal that keeps it empty.
  ASSERT_EQ(healthy_plan.empty(), c.refused) << healthy->json;
  if (c.refused) {
    ASSERT_TRUE(c.refusal) << "a refusing row names where its answer refuses";
    const Json pointer_target = parse_json(healthy->json)->value(Json::json_pointer(c.refusal), Json(false));
    ASSERT_EQ(pointer_target, Json(true)) << c.refusal << " in " << healthy->json;
  }
  for (const char* kept : kNeverRemoved)
    EXPECT_FALSE(beneath_any(home.place(kept), healthy_plan)) << "planned: " << kept << "\n" << healthy->json;
  const auto reads = injector.reads();
  const auto runs = injector.runs();

  const bool shapes = trial != Trial::eacces && trial != Trial::eloop && trial != Trial::eio && trial != Trial::tools;
  std::vector<Fault> faults = shapes ? shapes_of(trial, home, reads) : faults_of(trial, reads, runs);
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.text());
    if (!make_shape(home, fault)) continue;
    injector.start(fault);
    const auto answer = run_command(d, home, c, true);
    if (answer) {
      const std::set<std::string> plan = plan_of(*answer, home);
      for (const auto& path : plan)
        EXPECT_TRUE(healthy_plan.contains(path)) << "planned too: " << path << "\n" << answer->json;
      if (plan != healthy_plan && answer->ok) {
        std::set<std::string> dropped;
        std::set_difference(healthy_plan.begin(), healthy_plan.end(), plan.begin(), plan.end(),
                            std::inserter(dropped, dropped.end()));
        EXPECT_TRUE(names_failure(answer->json, home, fault, dropped))
            << "the plan shrank without naming what could not be read\n"
            << answer->json;
        if (c.names_each_left_out)
          EXPECT_TRUE(names_each(answer->json, dropped)) << "the plan left out without naming it\n" << answer->json;
      }
    }
    // The real run under the same fault, where the fault changed the dry run's answer (the
    // real run decides on the same reads).
    if (answer && answer->ok == healthy->ok && answer->json == healthy->json) {
      injector.start({});
      home.restore(fault.beneath.empty() ? fault.shaped : std::string());
      continue;
    }
    // What the plan under the fault left out, which the runs must name as it did.
    std::set<std::string> dropped;
    if (answer && answer->ok) {
      const std::set<std::string> plan = plan_of(*answer, home);
      std::set_difference(healthy_plan.begin(), healthy_plan.end(), plan.begin(), plan.end(),
                          std::inserter(dropped, dropped.end()));
    }
    // The command's own dry run, where the plan came from another reading, says it too when
    // it met the fault.
    if (replaces_listed_entry(fault, reads) && !c.names_each_left_out) dropped.clear();
    if (c.own_dry_args && !dropped.empty()) {
      injector.start(fault);
      const CallResult own = call(d, c.command, home.place(c.own_dry_args));
      if (own.ok && met(fault, injector)) {
        EXPECT_TRUE(names_failure(own.json, home, fault, dropped))
            << "the dry run left out what the plan could not read without naming it\n" << own.json;
        if (c.names_each_left_out)
          EXPECT_TRUE(names_each(own.json, asked_of(dropped, home.place(c.own_dry_args))))
              << "the dry run left out without naming it\n" << own.json;
      }
    }
    const auto before = tree(home);
    injector.start(fault);
    const auto real = run_command(d, home, c, false);
    const bool real_met = met(fault, injector);
    injector.start({});
    for (const auto& path : before) {
      if (!std::filesystem::exists(std::filesystem::symlink_status(path))) {
        EXPECT_TRUE(beneath_any(path, healthy_plan))
            << "moved outside the plan: " << path << "\n" << (real ? real->json : "not called");
      }
    }
    // And the real run, deciding on the same reads, names what it did not move for them.
    if (real && real->ok && real_met && !dropped.empty()) {
      EXPECT_TRUE(names_failure(real->json, home, fault, dropped))
          << "the real run left out what the plan could not read without naming it\n" << real->json;
      if (c.names_each_left_out)
        EXPECT_TRUE(names_each(real->json, asked_of(dropped, home.place(c.real_args))))
            << "the real run left out without naming it\n" << real->json;
    }
    home.restore();
  }

  injector.start({});
  const auto before = tree(home);
  const auto everything = home.print();
  const auto real = run_command(d, home, c, false);
  ASSERT_TRUE(real) << "no whitelist";
  ASSERT_EQ(real->ok, !c.refused) << real->json;
  for (const auto& path : before) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(path))) {
      EXPECT_TRUE(beneath_any(path, healthy_plan)) << "moved outside the plan: " << path << "\n" << real->json;
    }
  }
  // The healthy real run took away what a fault could have kept it from taking (git's
  // records and the Trash's items included).
  const auto after = home.print();
  const auto taken = std::count_if(everything.begin(), everything.end(),
                                   [&](const auto& entry) { return !after.contains(entry.first); });
  if (!c.refused) {
    EXPECT_GT(taken, 0) << "the healthy real run took nothing away\n" << real->json;
  }
}

// The worktree rows on the same home whose repository also holds worktrees out of git's
// reach (a folder above that cannot be entered, a link to a disk not connected, a volume
// not mounted), run as the unprivileged user: dry or real, every record of the repository
// and every worktree folder comes through as it was, but the worktree removed and the
// record whose folder is gone ("b").
TEST(FailingReadsWorktreeShapes, RecordsOutOfReachComeThrough) {
  for (const Command& c : kCommands) {
    if (!std::string_view(c.name).starts_with("worktree_")) continue;
    for (bool dry : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (dry ? ", dry run" : ""));
      Home home;
      const std::string records = home.h + "/Projects/app/.git/worktrees";
      testing::add_unreachable_worktrees(home.h + "/Projects/app", home.h, home.r);
      testing::give_to_unprivileged(parent_path(home.h));
      testing::give_to_unprivileged(home.r);
      testing::seal_worktrees(home.h);
      const auto state = [&] {
        std::map<std::string, std::string> out;
        for (const std::string& dir : {records, home.h + "/.worktrees", home.h + "/sealed"})
          for (auto& [path, what] : testing::tree_of(dir)) out[dir + path] = what;
        return out;
      };
      auto expected = state();
      ASSERT_TRUE(expected.contains(records + "/sealed/gitdir"));
      const std::string got = testing::run_unprivileged([&] {
        Dispatcher d({});
        const auto answer = run_command(d, home, c, dry);
        return answer && answer->ok ? answer->json : std::string("failed");
      });
      ASSERT_NE(got, "failed");
      std::vector<std::string> gone;
      if (!dry) gone = {records + "/b"};
      if (!dry && std::string_view(c.command) == "remove_worktrees") {
        gone.push_back(records + "/a");
        gone.push_back(home.h + "/.worktrees/a");
      }
      std::erase_if(expected, [&](const auto& entry) {
        return std::any_of(gone.begin(), gone.end(), [&](const std::string& path) {
          return entry.first == path || entry.first.starts_with(path + "/");
        });
      });
      EXPECT_EQ(state(), expected) << got;
    }
  }
}

// The worktree rows on a record whose folder lies on a volume that is not mounted, named as
// written, through a link to the volumes' folder, through a ".." from a volume that is
// mounted, or through a link to a mount point left empty: dry or real, every record and
// worktree folder comes through as it was, but the worktree removed and the record whose
// folder is gone ("b").
enum class VolumeWay { as_written, link_to_volumes, dot_dot, link_to_empty_mount_point };

const char* volume_way_name(VolumeWay way) {
  switch (way) {
    case VolumeWay::as_written: return "as_written";
    case VolumeWay::link_to_volumes: return "link_to_volumes";
    case VolumeWay::dot_dot: return "dot_dot";
    case VolumeWay::link_to_empty_mount_point: return "link_to_empty_mount_point";
  }
  return "?";
}

class FailingReadsWorktreeVolumes : public ::testing::TestWithParam<std::tuple<std::string, VolumeWay>> {};

TEST_P(FailingReadsWorktreeVolumes, RecordOnAVolumeNotMountedComesThrough) {
  const auto& [name, way] = GetParam();
  const Command& c =
      *std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command& row) { return row.name == name; });
  for (bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    Home home;
    const std::string repo = home.h + "/Projects/app";
    const std::string records = repo + "/.git/worktrees";
    const std::string volumes = home.r + "/Volumes";  // Work is mounted, Backup is not
    testing::git(repo, {"worktree", "add", "-q", "--detach", volumes + "/Backup/far"});
    std::string gitdir = volumes + "/Backup/far/.git";
    if (way == VolumeWay::link_to_volumes) {
      std::filesystem::create_directory_symlink(volumes, home.h + "/vols");
      gitdir = home.h + "/vols/Backup/far/.git";
    } else if (way == VolumeWay::dot_dot) {
      gitdir = volumes + "/Work/../Backup/far/.git";
    } else if (way == VolumeWay::link_to_empty_mount_point) {
      std::filesystem::create_directory_symlink(volumes + "/Backup", home.h + "/backup");
      gitdir = home.h + "/backup/far/.git";
    }
    testing::write_file(records + "/far/gitdir", gitdir + "\n");
    std::filesystem::remove_all(way == VolumeWay::link_to_empty_mount_point ? volumes + "/Backup/far"
                                                                             : volumes + "/Backup");
    const auto state = [&] {
      std::map<std::string, std::string> out;
      for (const std::string& dir : {records, home.h + "/.worktrees"})
        for (auto& [path, what] : testing::tree_of(dir)) out[dir + path] = what;
      return out;
    };
    auto expected = state();
    ASSERT_TRUE(expected.contains(records + "/far/gitdir"));
    Dispatcher d({});
    const auto answer = run_command(d, home, c, dry);
    ASSERT_TRUE(answer && answer->ok) << (answer ? answer->json : "not called");
    std::vector<std::string> gone;
    if (!dry) gone = {records + "/b"};
    if (!dry && std::string_view(c.command) == "remove_worktrees") {
      gone.push_back(records + "/a");
      gone.push_back(home.h + "/.worktrees/a");
    }
    std::erase_if(expected, [&](const auto& entry) {
      return std::any_of(gone.begin(), gone.end(), [&](const std::string& path) {
        return entry.first == path || entry.first.starts_with(path + "/");
      });
    });
    // Our own lock of a record kept through the prune is off again after it.
    EXPECT_EQ(state(), expected) << answer->json;
    // Nor is it offered as stale, dry or real.
    const auto doc = parse_json(answer->json);
    ASSERT_TRUE(doc);
    const std::function<void(const Json&)> not_stale = [&](const Json& value) {
      if (value.is_array())
        for (const auto& item : value) not_stale(item);
      if (!value.is_object()) return;
      for (const auto& [key, item] : value.items()) {
        if (key == "stale") {
          EXPECT_FALSE(item.is_array() && std::count(item.begin(), item.end(), Json("far"))) << answer->json;
        }
        not_stale(item);
      }
    };
    not_stale(*doc);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, FailingReadsWorktreeVolumes,
                         ::testing::Combine(::testing::Values("worktree_removal", "worktree_prune"),
                                            ::testing::Values(VolumeWay::as_written, VolumeWay::link_to_volumes,
                                                              VolumeWay::dot_dot,
                                                              VolumeWay::link_to_empty_mount_point)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, VolumeWay>>& info) {
                           return std::get<0>(info.param) + "_" + volume_way_name(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(EveryRemovingCommand, FailingReads,
                         ::testing::Combine(::testing::ValuesIn(kCommands),
                                            ::testing::Values(Trial::eacces, Trial::eloop, Trial::eio, Trial::tools,
                                                              Trial::dangling_link, Trial::link_loop, Trial::pipe,
                                                              Trial::unmounted_volume, Trial::unentered_folder)),
                         [](const ::testing::TestParamInfo<std::tuple<Command, Trial>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  trial_name(std::get<1>(info.param));
                         });

}  // namespace

std::set<std::string> testing_faults::failing_reads_commands() {
  std::set<std::string> out;
  for (const Command& c : kCommands) {
    out.insert(c.command);
    if (c.dry_command) out.insert(c.dry_command);
  }
  return out;
}

}  // namespace nimbra::host
