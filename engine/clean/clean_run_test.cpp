#include "engine/clean/clean_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "base/testing/fixture.h"
#include "engine/core/app_data.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "platform/file_reads.h"
#include "engine/trash/history.h"
#include "platform/exchange.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::make_dirs;
using testing::read_file;
using testing::StandInTools;
using testing::TempHome;
using testing::write_file;

const std::vector<std::string> kChromeRuns = {std::string("Google Chrome\0/Applications/Google Chrome.app/x", 48)};

// Every file below the home folder (outside the Trash and our own folder) with its content.
std::map<std::string, std::string> snapshot(const std::string& home) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), home).string();
    if (rel.starts_with(".Trash") || rel.starts_with("Library/Application Support/Nimbra Pro")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[rel] = read_file(it->path().string());
  }
  return files;
}

class CleanRunTest : public ::testing::Test {
 protected:
  TempHome home;
  StandInTools tools;  // no container tool, an empty process table

  void SetUp() override {
    write_file(home / ".npm/_cacache/index-v5/a", std::string(3000, 'a'));
    write_file(home / ".npm/_cacache/content-v2/b", "b");
    write_file(home / "Library/Caches/Google/Chrome/Default/Cache/data", std::string(5000, 'c'));
    write_file(home / "Library/Caches/Google/Other/x", "g");
    write_file(home / "Library/Caches/Small/x", "s");
    write_file(home / "Library/Caches/Tiny/x", "t");
    write_file(home / "Library/Logs/Zoom/x.log", "z");
    write_file(home / "Library/Application Support/Code/Preferences", "{}");
    write_file(home / "Library/Application Support/Code/Cache/c1", std::string(2000, 'x'));
    write_file(home / "Library/Application Support/Code/User/settings.json", "{}");
    write_file(home / ".Trash/old.txt", "old");
  }

  std::map<std::string, const CleanItemReport*> lines(const CleanReport& report) {
    std::map<std::string, const CleanItemReport*> out;
    for (const auto& item : report.items) out[item.id] = &item;
    return out;
  }
};

TEST_F(CleanRunTest, ARealRunMovesExactlyWhatTheDryRunPlannedAndUndoPutsItBack) {
  const std::vector<std::string> ids = {"npm_cache", "user_caches/@other", "user_logs/Zoom",
                                        "app_support_caches/Code"};
  const auto before = snapshot(home.path());
  auto plan = plan_clean(home.path(), ids, {}, {});
  ASSERT_TRUE(plan);
  std::vector<std::string> planned;
  for (const auto& row : plan->rows)
    for (const auto& e : row.entries) planned.push_back(e.held);
  ASSERT_EQ(planned.size(), 6u);  // two npm entries, Small and Tiny, one log folder, one cache file

  auto dry = clean_selected_worker(ids, true, {});
  ASSERT_TRUE(dry);
  EXPECT_EQ(snapshot(home.path()), before);
  auto real = clean_selected_worker(ids, false, {});
  ASSERT_TRUE(real);
  EXPECT_EQ(to_json(*dry)["items"].size(), to_json(*real)["items"].size());
  for (std::size_t i = 0; i < real->items.size(); ++i) {
    EXPECT_EQ(dry->items[i].bytes, real->items[i].bytes) << real->items[i].id;
    EXPECT_EQ(dry->items[i].entries_removed, real->items[i].entries_removed) << real->items[i].id;
    EXPECT_TRUE(real->items[i].trash_failed.empty() && real->items[i].errors.empty()) << real->items[i].id;
  }
  EXPECT_EQ(dry->trashed_bytes, real->trashed_bytes);
  EXPECT_GT(real->trashed_bytes, 0u);

  auto dir = app_data_dir();
  ASSERT_TRUE(dir);
  auto history = load_trash_history(*dir);
  ASSERT_EQ(history.sessions.size(), 1u);
  const auto& session = history.sessions[0];
  EXPECT_EQ(session.source, "clean");
  EXPECT_EQ(session.bytes, real->trashed_bytes);
  std::vector<std::string> moved;
  for (const auto& e : session.entries) moved.push_back(e.original);
  EXPECT_EQ(moved, planned);
  // The cache folder of the application stays, emptied; its settings are never members.
  EXPECT_TRUE(fs::is_directory(home / "Library/Application Support/Code/Cache"));
  EXPECT_TRUE(fs::exists(home / "Library/Application Support/Code/User/settings.json"));
  EXPECT_FALSE(fs::exists(home / "Library/Caches/Small"));

  auto restored = restore_trash_session(session.id);
  ASSERT_TRUE(restored);
  EXPECT_TRUE(restored->skipped.empty());
  EXPECT_EQ(snapshot(home.path()), before);
}

