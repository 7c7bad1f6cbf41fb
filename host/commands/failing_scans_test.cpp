// Every command whose answer a screen sums or lists, run on one home holding something of
// every kind they read, with each read it makes failing in turn with each of EACCES, ELOOP
// and EIO, the reads of one folder failing together, each tool it runs failing, and each
// path its reads touched made into the real shapes of a failure (a link that leads nowhere,
// a loop of links, a pipe, a link onto a volume that is not mounted, a folder above that
// cannot be entered). Under each fault the answer is the healthy one, or the command fails,
// or the answer names what could not be read in a field that says so: never a smaller
// figure or a shorter list without a word. Each row first shows that its healthy answer
// holds what a fault could take away (a list, a count, a size above zero); a command in
// neither this table nor failing_reads_test.cpp is named in failing_tables_test.cpp.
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
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "engine/analysis/photo_test_images.h"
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

constexpr std::string_view kWhitelist =
    R"({"excluded_target_ids":["user_caches/com.acme.Keep"],"excluded_rel_paths":[]})";

// One home with caches of every size and owner, logs, application data, old installers and
// a phone backup, projects with build folders, browser traces, developer caches, large and
// duplicate files, photos, items in the Trash and one trash session, installed and removed
// applications, launch agents, a repository with worktrees, and our own preferences.
struct Home {
  testing::TempHome home;
  testing::StandInTools tools;
  testing::TempDir kept;
  std::string h, r;  // the home and the system root, as the engine names them

