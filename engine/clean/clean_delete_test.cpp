#include "engine/clean/clean_delete.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/testing/fixture.h"
#include "platform/exchange.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::StandInTools;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

class CleanDeleteTest : public ::testing::Test {
 protected:
  TempHome home;
  StandInTools tools;

  void SetUp() override {
    write_file(home / ".npm/_cacache/index-v5/a", std::string(3000, 'a'));
    write_file(home / ".npm/_cacache/content-v2/b", "b");
    write_file(home / "Library/Caches/Google/Chrome/Default/Cache/data", "c");
    write_file(home / "Library/Caches/Small/x", "s");
    write_file(home / "Library/Application Support/Code/Preferences", "{}");
    write_file(home / "Library/Application Support/Code/Cache/c1", std::string(2000, 'x'));
    write_file(home / "elsewhere/keep", "k");
  }
};

TEST_F(CleanDeleteTest, OneBadPathRefusesTheWholeRequestAndNothingIsDeleted) {
  const std::string cache = home / ".npm/_cacache";
  const std::string bad_paths[] = {
      home / "elsewhere/keep",        // belongs to no id
      "/etc/passwd",                  // outside the home folder
      cache,                          // the folder itself
      cache + "/index-v5/a",          // not a direct entry
      cache + "/..",                  // no proper name
      "index-v5",                     // not absolute
      home / "Library/Application Support/Code",  // a whole application's data
  };
  for (const auto& bad : bad_paths) {
    SCOPED_TRACE(bad);
    auto report = delete_requested_paths(home.path(), {"npm_cache", "app_support_caches", "app_support_caches/Code"},
                                         {cache + "/content-v2", bad, cache + "/index-v5"}, {}, {});
    ASSERT_FALSE(report);
    ApiError record = to_api_error(report.error());
    EXPECT_EQ(record.code, "unsafe_path");
    EXPECT_EQ(record.params.at("path"), bad);
    EXPECT_TRUE(fs::exists(cache + "/content-v2/b"));
    EXPECT_TRUE(fs::exists(cache + "/index-v5/a"));
    EXPECT_TRUE(fs::exists(home / "Library/Application Support/Code/Cache/c1"));
  }
  auto unknown = delete_requested_paths(home.path(), {"npm_cache", "nope"}, {cache + "/content-v2"}, {}, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(to_api_error(unknown.error()).code, "unknown_target");
  EXPECT_TRUE(fs::exists(cache + "/content-v2/b"));
}

TEST_F(CleanDeleteTest, DeletesEntriesOfTheGivenRowsAndGroupsForGood) {
  const std::string cache = home / ".npm/_cacache";
  const std::string code_cache = home / "Library/Application Support/Code/Cache";
  auto report = delete_requested_paths(home.path(), {"npm_cache", "user_caches/@other", "app_support_caches/Code"},
                                       {cache + "/index-v5", home / "Library/Caches/Small", code_cache + "/c1",
                                        code_cache + "/vanished"},
                                       {}, {});
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->dry_run);
  ASSERT_EQ(report->items.size(), 3u);
  EXPECT_EQ(report->items[0].id, "npm_cache");
  EXPECT_EQ(report->items[0].path, cache);
  EXPECT_EQ(report->items[0].entries_removed, 1u);
  EXPECT_EQ(report->items[1].id, "user_caches/@other");
  EXPECT_EQ(report->items[2].id, "app_support_caches/Code");
  EXPECT_EQ(report->items[2].path, code_cache);
  EXPECT_EQ(report->items[2].entries_removed, 1u);  // the vanished path adds nothing
  for (const auto& item : report->items) EXPECT_FALSE(item.to_trash);
  EXPECT_EQ(report->trashed_bytes, 0u);
  EXPECT_EQ(report->permanent_bytes, report->total_bytes);
  EXPECT_FALSE(fs::exists(cache + "/index-v5"));
  EXPECT_TRUE(fs::exists(cache + "/content-v2"));
  EXPECT_FALSE(fs::exists(home / "Library/Caches/Small"));
  EXPECT_FALSE(fs::exists(code_cache + "/c1"));
  EXPECT_TRUE(fs::is_directory(code_cache));
  EXPECT_FALSE(fs::exists(home / ".Trash"));
}

