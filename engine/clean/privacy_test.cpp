#include "engine/clean/privacy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/testing/fixture.h"
#include "engine/core/app_data.h"
#include "engine/core/json.h"
#include "engine/core/paths.h"
#include "engine/trash/history.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::make_dirs;
using testing::StandInTools;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

const std::string kChromeData = "Library/Application Support/Google/Chrome";
const std::string kFirefoxData = "Library/Application Support/Firefox/Profiles";
const std::string kLists = "Library/Application Support/com.apple.sharedfilelist";

// Profiles of a Chromium browser and of Firefox, Safari's history and the recent-items lists.
class PrivacyTest : public ::testing::Test {
 protected:
  TempHome home;
  StandInTools tools;  // an empty process table

  void SetUp() override {
    write_file(home / (kChromeData + "/Default/History"), std::string(4000, 'h'));
    write_file(home / (kChromeData + "/Default/Cookies"), "c");
    write_file(home / (kChromeData + "/Profile 2/Network/Cookies"), "c");
    write_file(home / (kChromeData + "/Profile/History"), "not a profile");
    write_file(home / (kChromeData + "/Profiles/History"), "not a profile");
    write_file(home / "Library/Caches/Google/Chrome/Default/Cache/data", std::string(5000, 'd'));
    write_file(home / (kFirefoxData + "/abc.default/cookies.sqlite"), "c");
    write_file(home / (kFirefoxData + "/abc.default/logins.json"), "{}");
    write_file(home / "outside-target", "o");
    fs::create_symlink(home / "outside-target", home / (kFirefoxData + "/abc.default/cookies.sqlite-wal"));
    write_file(home / "Library/Caches/Firefox/Profiles/abc.default/cache2/x", "x");
    write_file(home / "Library/Safari/History.db", "s");
    write_file(home / (kLists + "/com.apple.LSSharedFileList.RecentDocuments.sfl2"), "r");
    write_file(home / (kLists + "/com.apple.LSSharedFileList.FavoriteItems.sfl2"), "f");
    write_file(home / (kLists + "/com.apple.LSSharedFileList.ApplicationRecentDocuments/com.foo.sfl3"), "a");
    write_file(home / (kLists + "/com.apple.LSSharedFileList.ApplicationRecentDocuments/notes.txt"), "n");
  }
};

TEST(PrivacyIds, ParsesOnlyExactIds) {
  EXPECT_EQ(privacy_ids().size(), 31u);
  EXPECT_EQ(privacy_ids().front(), "safari:cache");
  EXPECT_EQ(privacy_ids().back(), "system:recent_items");
  auto chrome = parse_privacy_id("chrome:cookies");
  ASSERT_TRUE(chrome);
  EXPECT_EQ(*chrome, (PrivacyIdInfo{"chrome", "Google Chrome", "com.google.Chrome", "chrome_cache", PrivacyKind::cookies}));
  auto system = parse_privacy_id("system:recent_items");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->app_name, "macOS");
  EXPECT_FALSE(system->cache_target_id);
  for (const char* bad : {"Chrome:cookies", "chrome:Cookies", "chrome:recent_items", "system:cache", "chrome:cookies:x",
                          "chrome", ":cookies", "chrome:", "", "opera:cache"})
    EXPECT_FALSE(parse_privacy_id(bad)) << bad;
}