  Home() {
    h = canonical_path(home.path()).value();
    r = canonical_path(tools.root()).value();
    const std::string apps = r + "/Applications";
    // An app with an update feed (it cannot be reached here: asked and failed), one without.
    testing::make_bundle(apps + "/Acme Notes.app", {{"CFBundleIdentifier", "com.acme.Notes"},
                                                    {"CFBundleShortVersionString", "1.0"},
                                                    {"SUFeedURL", "https://127.0.0.1:9/appcast.xml"}});
    testing::make_bundle(h + "/Applications/Pro.app",
                         {{"CFBundleIdentifier", "com.acme.Pro"}, {"CFBundleShortVersionString", "2.0"}});
    // Homebrew: no outdated cask, one old download to clean up.
    tools.add_script(tools::brew_homebrew, R"(case "$1" in
  outdated) printf '%s' '{"formulae":[],"casks":[]}';;
  cleanup) printf 'Would remove: /opt/homebrew/cache/wget.bottle.tar.gz (1.2MB)\n==> This operation would free approximately 1.2MB of disk space.\n';;
esac)");
    // Two local snapshots.
    tools.add(tools::tmutil,
              "Snapshots for disk /:\ncom.apple.TimeMachine.2024-03-05-141530.local\ncom.apple.os.update-ABC\n");
    // The machine's figures, as Linux gives them.
    testing::write_file(r + "/proc/meminfo",
                        "MemTotal: 8000000 kB\nMemFree: 1000000 kB\nMemAvailable: 6000000 kB\nBuffers: 1000 kB\n"
                        "Cached: 500000 kB\nSwapTotal: 2000000 kB\nSwapFree: 1500000 kB\nShmem: 20000 kB\n"
                        "AnonPages: 1200000 kB\nKernelStack: 10000 kB\nPageTables: 20000 kB\nSReclaimable: 30000 kB\n"
                        "SUnreclaim: 40000 kB\n");
    testing::write_file(r + "/proc/pressure/memory",
                        "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    testing::write_file(r + "/proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC\n\nprocessor\t: 1\nmodel name\t: AMD EPYC\n");
    testing::write_file(r + "/proc/stat", "cpu  100 0 50 800 50 0 0 0 0 0\n");
    testing::write_file(r + "/proc/uptime", "7261.73 1000.00\n");
    testing::write_file(r + "/proc/loadavg", "0.50 1.25 2.00 1/100 42\n");
    testing::write_file(r + "/proc/net/dev", "  eth0: 10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n");

    for (const char* id : {"com.acme.Notes", "com.gone.Editor", "com.acme.Keep"})
      testing::write_file(h + "/Library/Caches/" + id + "/cache.db", std::string(5'100'000, 'c'));
    // A known app's cache below the size of a row of its own, and a small one of no known
    // owner, grouped with the other small ones.
    testing::write_file(h + "/Library/Caches/com.google.Chrome/data", std::string(900'000, 'c'));
    testing::write_file(h + "/Library/Caches/org.small.Tool/data", std::string(20'000, 's'));
    testing::write_file(h + "/Library/Caches/Google/Chrome/Default/Cache/data", std::string(30'000, 'x'));
    testing::write_file(h + "/Library/Logs/Acme/acme.log", std::string(40'000, 'l'));
    testing::write_file(h + "/Library/Application Support/com.gone.Editor/state", "state");
    testing::write_file(h + "/Library/Application Support/Acme Chat/Code Cache/blob", std::string(30'000, 'b'));
    testing::write_file(h + "/Library/Application Support/Acme Chat/Local State", "{}");
    testing::write_file(h + "/Library/Application Support/Nimbra Pro/whitelist.json", std::string(kWhitelist));
    testing::write_file(h + "/Library/Application Support/Nimbra Pro/assistant-prefs.json",
                        R"({"provider":"anthropic","model":"claude-sonnet-5-5","effort":"high","persistTranscripts":true})");
    testing::write_file(h + "/.npm/_cacache/content/blob", std::string(30'000, 'n'));

    testing::write_file(h + "/Downloads/Setup.dmg", std::string(10'000, 'i'));
    testing::write_file(h + "/Downloads/tools/Other.pkg", std::string(10'000, 'i'));
    testing::write_file(h + "/Library/Application Support/MobileSync/Backup/0001/Manifest.db", std::string(10'000, 'm'));

    testing::write_file(h + "/Projects/web/package.json", "{}");
    testing::write_file(h + "/Projects/web/node_modules/left-pad/index.js", std::string(10'000, 'j'));

    testing::write_file(h + "/Documents/big.bin", std::string(1'200'000, 'B'));
    testing::write_file(h + "/Documents/notes/a.txt", std::string(3'000, 'd'));
    testing::write_file(h + "/Documents/copy/a.txt", std::string(3'000, 'd'));
    // Two near copies above the size the photo walk starts at, one in a folder of its own.
    testing::make_dirs(h + "/Pictures/trip");
    testing::save_bytes(h + "/Pictures/a.jpg", testing::jpeg_bytes(testing::wave_image(900, 600), 95));
    testing::save_bytes(h + "/Pictures/trip/b.jpg", testing::jpeg_bytes(testing::wave_image(900, 600), 50));
    // Browser traces found by their names.
    testing::write_file(h + "/Library/Safari/History.db", std::string(10'000, 'h'));
    // We start at login.
    testing::write_file(h + "/Library/LaunchAgents/Nimbra Pro.plist",
                        agent("Nimbra Pro", apps + "/Nimbra Pro.app/Contents/MacOS/nimbra-pro"));

    testing::write_file(h + "/.Trash/old.txt", "old");
    testing::make_dirs(h + "/.Trash/old folder/inner");

    testing::write_file(h + "/Library/LaunchAgents/org.acme.helper.plist",
                        agent("org.acme.helper", apps + "/Acme Notes.app/Contents/MacOS/Acme Notes"));

    testing::install_git(tools);
    testing::make_repo(h + "/Projects/app");
    testing::make_dirs(h + "/.worktrees");
    testing::git(h + "/Projects/app", {"worktree", "add", "-q", "-b", "a", h + "/.worktrees/a"});

    // One trash session to undo.
    testing::write_file(h + "/Documents/draft.txt", "draft");
    {
      Dispatcher d({});
      CallResult moved = call(d, "trash_files", R"({"paths":[")" + h + R"(/Documents/draft.txt"],"dryRun":false})");
      EXPECT_TRUE(moved.ok) << moved.json;
    }

    // Old enough to be forgotten, the same to the second for every run.
    const struct timespec old[2] = {{946'684'800, 0}, {946'684'800, 0}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(h))
      ::utimensat(AT_FDCWD, entry.path().c_str(), old, AT_SYMLINK_NOFOLLOW);
    // Crash reports of this week: one of ours, one of another app.
    testing::write_file(h + "/Library/Logs/DiagnosticReports/nimbra-pro-1.crash", "x");
    testing::write_file(h + "/Library/Logs/DiagnosticReports/Other-1.ips", "{}");

    copy_tree(h, kept.path() + "/home");
    copy_tree(r, kept.path() + "/root");
  }

  // Where a shape's place keeps what stood there: moved, not copied, so that it comes back
  // as the same item (the undo history knows the Trash's items by their inodes).
  std::string aside() const { return kept.path() + "/aside"; }

  // Puts back the entry a shape replaced, with the time of the folder it is in.
  void restore(const std::string& changed) const {
    if (changed.empty()) return;
    std::filesystem::remove_all(changed);
    std::error_code gone;
    if (std::filesystem::exists(std::filesystem::symlink_status(aside(), gone)) &&
        ::rename(aside().c_str(), changed.c_str()) == 0) {
      keep_time(changed);
      return;
    }
    const std::string from = changed.starts_with(h + "/") ? kept.path() + "/home" + changed.substr(h.size())
                                                           : kept.path() + "/root" + changed.substr(r.size());
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec))) return;  // made by a run
    copy_tree(from, changed);
    keep_time(changed);
  }

  // Gives the folder `changed` is in the time it had in the fixture.
  void keep_time(const std::string& changed) const {
    const std::string from = changed.starts_with(h + "/") ? kept.path() + "/home" + changed.substr(h.size())
                                                           : kept.path() + "/root" + changed.substr(r.size());
    struct stat kept_folder{};
    if (::lstat(parent_path(from).c_str(), &kept_folder) == 0) {
      const struct timespec times[2] = {kept_folder.st_atim, kept_folder.st_mtim};
      ::utimensat(AT_FDCWD, parent_path(changed).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }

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

// Whether a key's value tells what went wrong.
bool failure_key(std::string_view key) {
  for (std::string_view word : {"error", "fail", "unread", "not_read", "not_examined", "rejected", "skipped", "blocked"})
    if (key.find(word) != std::string_view::npos) return true;
  return false;
}

bool said(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value != Json(0);
  if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
  return true;
}

// The texts the answer gives as failures: everything under a failure key, and the path of a
// row that carries one.
void failure_texts(const Json& value, bool within, std::string& out) {
  if (value.is_string()) {
    if (within) out += value.get_ref<const std::string&>() + "\n";
  } else if (value.is_array()) {
    for (const auto& item : value) failure_texts(item, within, out);
  } else if (value.is_object()) {
    bool failed_row = false;
    for (const auto& [key, item] : value.items())
      if (failure_key(key) && said(item)) failed_row = true;
    for (const auto& [key, item] : value.items())
      failure_texts(item, within || failure_key(key) || (failed_row && key == "path"), out);
  }
}

// A figure written as text ("2" crash reports): a change of it is a change of the figure.
bool figure_text(const Json& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the answer differs from the healthy one only where a value became unknown (null)
// or a text another (a name shown by a fallback): no figure, list or flag changed.
bool only_unknowns(const Json& healthy, const Json& answer) {
  if (answer.is_null() || (healthy.is_string() && answer.is_string() && !figure_text(healthy))) return true;
  if (healthy.is_object() && answer.is_object()) {
    if (healthy.size() != answer.size()) return false;
    for (const auto& [key, item] : healthy.items())
      if (!answer.contains(key) || !only_unknowns(item, answer[key])) return false;
    return true;
  }
  if (healthy.is_array() && answer.is_array()) {
    if (healthy.size() != answer.size()) return false;
    for (std::size_t i = 0; i < healthy.size(); ++i)
      if (!only_unknowns(healthy[i], answer[i])) return false;
    return true;
  }
  return healthy == answer;
}

// Where two answers first differ, as a JSON path with both values, to read a failure by.
std::string first_difference(const Json& healthy, const Json& answer, const std::string& at = "") {
  if (healthy.is_object() && answer.is_object()) {
    for (const auto& [key, item] : healthy.items())
      if (!answer.contains(key)) return at + "/" + key + " left out";
      else if (item != answer[key]) return first_difference(item, answer[key], at + "/" + key);
    for (const auto& [key, item] : answer.items())
      if (!healthy.contains(key)) return at + "/" + key + " added: " + to_json_text(item).substr(0, 300);
  }
  if (healthy.is_array() && answer.is_array() && healthy.size() == answer.size())
    for (std::size_t i = 0; i < healthy.size(); ++i)
      if (healthy[i] != answer[i]) return first_difference(healthy[i], answer[i], at + "/" + std::to_string(i));
  return at + ": " + to_json_text(healthy).substr(0, 300) + " became " + to_json_text(answer).substr(0, 300);
}

// How many failures the answer says: each failure field that says something, each entry of
// a failure list (a reading named beside others already named is one more said).
std::size_t failures_said(const Json& value) {
  std::size_t n = 0;
  if (value.is_array())
    for (const auto& item : value) n += failures_said(item);
  if (value.is_object())
    for (const auto& [key, item] : value.items()) {
      if (failure_key(key) && said(item)) n += item.is_array() ? item.size() : 1;
      n += failures_said(item);
    }
  return n;
}

// Whether the answer names, as a failure, the path of the failed read, a folder above it
// within the fixture, something beneath it, or the failing tool.
bool names_failure(const std::string& json, const Home& home, const Fault& fault) {
  auto doc = parse_json(json);
  if (!doc) return false;
  std::string texts;
  failure_texts(*doc, false, texts);
  if (!fault.run.empty()) {
    const std::string program = fault.run.substr(0, fault.run.find(' '));
    return texts.find(program.substr(program.rfind('/') + 1)) != std::string::npos;
  }
  for (const std::string& failed : fault.paths()) {
    if (texts.find(failed + "/") != std::string::npos) return true;
    for (std::string path = failed; home.inside(path) && path != home.h && path != home.r; path = parent_path(path))
      if (texts.find(path) != std::string::npos) return true;
  }
  return false;
}

// Whether the value at `at` (a JSON pointer) is something a fault could take away: a list or
// record that is not empty, a figure above zero (written as text too), a flag that is set.
bool holds_something(const Json& answer, const std::string& at) {
  const Json::json_pointer pointer(at);
  if (!answer.contains(pointer)) return false;
  const Json& value = answer.at(pointer);
  if (value.is_array() || value.is_object()) return !value.empty();
  if (value.is_number()) return value > Json(0);
  if (value.is_boolean()) return value.get<bool>();
  return figure_text(value) && value.get_ref<const std::string&>().find_first_not_of('0') != std::string::npos;
}

// The answer with the values at `varies` (JSON pointers) left out: what the clock or the
// machine's own disk changes between two runs is no fault's doing.
Json steady(Json answer, const std::vector<std::string>& varies) {
  for (const std::string& at : varies)
    if (const Json::json_pointer pointer(at); answer.contains(pointer)) answer[pointer] = nullptr;
  return answer;
}

enum class Trial { eacces, eloop, eio, folder_reads, tools, dangling_link, link_loop, pipe, unmounted_volume, unentered_folder };

struct Command {
  const char* name;
  const char* command;
  std::string args;  // "~H": the home
  // Where the healthy answer holds what a fault could take away (JSON pointers, each a list,
  // a count or a size above zero): a row whose healthy answer holds nothing proves nothing,
  // and fails.
  std::vector<std::string> holds;
  // Values that change between two healthy runs (the clock, this machine's free space).
  std::vector<std::string> varies = {};
  // Tool runs (program and first argument) for which succeeding with nothing printed is the
  // tool's own answer of none ("brew cleanup -n" with nothing to clean): no failure.
  std::set<std::string> quiet_means_none = {};
  // Fails until the behaviour named here holds: the row is skipped meanwhile, in the trials
  // named (in every trial when none is).
  const char* known_failure = nullptr;
  std::set<Trial> known_in = {};
  // Narrower: only the faults at these paths ("~H": the home, "~R": the system root), above
  // them or beneath them; with trials named too, only those trials' faults at these very
  // paths.
  std::vector<std::string> known_at = {};
  // Paths whose own kind the answer reports on ("~H": the home): a link, a loop or a pipe
  // made there is not what the healthy answer found, so the answer may not stay the healthy
  // one (it fails, or says what it found).
  std::vector<std::string> reports_on = {};
};

std::ostream& operator<<(std::ostream& os, const Command& c) { return os << c.name; }

const std::string kWl = R"({"excluded_target_ids":["user_caches/com.acme.Keep"],"excluded_rel_paths":[]})";

const char* const kWayBackLink =
    "a link on the way back, or a loop of links (one to a walk that follows none), is what the walk found: the "
     "item is answered as one that cannot come back from here, with the reason \"link\", never put back";
const std::set<Trial> kWayBackLinkTrials = {Trial::eloop, Trial::dangling_link, Trial::link_loop, Trial::unmounted_volume};

const Command kCommands[] = {
    {"scan_caches", "scan_caches", "{}", {"/0/size_bytes"}},
    {"scan_caches_with_whitelist", "scan_caches_with_whitelist", R"({"wl":)" + kWl + "}", {"/0/size_bytes"}},
    {"scan_forgotten", "scan_forgotten", R"({"minAgeDays":7})", {"/installers", "/ios_backups"}},
    {"scan_projects", "scan_projects", R"({"extraRoots":[]})", {"/artifacts/0/size_bytes"}},
    {"scan_privacy", "scan_privacy", "{}", {"/0/bytes", "/1/bytes"}},
    {"scan_devtools", "scan_devtools", R"({"extraRoots":[]})", {"/items/1/count", "/items/1/reclaim_bytes"}, {},
     {"brew cleanup"}},
    // The lists asked with what could not be read beside them: the bare list has no room.
    {"find_large_files", "find_large_files",
     R"({"roots":["~H/Documents"],"minBytes":1000000,"minAgeDays":null,"reportUnread":true})", {"/items"}},
    {"find_duplicates", "find_duplicates", R"({"roots":["~H/Documents"],"maxHashBytes":0,"reportUnread":true})",
     {"/items"}},
    {"find_duplicates_hashed", "find_duplicates",
     R"({"roots":["~H/Documents"],"maxHashBytes":10000,"reportUnread":true})", {"/items"}},
    {"find_similar_photos", "find_similar_photos", R"({"roots":["~H/Pictures"],"maxDistance":null})",
     {"/groups", "/scanned"}},
    {"build_disk_map", "build_disk_map", R"({"root":"~H/Documents","maxDepth":3,"force":true,"wl":)" + kWl + "}",
     {"/size_bytes", "/children"}, {}, {},
     "a pipe where the map's root folder was is what the root now is: a root that is not a folder is mapped as one "
     "node of the blocks it holds, as a file is (a pipe holds none)",
     {Trial::pipe},
     {"~H/Documents"}},
    {"scan_trash_bin", "scan_trash_bin", "{}", {"/items", "/total_bytes"}, {}, {}, kWayBackLink, kWayBackLinkTrials},
    {"trash_history", "trash_history", "{}", {"/sessions"}, {}, {}, kWayBackLink, kWayBackLinkTrials},
    {"list_apps", "list_apps", "{}", {""}},
    {"find_orphans", "find_orphans", R"({"reportUnread":true})", {"/items"}},
    {"check_app_updates", "check_app_updates", "{}", {"/checked"}},
    {"list_startup_items", "list_startup_items", "{}", {""}},
    {"scan_worktrees", "scan_worktrees", R"({"extraRoots":[]})", {"/repos"}},
    {"get_assistant_prefs", "get_assistant_prefs", "{}", {"/persistTranscripts"}, {}, {},
     "a link that leads nowhere where the preferences file is answers the defaults, as no file does: followed, "
     "it reaches nothing, and only this app writes the file (a link onto a disk not connected, a loop, or a "
     "link or pipe where a folder above should be is a failure)",
     {Trial::dangling_link},
     {"~H/Library/Application Support/Nimbra Pro/assistant-prefs.json"}},
    {"get_whitelist", "get_whitelist", "{}", {"/excluded_target_ids"}},
    // The health checks: the crash reports counted. The report's time and this machine's
    // disk are no fixture's.
    {"run_doctor", "run_doctor", "{}", {"/checks/3/value", "/checks/4/value"}, {"/generated_secs", "/checks/1"}},
    {"list_local_snapshots", "list_local_snapshots", "{}", {"/snapshots"}, {}, {"tmutil listlocalsnapshots"}},
    {"launch_at_login_status", "launch_at_login_status", "{}", {""}, {}, {},
     "a link where the login item goes is never our login item, whatever it leads to (nowhere, round in a loop, "
     "onto a disk not connected): it reads off, and turning it on refuses it by name",
     {Trial::dangling_link, Trial::link_loop, Trial::unmounted_volume},
     {"~H/Library/LaunchAgents/Nimbra Pro.plist"},
     {"~H/Library/LaunchAgents/Nimbra Pro.plist"}},
    // The machine's figures: those of this machine's own disks and clock are no fixture's.
    {"system_status", "system_status", "{}", {"/mem_total_bytes", "/uptime_secs", "/swap_total_bytes"},
     {"/disks"}},
    {"status_extras", "status_extras", "{}", {"/net_rx_total", "/load_avg"}},
    {"status_counters", "status_counters", "{}", {"/net_rx_total", "/load_avg"}},
    {"volume_space", "volume_space", "{}", {"/total_bytes"},
     {"/available_bytes", "/free_bytes", "/purgeable_bytes"}},
};


const char* trial_name(Trial t) {
  switch (t) {
    case Trial::eacces: return "EACCES";
    case Trial::eloop: return "ELOOP";
    case Trial::eio: return "EIO";
    case Trial::folder_reads: return "folder_reads";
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
std::vector<Fault> faults_of(Trial trial, const Home& home, const std::set<std::pair<Read, std::string>>& reads,
                             const std::set<std::string>& runs) {
  std::vector<Fault> faults;
  switch (trial) {
    case Trial::tools:
      for (const auto& run : runs)
        for (InjectedRun f : {InjectedRun::failing_exit, InjectedRun::time_out, InjectedRun::no_output})
          faults.push_back({{}, {}, 0, run, f, {}, {}});
      return faults;
    case Trial::eacces:
    case Trial::eloop:
    case Trial::eio: {
      const int errnum = trial == Trial::eacces ? EACCES : trial == Trial::eloop ? ELOOP : EIO;
      for (const auto& read : reads) faults.push_back({{read}, {}, errnum, {}, InjectedRun::none, {}, {}});
      return faults;
    }
    case Trial::folder_reads: {
      // Every read in one folder at once, those the healthy run did not need to make too.
      std::map<std::string, std::set<std::string>> by_folder;
      for (const auto& read : reads) by_folder[parent_path(read.second)].insert(read.second);
      for (const auto& [folder, paths] : by_folder)
        if (paths.size() > 1 && folder != home.h && folder != home.r && home.inside(folder))
          faults.push_back({{}, folder, EIO, {}, InjectedRun::none, {}, {}});
      return faults;
    }
    default: break;
  }
  // An entry found by listing its folder that is now a link or a pipe is simply no longer
  // what it was (links are never followed): the shapes replace what is read by its name.
  std::set<std::string> listed;
  for (const auto& [read, path] : reads)
    if (read == Read::list) listed.insert(path.ends_with("/.") ? path.substr(0, path.size() - 2) : path);
  std::set<std::string> paths, folders;
  for (auto [read, path] : reads) {
    if (path.ends_with("/.")) path.resize(path.size() - 2);
    if (path == home.h || path == home.r) continue;
    if (path.starts_with(home.r + "/proc/")) continue;
    if (!listed.contains(parent_path(path))) paths.insert(path);
    if (const std::string folder = parent_path(path); folder != home.h && folder != home.r) folders.insert(folder);
  }
  if (trial == Trial::unentered_folder) {
    // Through the read seam: the tests run as root, whom no mode keeps out.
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
  std::filesystem::remove_all(home.aside(), ec);
  if (::rename(at.c_str(), home.aside().c_str()) != 0) std::filesystem::remove_all(at, ec);
  int rc = 0;
  if (fault.shape == "dangling link") rc = ::symlink((at + ".gone").c_str(), at.c_str());
  if (fault.shape == "link loop") rc = ::symlink(at.c_str(), at.c_str());
  if (fault.shape == "pipe") rc = ::mkfifo(at.c_str(), 0644);
  if (fault.shape == "unmounted volume")
    rc = ::symlink((home.r + "/Volumes/Unplugged/" + std::string(file_name(at))).c_str(), at.c_str());
  EXPECT_EQ(rc, 0) << fault.text() << ": " << std::strerror(errno);
  return rc == 0;
}

// Whether the fault is one the row's known failure names by its paths.
bool known_fault(const Command& c, Trial trial, const Home& home, const Fault& fault) {
  const bool exactly = !c.known_in.empty();
  if (exactly && !c.known_in.contains(trial)) return false;
  for (const std::string& known : c.known_at)
    for (const std::string& path : fault.paths()) {
      const std::string at = home.place(known);
      if (path == at) return true;
      if (!exactly && (path.starts_with(at + "/") || at.starts_with(path + "/"))) return true;
    }
  return false;
}

// A tool's success with nothing printed, where that is its own answer of none.
bool quiet_means_none(const Command& c, const Fault& fault) {
  if (fault.tool != InjectedRun::no_output) return false;
  std::string program = fault.run.substr(0, fault.run.find(' '));
  program = program.substr(program.rfind('/') + 1);
  const std::string rest = fault.run.substr(std::min(fault.run.size(), fault.run.find(' ') + 1));
  return c.quiet_means_none.contains(program + " " + rest.substr(0, rest.find(' ')));
}

class FailingScans : public ::testing::TestWithParam<std::tuple<Command, Trial>> {};

TEST_P(FailingScans, NameWhatWasNotRead) {
  const auto& [c, trial] = GetParam();
  if (c.known_failure && c.known_at.empty() && (c.known_in.empty() || c.known_in.contains(trial)))
    GTEST_SKIP() << c.known_failure;
  Home home;
  Dispatcher d({});
  Injector injector(home);
  const std::string args = home.place(c.args);

  injector.start({});
  const CallResult healthy = call(d, c.command, args);
  ASSERT_TRUE(healthy.ok) << healthy.json;
  const Json was = steady(*parse_json(healthy.json), c.varies);
  // First, that the healthy answer holds what a fault could take away: an answer with
  // nothing in it would pass every fault.
  ASSERT_FALSE(c.holds.empty()) << "the row names nothing its healthy answer holds";
  for (const std::string& at : c.holds)
    ASSERT_TRUE(holds_something(was, at)) << "the healthy answer holds nothing a fault could take away at \""
                                          << at << "\": " << healthy.json;
  // The same again: what differs between two healthy runs is no fault's doing.
  ASSERT_EQ(steady(*parse_json(call(d, c.command, args).json), c.varies), was) << healthy.json;
  const auto reads = injector.reads();
  const auto runs = injector.runs();

  for (const auto& fault : faults_of(trial, home, reads, runs)) {
    SCOPED_TRACE(fault.text());
    if (known_fault(c, trial, home, fault) || quiet_means_none(c, fault)) continue;
    if (!make_shape(home, fault)) continue;
    injector.start(fault);
    const CallResult answer = call(d, c.command, args);
    injector.start({});
    home.restore(fault.beneath.empty() ? fault.shaped : std::string());
    if (!answer.ok) continue;
    const Json now = steady(*parse_json(answer.json), c.varies);
    const bool reported_on = std::any_of(c.reports_on.begin(), c.reports_on.end(),
                                         [&](const std::string& at) { return home.place(at) == fault.shaped; });
    if (!fault.shape.empty() && fault.beneath.empty() && reported_on) {
      EXPECT_NE(now, was) << "a " << fault.shape << " where the answer looks was read as what stood there: "
                          << answer.json;
    }
    if (now == was) continue;
    // Said: the path that failed, or one more failure than the healthy answer gives (a
    // field whose name tells what could not be read).
    if (!only_unknowns(was, now) && failures_said(now) <= failures_said(was)) {
      EXPECT_TRUE(names_failure(answer.json, home, fault))
          << "the answer changed without naming what could not be read: " << first_difference(was, now);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryScan, FailingScans,
                         ::testing::Combine(::testing::ValuesIn(kCommands),
                                            ::testing::Values(Trial::eacces, Trial::eloop, Trial::eio,
                                                              Trial::folder_reads, Trial::tools, Trial::dangling_link,
                                                              Trial::link_loop, Trial::pipe, Trial::unmounted_volume,
                                                              Trial::unentered_folder)),
                         [](const ::testing::TestParamInfo<std::tuple<Command, Trial>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  trial_name(std::get<1>(info.param));
                         });

}  // namespace

std::set<std::string> testing_faults::failing_scans_commands() {
  std::set<std::string> out;
  for (const Command& c : kCommands) out.insert(c.command);
  return out;
}

}  // namespace nimbra::host