TEST_F(CleanDeleteTest, ExcludedRunningAndLinkedEntriesAreNeverFollowed) {
  const std::vector<std::string> chrome = {std::string("Google Chrome\0/x/Google Chrome.app/y", 35)};
  // Excluded by the whitelist, or held by a running browser: passed over.
  for (const auto& [wl, processes] : {std::pair<Whitelist, std::vector<std::string>>{{{"chrome_cache"}, {}}, {}},
                                      {Whitelist{}, chrome}}) {
    auto report = delete_requested_paths(home.path(), {"user_caches"}, {home / "Library/Caches/Google"}, wl, processes);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->items.empty());
    EXPECT_TRUE(fs::exists(home / "Library/Caches/Google/Chrome/Default/Cache/data"));
  }
  // A link goes as the link.
  fs::create_symlink(home / "elsewhere", home / ".npm/_cacache/link");
  auto report = delete_requested_paths(home.path(), {"npm_cache"}, {home / ".npm/_cacache/link"}, {}, {});
  ASSERT_TRUE(report);
  EXPECT_FALSE(fs::exists(fs::symlink_status(home / ".npm/_cacache/link")));
  EXPECT_TRUE(fs::exists(home / "elsewhere/keep"));
}

// What rests on which applications run is not deleted when that could not be read: the
// request is refused with that reason, and nothing of it is deleted.
TEST_F(CleanDeleteTest, NothingAnApplicationMightUseGoesWhileThatIsNotKnown) {
  const std::string bundle = tools.root() + "/Applications/Quiet.app";
  // A list that leads round in a loop could not be read; a broken one would be read as no list.
  fs::create_directories(bundle + "/Contents");
  fs::create_symlink("Info.plist", bundle + "/Contents/Info.plist");
  const ProcessSnapshot quiet_runs{std::string("Quiet\0", 6) + bundle + "/Contents/MacOS/Quiet"};
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    std::string path;
    ProcessSnapshot processes;
    std::string code;
  } cases[] = {
      {"a target with an owner, the table not read", {"chrome_cache"},
       home / "Library/Caches/Google/Chrome/Default", ProcessSnapshot::not_read(), "processes_not_read"},
      {"a group, the table not read", {"app_support_caches/Code"}, home / "Library/Application Support/Code/Cache",
       ProcessSnapshot::not_read(), "processes_not_read"},
      {"a group, an application not read running", {"app_support_caches/Code"},
       home / "Library/Application Support/Code/Cache", quiet_runs, "not_read"},
  };
  for (const auto& c : cases) {
    auto report = delete_requested_paths(home.path(), c.ids, {c.path}, {}, c.processes);
    ASSERT_FALSE(report) << c.name;
    EXPECT_EQ(to_api_error(report.error()).code, c.code) << c.name;
    EXPECT_TRUE(fs::exists(c.path)) << c.name;
  }
  // Without an owner nothing rests on the table.
  auto npm = delete_requested_paths(home.path(), {"npm_cache"}, {home / ".npm/_cacache/content-v2"}, {},
                                    ProcessSnapshot::not_read());
  ASSERT_TRUE(npm);
  EXPECT_FALSE(fs::exists(home / ".npm/_cacache/content-v2"));
}

// A path that names nothing, gone or never there (a name that is not UTF-8, sent back as its
// display text), is an error line of the answer, never a quiet success.
TEST_F(CleanDeleteTest, APathThatNamesNothingIsAnErrorLine) {
  const std::string cache = home / ".npm/_cacache";
  write_file(cache + "/caf\xE9", "raw name");
  auto report = delete_requested_paths(home.path(), {"npm_cache"}, {cache + "/caf\uFFFD", cache + "/vanished"}, {}, {});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->items.size(), 1u);
  const CleanItemReport& item = report->items[0];
  EXPECT_EQ(item.entries_removed, 0u);
  EXPECT_EQ(item.bytes, 0u);
  ASSERT_EQ(item.errors.size(), 2u);
  EXPECT_TRUE(item.errors[0].starts_with(cache + "/caf\uFFFD: ")) << item.errors[0];
  EXPECT_TRUE(item.errors[1].starts_with(cache + "/vanished: ")) << item.errors[1];
  EXPECT_TRUE(fs::exists(cache + "/caf\xE9"));
}