TEST_F(CleanRunTest, AnEntryTheTrashRefusesStaysInPlaceAndIsNotCounted) {
  auto plan = plan_clean(home.path(), {"npm_cache", "user_caches/@other"}, {}, {});
  ASSERT_TRUE(plan);
  // Gone between the plan and the move: the Trash refuses it.
  fs::remove_all(home / ".npm/_cacache/content-v2");
  fs::remove_all(home / "Library/Caches/Tiny");
  auto report = run_clean_plan(std::move(*plan), false);
  auto by_id = lines(report);
  EXPECT_EQ(by_id["npm_cache"]->trash_failed, std::vector<std::string>{home / ".npm/_cacache/content-v2"});
  EXPECT_EQ(by_id["npm_cache"]->entries_removed, 1u);
  EXPECT_EQ(by_id["user_caches/@other"]->trash_failed, std::vector<std::string>{home / "Library/Caches/Tiny"});
  EXPECT_EQ(by_id["user_caches/@other"]->entries_removed, 1u);
  EXPECT_FALSE(fs::exists(home / ".npm/_cacache/index-v5"));
  EXPECT_FALSE(fs::exists(home / "Library/Caches/Small"));
  // Each refusal carries its kind, one per path left in place.
  for (const char* id : {"npm_cache", "user_caches/@other"})
    EXPECT_EQ(to_json(*by_id[id])["trash_failed_reasons"].dump(), R"([{"kind":"missing"}])") << id;
}

// An entry whose folder the user may not change stays in place, with that reason beside it.
TEST_F(CleanRunTest, AnEntryTheSystemRefusesCarriesThePermissionReason) {
  const std::string cache = home / ".npm/_cacache";
  for (auto it = fs::recursive_directory_iterator(fs::path(home.path()).parent_path());
       it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), it->is_directory() ? fs::perms::all : fs::perms(0666));
  fs::permissions(fs::path(home.path()).parent_path(), fs::perms::all);
  fs::permissions(cache, fs::perms(0555));  // its entries cannot be renamed away
  const std::string got = testing::run_unprivileged([&] {
    auto report = clean_targets(home.path(), {"npm_cache"}, false, {}, {});
    return report ? to_json(*report).dump() : std::string("failed");
  });
  fs::permissions(cache, fs::perms::all);
  auto report = parse_json(got);
  ASSERT_TRUE(report) << got;
  Json& item = (*report)["items"][0];
  EXPECT_EQ(item["trash_failed"].size(), 2u) << got;
  EXPECT_EQ(item["trash_failed_reasons"].dump(), R"([{"kind":"permission"},{"kind":"permission"}])");
  EXPECT_EQ(item["entries_removed"], 0);
  EXPECT_TRUE(fs::exists(cache + "/index-v5/a"));
}