TEST_F(PrivacyTest, ScanFindsTheTracesOfEachEngineAndProfile) {
  auto rows = scan_privacy_targets(privacy_ids(), home.path(), {});
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& r : rows) found[r.id] = r.paths;
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"safari:history", "chrome:cache", "chrome:history", "chrome:cookies",
                                           "firefox:cache", "firefox:cookies", "firefox:passwords",
                                           "system:recent_items"}));
  EXPECT_EQ(found["chrome:history"], std::vector<std::string>{home / (kChromeData + "/Default/History")});
  EXPECT_EQ(found["chrome:cookies"], (std::vector<std::string>{home / (kChromeData + "/Default/Cookies"),
                                                               home / (kChromeData + "/Profile 2/Network/Cookies")}));
  EXPECT_EQ(found["chrome:cache"], std::vector<std::string>{home / "Library/Caches/Google/Chrome/Default"});
  // The linked database file is neither listed nor moved.
  EXPECT_EQ(found["firefox:cookies"], std::vector<std::string>{home / (kFirefoxData + "/abc.default/cookies.sqlite")});
  EXPECT_EQ(found["system:recent_items"],
            (std::vector<std::string>{
                home / (kLists + "/com.apple.LSSharedFileList.RecentDocuments.sfl2"),
                home / (kLists + "/com.apple.LSSharedFileList.ApplicationRecentDocuments/com.foo.sfl3")}));
  for (const auto& r : rows) {
    EXPECT_EQ(r.default_selected, r.kind == PrivacyKind::cache) << r.id;
    EXPECT_FALSE(r.running);
  }
  EXPECT_EQ(to_json(rows[2]).dump(),
            R"({"id":"chrome:history","owner":"chrome","app_name":"Google Chrome","bundle_id":"com.google.Chrome",)"
            R"("kind":"history","default_selected":false,"running":false,"paths":[")" +
                home / (kChromeData + "/Default/History") + R"("],"bytes":)" + std::to_string(rows[2].bytes) + R"(,"not_read":[]})");

  TempHome empty;
  EXPECT_TRUE(scan_privacy_targets(privacy_ids(), empty.path(), {}).empty());
}

TEST_F(PrivacyTest, ARealCleanOfTwoEnginesIsOneSessionThatPutsEverythingBack) {
  const std::vector<std::string> ids = {"chrome:history", "chrome:cookies", "firefox:cookies", "firefox:history",
                                        "safari:passwords", "not:an-id", "system:recent_items"};
  auto dry = clean_privacy_worker(ids, true);
  ASSERT_TRUE(dry);
  const WholeTrashBatchesForTests whole_batches;  // a busy machine checks slowly
  const std::uint64_t flushes = trash_journal_flushes();
  auto real = clean_privacy_worker(ids, false);
  ASSERT_TRUE(real);
  // The six moves are noted for undo together, not one flush each.
  EXPECT_LE(trash_journal_flushes() - flushes, 2u);
  ASSERT_EQ(real->items.size(), 6u);
  for (std::size_t i = 0; i < real->items.size(); ++i) {
    EXPECT_EQ(real->items[i].paths, dry->items[i].paths);
    EXPECT_EQ(real->items[i].trashed, real->items[i].paths);
    EXPECT_TRUE(real->items[i].errors.empty());
    EXPECT_TRUE(dry->items[i].trashed.empty());
    EXPECT_EQ(real->items[i].bytes, dry->items[i].bytes);
  }
  EXPECT_TRUE(real->items[3].paths.empty());  // Firefox history: no file of its own
  EXPECT_TRUE(real->items[4].paths.empty());  // Safari passwords live in the Keychain
  EXPECT_GT(real->total_bytes, 0u);
  EXPECT_FALSE(fs::exists(home / (kChromeData + "/Default/History")));
  EXPECT_TRUE(fs::exists(home / "outside-target"));

  auto dir = app_data_dir();
  ASSERT_TRUE(dir);
  auto history = load_trash_history(*dir);
  ASSERT_EQ(history.sessions.size(), 1u);
  EXPECT_EQ(history.sessions[0].source, "privacy");
  EXPECT_EQ(history.sessions[0].bytes, real->total_bytes);
  EXPECT_EQ(history.sessions[0].entries.size(), 6u);
  auto restored = restore_trash_session(history.sessions[0].id);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->restored.size(), 6u);
  EXPECT_TRUE(fs::exists(home / (kChromeData + "/Profile 2/Network/Cookies")));
}

TEST_F(PrivacyTest, ARunningBrowserIsSkippedAndLeftOutOfTheSums) {
  const std::vector<std::string> chrome = {std::string("Google Chrome\0/x/Google Chrome.app/y", 35)};
  for (const auto& r : scan_privacy_targets(privacy_ids(), home.path(), chrome))
    EXPECT_EQ(r.running, r.owner == "chrome") << r.id;
  auto report = clean_privacy_items({"chrome:cache", "firefox:cache"}, false, home.path(), chrome);
  ASSERT_EQ(report.items.size(), 2u);
  EXPECT_TRUE(report.items[0].skipped_running);
  EXPECT_TRUE(report.items[0].trashed.empty());
  EXPECT_GT(report.items[0].bytes, 0u);
  EXPECT_EQ(report.total_bytes, report.items[1].bytes);
  EXPECT_TRUE(fs::exists(home / "Library/Caches/Google/Chrome/Default/Cache/data"));
  EXPECT_TRUE(fs::is_directory(home / "Library/Caches/Firefox/Profiles"));  // the root stays
  EXPECT_FALSE(fs::exists(home / "Library/Caches/Firefox/Profiles/abc.default"));
}