// A folder on the way swapped again and again for a link to a folder outside the home
// folder while deletions run: whatever the timing, nothing outside is deleted.
TEST_F(CleanDeleteTest, AFolderSwappedForALinkIsNeverEntered) {
  TempDir outside;
  const std::string victim = outside / "npm/_cacache/victim";
  write_file(victim, "v");
  const std::string npm = home / ".npm";
  const std::string link = home / "npm-link";
  fs::create_symlink(outside / "npm", link);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) ASSERT_EQ(platform::exchange_paths(npm, link), 0);
  });
  int deleted_outside = 0;
  for (int i = 0; i < 300; ++i) {
    (void)delete_requested_paths(home.path(), {"npm_cache"}, {home / ".npm/_cacache/victim"}, {}, {});
    if (!fs::exists(victim)) {
      ++deleted_outside;
      write_file(victim, "v");
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(deleted_outside, 0);
}

// The same with a link to another folder inside the home folder, which a check by where the
// path leads would accept: the folder held must be the folder checked.
TEST_F(CleanDeleteTest, AFolderSwappedForALinkInsideTheHomeIsNeverEntered) {
  const std::string victim = home / "Projects/npm/_cacache/victim";
  write_file(victim, "v");
  const std::string npm = home / ".npm";
  const std::string link = home / "npm-link";
  fs::create_symlink(home / "Projects/npm", link);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; i < 5'000'000 && !stop; ++i) (void)platform::exchange_paths(npm, link);
  });
  int deleted = 0;
  for (int i = 0; i < 100; ++i) {
    auto report = delete_requested_paths(home.path(), {"npm_cache"}, {home / ".npm/_cacache/victim"}, {}, {});
    if (!fs::exists(victim)) {
      ++deleted;
      write_file(victim, "v");
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(deleted, 0);
}

// A removal that stops midway frees what it took, but the entry is not removed: an entry
// whose own folder cannot be removed (its parent refuses) while the files inside it go
// counts their space and no entry.
TEST_F(CleanDeleteTest, APartlyDoneDeletionCountsWhatWentButNoEntry) {
  const std::string cache = home / ".npm/_cacache";
  std::uint64_t inside = 0;
  for (int i = 0; i < 5; ++i) {
    const std::string file = cache + "/stuck/inside" + std::to_string(i);
    write_file(file, std::string(5000, 'x'));
    struct stat st{};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    inside += static_cast<std::uint64_t>(st.st_blocks) * 512u;
  }
  for (const std::string& dir : {home.path(), home / ".npm", cache + "/stuck"}) ::chmod(dir.c_str(), 0777);
  ::chmod(fs::path(home.path()).parent_path().c_str(), 0755);
  ::chmod(cache.c_str(), 0555);  // its entries cannot be unlinked, theirs can
  std::string got = testing::run_unprivileged([&] {
    auto report = delete_requested_paths(home.path(), {"npm_cache"}, {cache + "/stuck"}, {}, {});
    if (!report) return std::string("failed");
    const CleanItemReport& item = report->items.at(0);
    return std::to_string(item.entries_removed) + " " + std::to_string(item.bytes) + " " +
           std::to_string(item.errors.size());
  });
  ::chmod(cache.c_str(), 0755);
  EXPECT_EQ(got, "0 " + std::to_string(inside) + " 1");
  EXPECT_FALSE(fs::exists(cache + "/stuck/inside0"));
  EXPECT_TRUE(fs::exists(cache + "/stuck"));
}

// A file's data goes with its last link: entries that are, or hold, hard links to a file
// outside the home folder count as removed but free nothing of it.
TEST_F(CleanDeleteTest, AHardLinkToAFileElsewhereFreesNothing) {
  const std::string cache = home / ".npm/_cacache";
  TempDir outside;
  const std::string data(64 * 1024, 'x');
  write_file(outside / "kept", data);
  write_file(cache + "/mixed/own", data);
  ASSERT_EQ(::link((outside / "kept").c_str(), (cache + "/linked").c_str()), 0);
  ASSERT_EQ(::link((outside / "kept").c_str(), (cache + "/mixed/linked").c_str()), 0);
  auto blocks = [](const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<std::uint64_t>(st.st_blocks) * 512u;
  };
  const std::uint64_t freed = blocks(cache + "/mixed") + blocks(cache + "/mixed/own");
  auto report = delete_requested_paths(home.path(), {"npm_cache"}, {cache + "/linked", cache + "/mixed"}, {}, {});
  ASSERT_TRUE(report);
  ASSERT_EQ(report->items.size(), 1u);
  EXPECT_EQ(report->items[0].entries_removed, 2u);
  EXPECT_EQ(report->items[0].bytes, freed);
  EXPECT_FALSE(fs::exists(cache + "/mixed"));
  EXPECT_EQ(testing::read_file(outside / "kept"), data);
}

}  // namespace
}  // namespace nimbra