TEST_F(CleanRunTest, TheUserTrashIsEmptiedBeforeThisCleanFillsIt) {
  auto report = clean_targets(home.path(), {"npm_cache", "user_trash"}, false, {}, {});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->items.size(), 2u);
  EXPECT_EQ(report->items[0].id, "npm_cache");
  EXPECT_EQ(report->items[1].id, "user_trash");
  EXPECT_FALSE(report->items[1].to_trash);
  EXPECT_EQ(report->items[1].entries_removed, 1u);
  EXPECT_FALSE(fs::exists(home / ".Trash/old.txt"));
  EXPECT_TRUE(fs::exists(home / ".Trash/index-v5"));
  EXPECT_TRUE(fs::exists(home / ".Trash/content-v2"));
  EXPECT_EQ(report->permanent_bytes, report->items[1].bytes);
  EXPECT_EQ(report->trashed_bytes, report->items[0].bytes);
  EXPECT_EQ(report->total_bytes, report->permanent_bytes + report->trashed_bytes);
}

// Emptying the user's Trash frees a file's data only with its last link: an item that is a
// hard link to a file kept elsewhere counts as removed but frees nothing, in the dry run
// as in the real one.
TEST_F(CleanRunTest, TheUserTrashCountsOnlyTheSpaceItFrees) {
  testing::TempDir outside;
  const std::string data(64 * 1024, 'x');
  write_file(outside / "kept", data);
  write_file(home / ".Trash/folder/own", data);
  ASSERT_EQ(::link((outside / "kept").c_str(), (home / ".Trash/alias").c_str()), 0);
  ASSERT_EQ(::link((outside / "kept").c_str(), (home / ".Trash/folder/alias").c_str()), 0);
  auto blocks = [](const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
  };
  const std::uint64_t freed =
      blocks(home / ".Trash/old.txt") + blocks(home / ".Trash/folder") + blocks(home / ".Trash/folder/own");
  for (bool dry_run : {true, false}) {
    auto report = clean_targets(home.path(), {"user_trash"}, dry_run, {}, {});
    ASSERT_TRUE(report);
    ASSERT_EQ(report->items.size(), 1u);
    EXPECT_EQ(report->items[0].entries_removed, 3u) << dry_run;
    EXPECT_EQ(report->items[0].bytes, freed) << dry_run;
  }
  EXPECT_TRUE(fs::is_empty(home / ".Trash"));
  EXPECT_EQ(read_file(outside / "kept"), data);
}

// A file linked from two items of the user's Trash goes with the second: the dry run counts
// it once, as the real run frees it.
TEST_F(CleanRunTest, TheUserTrashCountsAFileLinkedFromTwoItemsOnce) {
  const std::string data(64 * 1024, 'x');
  write_file(home / ".Trash/first", data);
  ASSERT_EQ(::link((home / ".Trash/first").c_str(), (home / ".Trash/second").c_str()), 0);
  auto blocks = [](const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
  };
  const std::uint64_t freed = blocks(home / ".Trash/first") + blocks(home / ".Trash/old.txt");
  for (bool dry_run : {true, false}) {
    auto report = clean_targets(home.path(), {"user_trash"}, dry_run, {}, {});
    ASSERT_TRUE(report);
    ASSERT_EQ(report->items.size(), 1u);
    EXPECT_EQ(report->items[0].entries_removed, 3u) << dry_run;
    EXPECT_EQ(report->items[0].bytes, freed) << dry_run;
  }
  EXPECT_TRUE(fs::is_empty(home / ".Trash"));
}

// An item of the user's Trash that can only be emptied, not removed (the Trash refuses to
// let it go): the space of what went counts, the item does not.
TEST_F(CleanRunTest, APartlyRemovedTrashItemCountsWhatWentButNoEntry) {
  const std::string trash = home / ".Trash";
  std::uint64_t inside = 0;
  for (int i = 0; i < 5; ++i) {
    const std::string file = trash + "/stuck/inside" + std::to_string(i);
    write_file(file, std::string(5000, 'x'));
    struct stat st{};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    inside += static_cast<std::uint64_t>(st.st_blocks) * 512u;
  }
  ::unlink((trash + "/old.txt").c_str());
  for (const std::string& dir : {home.path(), trash + "/stuck"}) ::chmod(dir.c_str(), 0777);
  ::chmod(fs::path(home.path()).parent_path().c_str(), 0755);
  ::chmod(trash.c_str(), 0555);  // its entries cannot be unlinked, theirs can
  std::string got = testing::run_unprivileged([&] {
    auto report = clean_targets(home.path(), {"user_trash"}, false, {}, {});
    if (!report || report->items.size() != 1) return std::string("failed");
    const CleanItemReport& item = report->items[0];
    return std::to_string(item.entries_removed) + " " + std::to_string(item.bytes) + " " +
           std::to_string(item.errors.size());
  });
  ::chmod(trash.c_str(), 0755);
  EXPECT_EQ(got, "0 " + std::to_string(inside) + " 1");
  EXPECT_FALSE(fs::exists(trash + "/stuck/inside0"));
  EXPECT_TRUE(fs::exists(trash + "/stuck"));
}