// Whether a browser runs could not be read: its traces stay, each with that reason, and
// the traces of no browser go as usual.
TEST_F(PrivacyTest, ABrowserThatMayRunIsLeftWithTheReason) {
  for (bool dry_run : {true, false}) {
    auto report = clean_privacy_items({"chrome:cache", "system:recent_items"}, dry_run, home.path(),
                                      ProcessSnapshot::not_read());
    ASSERT_EQ(report.items.size(), 2u);
    const auto& chrome = report.items[0];
    EXPECT_FALSE(chrome.skipped_running);
    EXPECT_TRUE(chrome.trashed.empty());
    EXPECT_EQ(chrome.errors, chrome.paths);
    ASSERT_FALSE(chrome.errors.empty());
    EXPECT_EQ(to_json(chrome.error_reasons).dump(), R"([{"kind":"not_read"}])");
    EXPECT_EQ(report.total_bytes, report.items[1].bytes);
  }
  EXPECT_TRUE(fs::exists(home / "Library/Caches/Google/Chrome/Default/Cache/data"));
  EXPECT_FALSE(fs::exists(home / (kLists + "/com.apple.LSSharedFileList.RecentDocuments.sfl2")));
}

// A folder the traces are sought in, or a trace file, that is a link leading nowhere (a
// loop, a disk not connected) was never seen: the clean names it, and moves what it did see.
// A link that leads to a folder or a file is passed over, as links are.
TEST_F(PrivacyTest, AFolderOfTracesBehindALinkThatLeadsNowhereIsNamed) {
  const std::string gone = tools.root() + "/Volumes/Gone";
  struct Case {
    std::string name;
    std::string link;  // below the home folder; a loop unless it leads to `gone`
    bool loop;
    std::string id;
  };
  const Case cases[] = {
      {"a Chrome profile a link loop", kChromeData + "/Profile 3", true, "chrome:history"},
      {"a Chrome profile on a disk not connected", kChromeData + "/Profile 3", false, "chrome:cookies"},
      {"a Firefox profile a link loop", kFirefoxData + "/xyz.default", true, "firefox:cookies"},
      {"Edge's folder a link loop", "Library/Application Support/Microsoft Edge", true, "edge:history"},
      {"a browser's cache folder on a disk not connected", "Library/Caches/BraveSoftware/Brave-Browser", false,
       "brave:cache"},
      {"the recent-items folder a link loop", "", true, "system:recent_items"},
      // A trace file itself behind such a link: named as its folder would be.
      {"a Chrome history file a link loop", kChromeData + "/Default/History", true, "chrome:history"},
      {"Safari's history on a disk not connected", "Library/Safari/History.db", false, "safari:history"},
      {"a Firefox cookie file a link loop", kFirefoxData + "/abc.default/cookies.sqlite", true, "firefox:cookies"},
  };
  // A profile that links to a real folder is no profile, and nothing to name.
  fs::create_directory_symlink(home / (kChromeData + "/Default"), home / (kChromeData + "/Profile 4"));
  auto linked = clean_privacy_items({"chrome:history"}, true, home.path(), {});
  EXPECT_TRUE(linked.items[0].errors.empty());
  EXPECT_EQ(linked.items[0].paths, std::vector<std::string>{home / (kChromeData + "/Default/History")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = c.link.empty() ? home / kLists : home / c.link;
    const bool was_there = fs::exists(fs::symlink_status(link));
    if (was_there) fs::rename(link, home / "aside");
    make_dirs(parent_path(link));
    ASSERT_EQ(::symlink(c.loop ? link.c_str() : gone.c_str(), link.c_str()), 0);
    // The scan names it as the clean does.
    const auto rows = scan_privacy_targets({c.id}, home.path(), {});
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_FALSE(rows[0].not_read.empty());
    EXPECT_EQ(rows[0].not_read.front(), link);
    for (bool dry_run : {true, false}) {
      auto report = clean_privacy_items({c.id}, dry_run, home.path(), {});
      ASSERT_EQ(report.items.size(), 1u);
      // The link first; what lies beneath it, looked for in turn, is not read either.
      const auto& item = report.items[0];
      ASSERT_FALSE(item.errors.empty());
      EXPECT_EQ(item.errors.front(), link) << to_json(report).dump();
      for (const auto& error : item.errors) EXPECT_TRUE(path_is_inside(error, link)) << error;
      EXPECT_EQ(item.error_reasons, std::vector<FailureReason>(item.errors.size(), FailureReason{ReasonKind::not_read}));
    }
    fs::remove(link);
    if (was_there) fs::rename(home / "aside", link);
  }
}

// A pipe where a trace file should be is not read: named, never counted as an empty trace.
TEST_F(PrivacyTest, APipeWhereATraceShouldBeIsNamed) {
  const std::string history = home / "Library/Safari/History.db";
  fs::remove(history);
  ASSERT_EQ(::mkfifo(history.c_str(), 0644), 0);
  const auto rows = scan_privacy_targets({"safari:history"}, home.path(), {});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].paths.empty());
  EXPECT_EQ(rows[0].not_read, std::vector<std::string>{history});
  auto report = clean_privacy_items({"safari:history"}, false, home.path(), {});
  ASSERT_EQ(report.items.size(), 1u);
  EXPECT_EQ(report.items[0].errors, std::vector<std::string>{history});
  EXPECT_TRUE(fs::is_fifo(history));
}

