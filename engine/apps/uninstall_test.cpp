#include "engine/apps/uninstall.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "engine/apps/app_paths.h"
#include "engine/apps/bundle_fixtures.h"
#include "engine/apps/bundle_ids.h"
#include "engine/apps/orphans.h"
#include "engine/core/app_data.h"
#include "engine/core/paths.h"
#include "engine/trash/history.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::make_bundle;

// The URL text the Dock keeps for a path: spaces escaped.
std::string file_url(const std::string& path) {
  std::string out = "file://";
  for (char c : path) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

// A Dock whose persistent apps hold the fixture application (with and without the final
// slash) and one other application.
std::string dock_export(const std::string& app) {
  auto tile = [](const std::string& url) {
    return "<dict><key>tile-data</key><dict><key>file-data</key><dict><key>_CFURLString</key><string>" + url +
           "</string><key>_CFURLStringType</key><integer>15</integer></dict></dict></dict>";
  };
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>persistent-apps</key><array>)" +
         tile(file_url(app) + "/") + tile("file:///Applications/Other.app/") + "</array><key>recent-apps</key><array>" +
         tile(file_url(app)) + "</array><key>tilesize</key><integer>48</integer></dict></plist>\n";
}

struct UninstallRun : ::testing::Test {
  testing::TempHome home;
  testing::StandInTools tools;
  std::string lib = home / "Library";
  std::string app;  // as the caller names it
  std::string real_app;

  void SetUp() override {
    app = make_bundle(tools.root() + "/Applications/Acme Notes.app",
                      {{"CFBundleIdentifier", "com.acme.Notes"}, {"CFBundleName", "Acme Notes"}});
    testing::write_file(app + "/Contents/MacOS/Acme Notes", "binary");
    real_app = *canonical_path(app);
    for (const char* rel : {"Caches/com.acme.Notes/cache.db", "Preferences/com.acme.Notes.plist",
                            "Containers/com.acme.Notes/Data/file", "LaunchAgents/com.acme.Notes.plist"})
      testing::write_file(lib + "/" + rel, "data");
    tools.add_script("/usr/bin/defaults",
                     "if [ \"$1\" = export ]; then cat \"$0.export\"; exit 0; fi\n"
                     "cp \"$3\" \"$0.imported\"; ls -l \"$3\" | cut -c1-10 > \"$0.mode\"; exit 0");
    testing::write_file(tools.root() + "/usr/bin/defaults.export", dock_export(real_app));
    tools.add("/usr/bin/pgrep", "412\n");
    tools.add("/bin/kill", "");
    // The script spans lines, so the one-line argv log cannot hold it: kept in a file.
    tools.add_script("/usr/bin/osascript", "printf '%s' \"$2\" > \"$0.script\"; echo removed");
  }

  std::vector<std::string> planned_paths() const {
    return {real_app, lib + "/Caches/com.acme.Notes", lib + "/Preferences/com.acme.Notes.plist",
            lib + "/Containers/com.acme.Notes", lib + "/LaunchAgents/com.acme.Notes.plist"};
  }
  std::vector<TrashSession> sessions() const { return load_trash_history(*app_data_dir()).sessions; }
  // The argv lines of `defaults` that were imports.
  std::vector<std::string> imports() const {
    std::vector<std::string> out;
    for (const auto& line : tools.calls("/usr/bin/defaults"))
      if (line.starts_with("import")) out.push_back(line);
    return out;
  }
};