TEST_F(CleanRunTest, WhatAWholeFolderKeepsForTheWhitelistAndRunningApplications) {
  struct Case {
    const char* name;
    Whitelist wl;
    ProcessSnapshot processes;
    std::vector<std::string> kept;  // first-level folders of Library/Caches left in place
    bool rejected;
  };
  const Case cases[] = {
      {"nothing excluded", {}, {}, {}, false},
      {"nested row excluded by id", {{"chrome_cache"}, {}}, {}, {"Google"}, false},
      {"path inside an entry excluded", {{}, {"Library/Caches/Small/x"}}, {}, {"Small"}, false},
      {"entry excluded as a group", {{"user_caches/Tiny"}, {}}, {}, {"Tiny"}, false},
      {"browser running", {}, kChromeRuns, {"Google"}, true},
      {"which applications run not read", {}, ProcessSnapshot::not_read(), {"Google"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome local;
    write_file(local / "Library/Caches/Google/Chrome/Default/Cache/data", "c");
    write_file(local / "Library/Caches/Small/x", "s");
    write_file(local / "Library/Caches/Tiny/x", "t");
    for (bool dry : {true, false}) {
      auto report = clean_targets(local.path(), {"user_caches"}, dry, c.wl, c.processes);
      ASSERT_TRUE(report);
      ASSERT_EQ(report->items.size(), 1u);
      const auto& item = report->items[0];
      EXPECT_FALSE(item.skipped);
      EXPECT_EQ(item.entries_removed, 3 - c.kept.size());
      ASSERT_EQ(item.rejected.size(), c.rejected ? 1u : 0u);
      if (c.rejected) {
        EXPECT_EQ(item.rejected[0].params.at("path"), local / "Library/Caches/Google");
        EXPECT_EQ(item.rejected[0].code, c.processes.read ? "app_running_skip" : "processes_not_read");
      }
    }
    for (const char* name : {"Google", "Small", "Tiny"}) {
      bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
      EXPECT_EQ(fs::exists(local / ("Library/Caches/" + std::string(name))), kept) << name;
    }
  }
}

// Docker there but not to be asked is a failed line naming docker, never "Docker is not
// available".
TEST_F(CleanRunTest, ContainerToolThatCannotBeAskedIsAFailedLine) {
  tools.add(tools::docker_usr_local, "27.3.1\n");
  ::chmod(system_path(tools::docker_usr_local).c_str(), 0644);
  auto report = clean_targets(home.path(), {"docker_build_cache"}, false, {}, {});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->items.size(), 1u);
  const CleanItemReport& item = report->items[0];
  EXPECT_FALSE(item.skipped);
  EXPECT_EQ(item.bytes, 0u);
  ASSERT_EQ(item.errors.size(), 1u);
  EXPECT_TRUE(item.errors[0].starts_with("docker version: ")) << item.errors[0];
  EXPECT_EQ(to_json_text(to_json(item)["error_reasons"]), R"([{"kind":"tool_unavailable","tool":"docker"}])");
}

TEST_F(CleanRunTest, RowsSkippedWithTheirReasons) {
  const ProcessSnapshot not_read = ProcessSnapshot::not_read();
  struct Case {
    std::vector<std::string> ids;
    ProcessSnapshot processes;
    std::string id;       // the line looked at
    std::string code;     // its `skipped` record, "" for none
    std::string target;   // the record's target param
  };
  const Case cases[] = {
      {{"user_caches", "chrome_cache"}, {}, "chrome_cache", "already_included", "user_caches"},
      {{"chrome_cache", "user_caches/Google"}, {}, "chrome_cache", "already_included", "user_caches/Google"},
      {{"user_caches/Small", "user_caches"}, {}, "user_caches/Small", "already_included", "user_caches"},
      {{"app_support_caches", "app_support_caches/Code"}, {}, "app_support_caches", "breakdown_only", ""},
      {{"app_support_caches", "app_support_caches/Code"}, {}, "app_support_caches/Code", "", ""},
      {{"chrome_cache"}, kChromeRuns, "chrome_cache", "app_running_skip", ""},
      {{"docker_build_cache"}, {}, "docker_build_cache", "docker_unavailable", ""},
      // The process table not read: whatever has an owner that might run stays.
      {{"chrome_cache"}, not_read, "chrome_cache", "processes_not_read", ""},
      {{"user_caches/Google"}, not_read, "user_caches/Google", "processes_not_read", ""},
      {{"app_support_caches/Code"}, not_read, "app_support_caches/Code", "processes_not_read", ""},
      {{"npm_cache"}, not_read, "npm_cache", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto report = clean_targets(home.path(), c.ids, true, {}, c.processes);
    ASSERT_TRUE(report);
    auto by_id = lines(*report);
    ASSERT_TRUE(by_id.count(c.id));
    const CleanItemReport& item = *by_id[c.id];
    if (c.code.empty()) {
      EXPECT_FALSE(item.skipped);
      EXPECT_GT(item.bytes, 0u);
      continue;
    }
    ASSERT_TRUE(item.skipped);
    EXPECT_EQ(item.skipped->code, c.code);
    if (!c.target.empty()) { EXPECT_EQ(item.skipped->params.at("target"), c.target); }
    Json j = to_json(item);
    EXPECT_EQ(j["skipped_reason"], item.skipped->message);
  }
  // A skipped running row shows what it left alone and adds nothing to the sums.
  auto running = clean_targets(home.path(), {"chrome_cache"}, false, {}, kChromeRuns);
  ASSERT_TRUE(running);
  EXPECT_GT(running->items[0].bytes, 0u);
  EXPECT_EQ(running->total_bytes, 0u);
  EXPECT_TRUE(fs::exists(home / "Library/Caches/Google/Chrome/Default/Cache/data"));
}

// A group of its own at the scan that has since shrunk below a row of its own belongs to
// the small ones now: read whole, it is not found again, never "could not be read"; one
// with a part that cannot be read is.
TEST_F(CleanRunTest, AGroupThatShrankSinceTheScanIsNotFoundAgainNotUnread) {
  write_file(home / "Library/Caches/com.shrunk.App/data", std::string(6'000'000, 'd'));
  auto scan = clean_targets(home.path(), {"user_caches/com.shrunk.App"}, true, {}, {});
  ASSERT_TRUE(scan);
  ASSERT_GT(scan->items[0].bytes, 5'000'000u);
  write_file(home / "Library/Caches/com.shrunk.App/data", std::string(1'000, 'd'));

  auto shrunk = clean_targets(home.path(), {"user_caches/com.shrunk.App"}, true, {}, {});
  ASSERT_TRUE(shrunk);
  ASSERT_EQ(shrunk->items.size(), 1u);
  EXPECT_FALSE(shrunk->items[0].skipped) << to_json(shrunk->items[0]);
  EXPECT_EQ(shrunk->items[0].path, "");
  EXPECT_EQ(shrunk->items[0].bytes, 0u);
  EXPECT_EQ(to_json(shrunk->items[0])["skipped_reason"], Json(nullptr));

  // A part of it that cannot be read.
  struct FailInner : reads::ReadHook {
    std::string inner;
    int on_read(reads::Read, const std::string& path) override { return path.starts_with(inner) ? EACCES : 0; }
  } hook;
  make_dirs(home / "Library/Caches/com.shrunk.App/inner");
  hook.inner = canonical_path(home / "Library/Caches/com.shrunk.App/inner").value();
  reads::set_read_hook_for_tests(&hook);
  auto unread = clean_targets(home.path(), {"user_caches/com.shrunk.App"}, true, {}, {});
  reads::set_read_hook_for_tests(nullptr);
  ASSERT_TRUE(unread);
  ASSERT_TRUE(unread->items[0].skipped);
  EXPECT_EQ(unread->items[0].skipped->code, "not_read");
}

// A bucket folder belongs to whichever installed application its name leads to; an
// application whose identifier was not read may be that one. While such an application
// runs, no folder can be said to belong to no running application.
TEST_F(CleanRunTest, AGroupStaysWhileAnApplicationNotReadRuns) {
  const std::string bundle = tools.root() + "/Applications/Quiet.app";
  // A list that leads round in a loop could not be read; a broken one would be read as no list.
  fs::create_directories(bundle + "/Contents");
  fs::create_symlink("Info.plist", bundle + "/Contents/Info.plist");
  write_file(bundle + "/Contents/MacOS/Quiet", "binary");
  write_file(home / "Library/Caches/com.quiet.App/data", std::string(6'000'000, 'q'));  // a group of its own
  const ProcessSnapshot quiet_runs{std::string("Quiet\0", 6) + bundle + "/Contents/MacOS/Quiet"};
  for (const char* id : {"user_caches/com.quiet.App", "user_caches/Google", "app_support_caches/Code"}) {
    SCOPED_TRACE(id);
    auto report = clean_targets(home.path(), {id}, false, {}, quiet_runs);
    ASSERT_TRUE(report);
    const CleanItemReport& item = report->items.at(0);
    ASSERT_TRUE(item.skipped);
    EXPECT_EQ(item.skipped->code, "not_read");
    EXPECT_EQ(item.skipped->params.at("path"), bundle);
    EXPECT_EQ(report->total_bytes, 0u);
  }
  EXPECT_TRUE(fs::exists(home / "Library/Caches/com.quiet.App/data"));
  // Not running, it owns nothing that runs: the folder goes.
  auto report = clean_targets(home.path(), {"user_caches/com.quiet.App"}, false, {}, {});
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->items.at(0).skipped);
  EXPECT_FALSE(fs::exists(home / "Library/Caches/com.quiet.App"));
}

// The owner of a cache folder is found wherever applications are installed: in a suite's
// folder, or in a folder that is a link to another disk (where its processes show the real
// path). While it runs, its folder stays.
TEST_F(CleanRunTest, AGroupStaysWhileItsApplicationRunsFromASuiteOrLinkedFolder) {
  testing::TempDir elsewhere;
  const std::string apps = tools.root() + "/Applications";
  struct Case {
    std::string name;
    std::string installed;  // the suite folder the bundle lies in
    std::string link;       // when not empty: a link to `installed` in Applications
    bool runs;
  };
  const Case cases[] = {
      {"in a suite's folder", apps + "/Suite", "", true},
      {"in a linked folder", elsewhere / "Suite", apps + "/Linked", true},
      {"in a suite's folder, not running", apps + "/Suite", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bundle = c.installed + "/Runner.app";
    write_file(bundle + "/Contents/Info.plist",
               "<plist><dict><key>CFBundleIdentifier</key><string>com.acme.Runner</string></dict></plist>");
    if (!c.link.empty()) fs::create_directory_symlink(c.installed, c.link);
    write_file(home / "Library/Caches/com.acme.Runner/data", std::string(6'000'000, 'r'));
    const ProcessSnapshot processes =
        c.runs ? ProcessSnapshot{std::string("Runner\0", 7) + bundle + "/Contents/MacOS/Runner"} : ProcessSnapshot{};
    auto report = clean_targets(home.path(), {"user_caches/com.acme.Runner"}, false, {}, processes);
    ASSERT_TRUE(report);
    const CleanItemReport& item = report->items.at(0);
    EXPECT_EQ(item.skipped.has_value(), c.runs);
    if (item.skipped) {
      EXPECT_EQ(item.skipped->code, "app_running_skip");
    }
    EXPECT_EQ(fs::exists(home / "Library/Caches/com.acme.Runner/data"), c.runs);
    fs::remove_all(c.installed);
    if (!c.link.empty()) fs::remove(c.link);
  }
}

TEST_F(CleanRunTest, IdsThatRefuseTheWholeCallBeforeAnythingIsTouched) {
  const auto before = snapshot(home.path());
  for (const char* bad : {"no_such_target", "user_caches/", "user_caches/..", "user_caches/a/b", "other/x",
                          "user_caches/."}) {
    auto report = clean_targets(home.path(), {"npm_cache", bad}, false, {}, {});
    ASSERT_FALSE(report) << bad;
    EXPECT_EQ(to_api_error(report.error()).code, "unknown_target");
    EXPECT_EQ(to_api_error(report.error()).params.at("target"), bad);
  }
  EXPECT_EQ(snapshot(home.path()), before);
  // Repeats make one line; a whitelisted row makes none; an empty request is empty.
  auto report = clean_targets(home.path(), {"npm_cache", "npm_cache", "pip_cache"}, true, {{"pip_cache"}, {}}, {});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->items.size(), 1u);
  auto empty = clean_targets(home.path(), {}, false, {}, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->items.empty());
  EXPECT_EQ(to_json_text(to_json(*empty)),
            R"({"dry_run":false,"total_bytes":0,"items":[],"trashed_bytes":0,"permanent_bytes":0})");
}

TEST_F(CleanRunTest, TargetFoldersThatAreNotRealFoldersReportWhy) {
  TempHome local;
  make_dirs(local / "elsewhere");
  write_file(local / "elsewhere/keep", "k");
  fs::create_directories(local / ".npm");
  fs::create_directory_symlink(local / "elsewhere", local / ".npm/_cacache");
  write_file(local / "Library/Caches/pip", "a file");
  auto report = clean_targets(local.path(), {"npm_cache", "pip_cache", "yarn_cache"}, false, {}, {});
  ASSERT_TRUE(report);
  auto by_id = lines(*report);
  EXPECT_EQ(by_id["npm_cache"]->errors, std::vector<std::string>{local / ".npm/_cacache" + " não é um diretório real"});
  EXPECT_EQ(by_id["pip_cache"]->errors, std::vector<std::string>{local / "Library/Caches/pip" + " não é um diretório real"});
  EXPECT_TRUE(by_id["yarn_cache"]->errors.empty());  // missing: nothing to do
  EXPECT_EQ(by_id["yarn_cache"]->bytes, 0u);
  EXPECT_TRUE(fs::exists(local / "elsewhere/keep"));
}

// A folder on the way swapped again and again with a link to another folder inside the
// home folder while cleans run: whatever the timing, nothing of that folder is moved.
TEST_F(CleanRunTest, AFolderSwappedForALinkInsideTheHomeIsNeverCleaned) {
  const std::string npm = home / ".npm";
  const std::string link = home / "npm-link";
  fs::create_symlink(home / "Projects/npm", link);
  int moved = 0;
  for (int round = 0; round < 40; ++round) {
    write_file(home / "Projects/npm/_cacache/victim", "v");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (int i = 0; i < 200000 && !stop; ++i) (void)platform::exchange_paths(npm, link);
    });
    (void)clean_targets(home.path(), {"npm_cache"}, false, {}, {});
    stop = true;
    swapper.join();
    if (fs::is_symlink(npm)) {
      ASSERT_EQ(platform::exchange_paths(npm, link), 0);
    }
    if (!fs::exists(home / "Projects/npm/_cacache/victim")) ++moved;
  }
  EXPECT_EQ(moved, 0);
}

TEST_F(CleanRunTest, ContainerToolRowsRemoveForGoodThroughTheTool) {
  tools.add_script(tools::docker_usr_local,
                   "echo \"$*\" >> \"$(dirname \"$0\")/docker.log\"\n"
                   "case \"$1\" in\n"
                   "version) echo 27.3.1 ;;\n"
                   "images) printf 'aaa 1.5GB\\nbbb 500MB\\n' ;;\n"
                   "image) exit 0 ;;\n"
                   "ps) printf 'c1\\t1kB\\nc2\\t1kB\\nc3\\t1kB\\nc4\\t1kB\\n' ;;\n"
                   "inspect) for i in c1 c2 c3 c4; do printf '%sffff\\t2015-07-03 02:39:00 +0000 UTC\\n' $i; done ;;\n"
                   "rm) [ \"$2\" = c3 ] && { echo 'busy' >&2; exit 1; }; exit 0 ;;\n"
                   "esac");
  const std::vector<std::string> ids = {"docker_dangling_images", "docker_stopped_old"};
  auto dry = clean_targets(home.path(), ids, true, {}, {});
  ASSERT_TRUE(dry);
  EXPECT_EQ(dry->items[0].path, "docker://dangling-images");
  EXPECT_EQ(dry->items[0].bytes, 2'000'000'000u);
  EXPECT_EQ(dry->items[1].entries_removed, 4u);
  EXPECT_EQ(dry->permanent_bytes, dry->total_bytes);
  auto log = read_file(tools.root() + "/usr/local/bin/docker.log");
  EXPECT_EQ(log.find("prune"), std::string::npos);
  EXPECT_EQ(log.find("rm "), std::string::npos);

  auto real = clean_targets(home.path(), ids, false, {}, {});
  ASSERT_TRUE(real);
  EXPECT_EQ(real->items[0].entries_removed, 2u);
  EXPECT_EQ(real->items[1].entries_removed, 3u);
  EXPECT_EQ(real->items[1].bytes, 3000u);
  ASSERT_EQ(real->items[1].errors.size(), 1u);
  EXPECT_TRUE(real->items[1].errors[0].starts_with("c3: docker rm falhou: busy"));
  EXPECT_EQ(real->trashed_bytes, 0u);
}

// A clean killed at any point leaves every item either where it was or restorable from the
// history: the child runs a real clean of many cache folders and is killed once a random
// number of them has reached the Trash; undo of every recorded session must then bring
// back all that moved.
TEST(CleanRunKilled, EveryMovedItemIsInPlaceOrRestoredByUndo) {
  TempHome home;
  StandInTools tools;
  constexpr int kItems = 200;
  auto item = [&](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Library/Caches/c%04d", i);
    return home / name;
  };
  for (int i = 0; i < kItems; ++i) write_file(item(i) + "/data", std::to_string(i));
  std::mt19937 random(20261214);
  const int trials = 6;
  for (int trial = 0; trial < trials; ++trial) {
    // Spread over the run: a kill after 1 to kItems - 1 moves, plus a few microseconds.
    const int after = 1 + static_cast<int>(random() % (kItems - 1));
    const unsigned extra_us = random() % 300;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto report = clean_selected_worker({"user_caches"}, false, {});
      ::_exit(report ? 0 : 1);
    }
    int status = 0;
    for (;;) {
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      std::error_code ec;
      auto trashed = std::distance(fs::directory_iterator(home / ".Trash", ec), fs::directory_iterator());
      if (!ec && trashed >= after) {
        ::usleep(extra_us);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        break;
      }
      ::usleep(200);  // leave the processor to the clean
    }
    auto history = trash_history();
    ASSERT_TRUE(history);
    for (const auto& session : history->sessions) ASSERT_TRUE(restore_trash_session(session.id)) << trial;
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(read_file(item(i) + "/data"), std::to_string(i)) << "trial " << trial;
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(home / ".Trash", ec)) << "trial " << trial;
  }
}

}  // namespace
}  // namespace nimbra