TEST_F(PrivacyTest, APathLeadingOutOfHomeIsAnErrorAndNotCounted) {
  // The Firefox folder is a link to a place outside the home folder.
  TempDir outside;
  write_file(outside / "Profiles/p.default/cookies.sqlite", std::string(3000, 'c'));
  fs::remove_all(home / "Library/Application Support/Firefox");
  fs::create_directory_symlink(outside.path(), home / "Library/Application Support/Firefox");
  auto report = clean_privacy_items({"firefox:cookies", "chrome:history"}, false, home.path(), {});
  ASSERT_EQ(report.items.size(), 2u);
  EXPECT_EQ(report.items[0].errors,
            std::vector<std::string>{home / "Library/Application Support/Firefox/Profiles/p.default/cookies.sqlite"});
  EXPECT_TRUE(report.items[0].trashed.empty());
  EXPECT_EQ(report.items[0].bytes, 0u);
  EXPECT_EQ(report.total_bytes, report.items[1].bytes);
  EXPECT_TRUE(fs::exists(outside / "Profiles/p.default/cookies.sqlite"));
  // Refused by us, not by the system: no reason the system gave.
  EXPECT_NE(to_json(report).dump().find(R"("error_reasons":[{"kind":"other"}])"), std::string::npos)
      << to_json(report).dump();
}

// A trace the system will not let go stays in place, with the kind of refusal beside its
// path (the error's text stays the path alone).
TEST_F(PrivacyTest, ATraceTheSystemRefusesStaysWithTheReason) {
  const std::string profile = home / (kChromeData + "/Default");
  for (auto it = fs::recursive_directory_iterator(fs::path(home.path()).parent_path());
       it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), it->is_directory() ? fs::perms::all : fs::perms(0666));
  fs::permissions(fs::path(home.path()).parent_path(), fs::perms::all);
  fs::permissions(profile, fs::perms(0555));  // its entries cannot be renamed away
  const std::string got = testing::run_unprivileged([&] {
    return to_json(clean_privacy_items({"chrome:history", "chrome:cookies"}, false, home.path(), {})).dump();
  });
  fs::permissions(profile, fs::perms::all);
  auto report = parse_json(got);
  ASSERT_TRUE(report) << got;
  Json& items = (*report)["items"];
  // Each profile's file apart: the refused one stays with its reason, the other goes.
  for (auto [i, name] : {std::pair{0, "History"}, std::pair{1, "Cookies"}}) {
    EXPECT_EQ(items[i]["errors"].dump(), Json::array({profile + "/" + name}).dump());
    EXPECT_EQ(items[i]["error_reasons"].dump(), R"([{"kind":"permission"}])");
  }
  EXPECT_EQ(items[1]["trashed"].dump(), Json::array({home / (kChromeData + "/Profile 2/Network/Cookies")}).dump());
  EXPECT_TRUE(fs::exists(profile + "/History"));
}

}  // namespace
}  // namespace nimbra