TEST_F(UninstallRun, MovesThePlanRecordsOneSessionAndRestoringPutsEverythingBack) {
  const WholeTrashBatchesForTests whole_batches;  // a busy machine checks slowly
  const std::uint64_t flushes = trash_journal_flushes();
  auto report = uninstall_with_options_worker(app, UninstallOptions{{}, false, false, false, false});
  ASSERT_TRUE(report) << to_api_error(report.error()).message;
  // Noted for undo in two flushes: the bundle alone, then its leftovers together.
  EXPECT_EQ(trash_journal_flushes() - flushes, 2u);
  EXPECT_EQ(report->trashed, planned_paths());
  EXPECT_EQ(report->errors, std::vector<std::string>{});
  for (const auto& path : planned_paths()) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;

  std::uint64_t planned = 0;
  for (const auto& item : report->plan.items) planned += item.size_bytes;
  EXPECT_EQ(report->plan.total_bytes, planned);
  auto history = sessions();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].source, "uninstall");
  EXPECT_EQ(history[0].bytes, planned);
  ASSERT_EQ(history[0].entries.size(), planned_paths().size());

  auto restored = restore_trash_session(history[0].id);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->skipped.size(), 0u);
  for (const auto& path : planned_paths()) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_EQ(testing::read_file(lib + "/Caches/com.acme.Notes/cache.db"), "data");
  EXPECT_EQ(testing::read_file(real_app + "/Contents/MacOS/Acme Notes"), "binary");
  // Nothing was asked of the Dock or the login items.
  EXPECT_EQ(imports(), std::vector<std::string>{});
  EXPECT_EQ(tools.calls("/usr/bin/osascript"), std::vector<std::string>{});
}

TEST_F(UninstallRun, UntickedPathsStayAndTheTotalCountsWhatMoved) {
  const std::string kept = lib + "/Preferences/com.acme.Notes.plist";
  auto report = uninstall_with_options_worker(app, UninstallOptions{{kept}, false, false, false, false});
  ASSERT_TRUE(report);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(report->trashed.size(), planned_paths().size() - 1);
  ASSERT_EQ(sessions().size(), 1u);
  EXPECT_EQ(sessions()[0].bytes, report->plan.total_bytes);
}

TEST_F(UninstallRun, DockAndLoginItemFollowTheBundleIntoTheTrash) {
  auto report = uninstall_with_options_worker(app, UninstallOptions{{}, false, false, true, true});
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->dock_removed);
  EXPECT_TRUE(report->login_item_removed);
  EXPECT_EQ(report->errors, std::vector<std::string>{});
  EXPECT_TRUE(report->extras.in_dock);

  // The imported preferences lost both tiles of the application and kept the other one.
  ASSERT_EQ(imports().size(), 1u);
  const std::string imported = testing::read_file(tools.root() + "/usr/bin/defaults.imported");
  EXPECT_EQ(imported.find(file_url(real_app)), std::string::npos);
  EXPECT_NE(imported.find("file:///Applications/Other.app/"), std::string::npos);
  EXPECT_NE(imported.find("<key>tilesize</key>"), std::string::npos);
  // A private file of our own, deleted after the import.
  EXPECT_EQ(testing::read_file(tools.root() + "/usr/bin/defaults.mode"), "-rw-------\n");
  const std::string file = imports()[0].substr(std::string("import\tcom.apple.dock\t").size());
  EXPECT_TRUE(fs::path(file.substr(0, file.size() - 1)).filename().string().starts_with("nimbra-dock-"));
  EXPECT_FALSE(fs::exists(file.substr(0, file.size() - 1)));
  EXPECT_EQ(tools.calls("/usr/bin/pgrep"), std::vector<std::string>{"-x\tDock\t"});
  EXPECT_EQ(tools.calls("/bin/kill"), std::vector<std::string>{"412\t"});
  EXPECT_NE(testing::read_file(tools.root() + "/usr/bin/osascript.script").find("delete login item \"Acme Notes\""),
            std::string::npos);
}

TEST_F(UninstallRun, ToolFailuresAreTextsAndTheRunGoesOn) {
  tools.add_script("/usr/bin/defaults",
                   "if [ \"$1\" = export ]; then cat \"$0.export\"; exit 0; fi\necho 'import refused' >&2; exit 1");
  tools.add("/usr/bin/osascript", "", 1, "not authorised to send Apple events\n");
  auto report = uninstall_with_options_worker(app, UninstallOptions{{}, false, false, true, true});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->trashed, planned_paths());
  EXPECT_FALSE(report->dock_removed);
  EXPECT_FALSE(report->login_item_removed);
  EXPECT_EQ(report->errors, (std::vector<std::string>{"Dock: import refused",
                                                      "Login: not authorised to send Apple events"}));
  // Each failure names the program that failed, beside the text it gave.
  EXPECT_EQ(to_json_text(to_json(*report)["error_reasons"]),
            R"([{"kind":"tool_failed","tool":"defaults"},{"kind":"tool_failed","tool":"osascript"}])");
  EXPECT_EQ(tools.calls("/bin/kill"), std::vector<std::string>{});
}

// The tiles are gone once the changed preferences are imported. When pgrep cannot tell
// which Dock runs, the running Dock is not restarted: that is said beside `dock_removed`,
// which keeps its meaning, and nothing is signalled.
TEST_F(UninstallRun, ADockThatCouldNotBeRestartedIsStillRemovedAndTheRestartIsReported) {
  struct Case {
    const char* name;
    std::function<void()> pgrep;
    std::string restart;  // dock_restart_failed as JSON
    std::vector<std::string> killed;
  };
  const std::vector<Case> cases = {
      {"pid list", [&] { tools.add("/usr/bin/pgrep", "412\n"); }, "null", {"412\t"}},
      {"no Dock runs", [&] { tools.add("/usr/bin/pgrep", "", 1); }, "null", {}},
      // pgrep ran well: what it printed could not be read as the Docks to restart.
      {"answer that is no pid list", [&] { tools.add("/usr/bin/pgrep", "Dock is busy\n"); },
       R"({"kind":"not_read","tool":"pgrep"})", {}},
      {"pgrep fails", [&] { tools.add("/usr/bin/pgrep", "", 3, "it broke\n"); }, R"({"kind":"tool_failed","tool":"pgrep"})", {}},
      {"pgrep missing", [&] { fs::remove(tools.root() + "/usr/bin/pgrep"); },
       R"({"kind":"tool_unavailable","tool":"pgrep"})", {}},
  };
  for (const auto& c : cases) {
    // Each run moves the bundle: put a fresh one in its place.
    make_bundle(tools.root() + "/Applications/Acme Notes.app",
                {{"CFBundleIdentifier", "com.acme.Notes"}, {"CFBundleName", "Acme Notes"}});
    fs::remove(tools.root() + "/bin/kill.argv");
    c.pgrep();
    auto report = uninstall_with_options_worker(app, UninstallOptions{{}, false, false, true, false});
    ASSERT_TRUE(report) << c.name;
    EXPECT_TRUE(report->dock_removed) << c.name;
    EXPECT_EQ(report->errors, std::vector<std::string>{}) << c.name;
    const Json json = to_json(*report);
    EXPECT_EQ(to_json_text(json.value("dock_restart_failed", Json("absent"))), c.restart) << c.name;
    EXPECT_EQ(tools.calls("/bin/kill"), c.killed) << c.name;
  }
}

TEST_F(UninstallRun, AMissingOsascriptIsNamedAsNotRunnable) {
  // Debian has no osascript: the login item's removal says which program could not start.
  fs::remove(tools.root() + "/usr/bin/osascript");
  auto report = uninstall_with_options_worker(app, UninstallOptions{{}, false, false, false, true});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->errors.size(), 1u);
  EXPECT_EQ(report->errors[0], "Login: " + CoreError::os_error_text(ENOENT));
  EXPECT_EQ(to_json_text(to_json(*report)["error_reasons"]), R"([{"kind":"tool_unavailable","tool":"osascript"}])");
}

TEST_F(UninstallRun, ResetModeAndPreviewsNeverTouchTheDockOrTheLoginItems) {
  struct Case {
    const char* name;
    UninstallOptions options;
  };
  const std::vector<Case> cases = {
      {"reset mode", {{real_app}, false, true, true, true}},
      {"bundle unticked", {{real_app}, false, false, true, true}},
      {"preview", {{}, true, false, true, true}},
  };
  for (const auto& c : cases) {
    auto report = uninstall_with_options_worker(app, c.options);
    ASSERT_TRUE(report) << c.name;
    EXPECT_FALSE(report->dock_removed) << c.name;
    EXPECT_FALSE(report->login_item_removed) << c.name;
    EXPECT_TRUE(fs::exists(real_app)) << c.name;
    EXPECT_EQ(imports(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(tools.calls("/usr/bin/osascript"), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(UninstallRun, ANameWithAQuoteNeverReachesTheScript) {
  const std::string quoted = make_bundle(tools.root() + "/Applications/Say \"Hi\".app",
                                         {{"CFBundleIdentifier", "com.acme.Hi"}});
  auto report = uninstall_with_options_worker(quoted, UninstallOptions{{}, false, false, false, true});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->plan.app.name, "Say \"Hi\"");
  EXPECT_FALSE(fs::exists(quoted));
  EXPECT_FALSE(report->login_item_removed);
  EXPECT_EQ(report->errors, std::vector<std::string>{});
  EXPECT_EQ(tools.calls("/usr/bin/osascript"), std::vector<std::string>{});
}

TEST_F(UninstallRun, WhenTheBundleCannotMoveItsDataStay) {
  // A bundle on another volume than the home folder cannot go to the home folder's Trash.
  struct stat shm{}, here{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(home.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at hand";
  const std::string volume = "/dev/shm/nimbra-uninstall-test-" + std::to_string(::getpid());
  const std::string far_app = make_bundle(volume + "/Far.app", {{"CFBundleIdentifier", "com.acme.Far"}});
  fs::create_directory_symlink(volume, home / "Applications");
  testing::write_file(lib + "/Caches/com.acme.Far/cache.db", "data");

  auto report = uninstall_with_options_worker(home / "Applications/Far.app", UninstallOptions{{}, false, false, true, true});
  ASSERT_TRUE(report) << to_api_error(report.error()).message;
  EXPECT_EQ(report->trashed, std::vector<std::string>{});
  EXPECT_EQ(report->errors,
            std::vector<std::string>{*canonical_path(far_app) + ": trashItemAtURL failed: Invalid cross-device link"});
  EXPECT_EQ(to_json_text(to_json(*report)["error_reasons"]), R"([{"kind":"other_volume"}])");
  EXPECT_EQ(report->plan.items.size(), 2u);
  EXPECT_EQ(report->plan.total_bytes, 0u);
  EXPECT_TRUE(fs::exists(far_app));
  EXPECT_TRUE(fs::exists(lib + "/Caches/com.acme.Far/cache.db"));
  EXPECT_FALSE(report->dock_removed);
  EXPECT_EQ(imports(), std::vector<std::string>{});
  EXPECT_EQ(tools.calls("/usr/bin/osascript"), std::vector<std::string>{});
  EXPECT_EQ(sessions().size(), 0u);
  fs::remove_all(volume);
}

TEST_F(UninstallRun, ARunningApplicationIsFoundByItsRealPathAndOnlyPreviewed) {
  // The process table of the fixture: one process whose executable lies in the bundle.
  testing::write_file(tools.root() + "/proc/412/comm", "Acme Notes\n");
  fs::create_symlink(real_app + "/Contents/MacOS/Acme Notes", tools.root() + "/proc/412/exe");
  fs::create_directory_symlink(tools.root() + "/Applications", tools.root() + "/Apps");
  for (const std::string& given : {app + "/", tools.root() + "/Apps/Acme Notes.app"}) {
    auto preview = uninstall_app_worker(given, true);
    ASSERT_TRUE(preview) << given;
    EXPECT_TRUE(preview->plan.app_running) << given;
    auto real = uninstall_app_worker(given, false);
    ASSERT_FALSE(real) << given;
    EXPECT_EQ(to_api_error(real.error()).code, "app_open_close_first") << given;
  }
  for (const auto& path : planned_paths()) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(sessions().size(), 0u);
}

// A process table that cannot be read is no table where nothing runs: whether the
// application is open is not known, so neither the preview nor the run goes ahead.
TEST_F(UninstallRun, WhetherTheApplicationRunsMustBeRead) {
  fs::remove_all(tools.root() + "/proc");
  for (bool dry_run : {true, false}) {
    auto answer = uninstall_app_worker(app, dry_run);
    ASSERT_FALSE(answer) << dry_run;
    ApiError e = to_api_error(answer.error());
    EXPECT_EQ(e.code, "processes_not_read");
    EXPECT_EQ(e.params["reason_kind"], "not_read");
  }
  for (const auto& path : planned_paths()) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(sessions().size(), 0u);
  // A path that is no application is still refused as such first.
  auto folder = uninstall_app_worker(tools.root() + "/Applications/None.app", true);
  ASSERT_FALSE(folder);
  EXPECT_EQ(to_api_error(folder.error()).code, "io");
}

TEST_F(UninstallRun, OnlyWhatThePlanCheckedMoves) {
  auto plan = plan_leftovers(home.path(), app_folders(home.path()), app, UninstallOptions{{real_app}, false, false},
                             installed_bundle_ids(home.path()), false);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->items.size(), 4u);
  // After the plan was made: the cache folder is replaced by another one, and the
  // Containers folder by a link to a folder outside the home folder.
  fs::rename(lib + "/Caches/com.acme.Notes", lib + "/Caches.old");  // kept, so the new one gets another inode
  testing::write_file(lib + "/Caches/com.acme.Notes/new.db", "new");
  testing::TempDir outside;
  testing::write_file(outside / "Containers/com.acme.Notes/keep", "keep");
  fs::rename(lib + "/Containers", lib + "/Containers.old");
  fs::create_directory_symlink(outside / "Containers", lib + "/Containers");

  UninstallReport report;
  report.plan = std::move(*plan);
  move_plan_to_trash(report);
  EXPECT_EQ(report.trashed, (std::vector<std::string>{lib + "/Preferences/com.acme.Notes.plist",
                                                      lib + "/LaunchAgents/com.acme.Notes.plist"}));
  EXPECT_EQ(report.errors, (std::vector<std::string>{
                               lib + "/Caches/com.acme.Notes: mudou desde a verificação",
                               lib + "/Containers/com.acme.Notes: a folder on the way is a symbolic link"}));
  EXPECT_EQ(testing::read_file(lib + "/Caches/com.acme.Notes/new.db"), "new");
  EXPECT_EQ(testing::read_file(outside / "Containers/com.acme.Notes/keep"), "keep");
  EXPECT_EQ(report.plan.total_bytes, report.plan.items[1].size_bytes + report.plan.items[3].size_bytes);
}

// A reading that fails is never an answer of "none": a running application whose program
// is not shown, an application behind a link that leads nowhere, one in a linked folder,
// one known only by its wrapped bundle, an Info.plist that is a link to nowhere. For each,
// the helper folder of another application (Pro.app, "com.acme.Notes.Pro") is never
// planned, and the answer names what could not be read.
TEST_F(UninstallRun, AReadingThatFailsNeverWidensThePlan) {
  const std::string apps = tools.root() + "/Applications";
  const std::string pro_data = lib + "/Application Support/com.acme.Notes.Pro";
  const std::string gone = tools.root() + "/Volumes/Gone";
  testing::TempDir elsewhere;
  auto pro_in = [&](const std::string& folder) {
    make_bundle(folder + "/Pro.app", {{"CFBundleIdentifier", "com.acme.Notes.Pro"}});
  };
  auto process = [&](const std::string& cmdline) {
    testing::write_file(tools.root() + "/proc/412/comm", "Acme Notes\n");
    if (!cmdline.empty()) testing::write_file(tools.root() + "/proc/412/cmdline", cmdline);
  };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string target;        // the application uninstalled; the fixture's when empty
    std::string refused;       // the code of the refusal, or empty for a plan
    std::string not_read;      // what the plan names as not read, when it leaves Pro's data out
    bool running = false;
    bool orphans_refused = false;
  };
  const std::string wrapped = apps + "/Wrapped.app";
  const std::string linked_info = apps + "/Linked Info.app";
  const Case cases[] = {
      {"healthy: Pro installed beside it", [&] { pro_in(apps); }, "", "", "", false, false},
      // Another user's process: its exe link is not shown, its command line is.
      {"program shown only by its command line",
       [&] {
         pro_in(apps);
         process(real_app + "/Contents/MacOS/Acme Notes\0--sync\0"s);
       },
       "", "", "", true, false},
      {"program not read at all",
       [&] {
         pro_in(apps);
         process("");
       },
       "", "processes_not_read", "", false, false},
      {"application on a disk not connected",
       [&] { fs::create_directory_symlink(gone + "/Pro.app", apps + "/Pro.app"); }, "", "", apps + "/Pro.app",
       false, true},
      {"application in a linked folder",
       [&] {
         pro_in(elsewhere / "Suite");
         fs::create_directory_symlink(elsewhere / "Suite", apps + "/Suite");
       },
       "", "", "", false, false},
      {"home Applications on a disk not connected",
       [&] { fs::create_directory_symlink(gone + "/Apps", home / "Applications"); }, "", "", home / "Applications",
       false, true},
      {"system application known by its wrapped bundle",
       [&] {
         testing::make_dirs(wrapped + "/Contents");
         testing::write_info_plist(wrapped + "/WrappedBundle/Info.plist", {{"CFBundleIdentifier", "com.apple.Wrapped"}});
       },
       wrapped, "protected_app", "", false, false},
      {"Info.plist a link to a disk not connected",
       [&] {
         testing::make_dirs(linked_info + "/Contents");
         fs::create_symlink(gone + "/Info.plist", linked_info + "/Contents/Info.plist");
       },
       linked_info, "not_read", "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(pro_data + "/state", "Pro's own");
    c.arrange();
    auto preview = uninstall_app_worker(c.target.empty() ? app : c.target, true);
    if (!c.refused.empty()) {
      ASSERT_FALSE(preview);
      EXPECT_EQ(to_api_error(preview.error()).code, c.refused);
    } else {
      ASSERT_TRUE(preview);
      EXPECT_EQ(preview->plan.app_running, c.running);
      for (const auto& item : preview->plan.items) EXPECT_NE(item.path, pro_data);
      if (c.not_read.empty()) {
        EXPECT_TRUE(preview->plan.left_out.empty());
      } else {
        EXPECT_NE(std::find(preview->plan.left_out.begin(), preview->plan.left_out.end(), pro_data),
                  preview->plan.left_out.end());
        EXPECT_EQ(preview->plan.apps_not_read, std::vector<std::string>{c.not_read});
      }
      if (c.running) {
        auto real = uninstall_app_worker(app, false);
        ASSERT_FALSE(real);
        EXPECT_EQ(to_api_error(real.error()).code, "app_open_close_first");
        EXPECT_TRUE(fs::exists(real_app));
      }
    }
    auto orphans = scan_orphan_groups();
    EXPECT_EQ(!orphans, c.orphans_refused);
    if (!orphans) {
      EXPECT_EQ(to_api_error(orphans.error()).code, "not_read");
    }
    EXPECT_EQ(testing::read_file(pro_data + "/state"), "Pro's own");
    // The next case starts from the fixture again.
    for (const auto& path : {apps + "/Pro.app", apps + "/Suite", home / "Applications", wrapped, linked_info,
                             tools.root() + "/proc/412"})
      fs::remove_all(path);
  }
}

}  // namespace
}  // namespace nimbra
