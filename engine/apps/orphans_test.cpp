#include "engine/apps/orphans.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/apps/bundle_fixtures.h"
#include "engine/core/app_data.h"
#include "engine/core/clock.h"
#include "engine/core/property_list.h"
#include "engine/trash/history.h"
#include "engine/trash/held_move.h"
#include "engine/trash/trash_journal.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kDay = 86'400;

// Each test gets a fresh home and system root. now is read once, so every age is an exact offset
// from it.
struct Orphans : ::testing::Test {
  testing::TempHome home;
  testing::StandInTools tools;  // the system root holding /Applications
  testing::TempDir elsewhere;
  std::string lib = home / "Library";
  std::int64_t now = now_unix_seconds();

  void SetUp() override {
    // Editor's identifier also claims other com.vendor ids through the vendor prefix, which is why
    // com.vendor.OtherTool is refused below.
    testing::make_bundle(tools.root() + "/Applications/Editor.app", {{"CFBundleIdentifier", "com.vendor.Editor"}});
    // An application installed as a link to a bundle kept elsewhere.
    const std::string linked = testing::make_bundle(elsewhere / "Tool.app", {{"CFBundleIdentifier", "net.linked.Tool"}});
    // Tool.app in Applications is a directory link. The scan must still read its identifier, since
    // net.linked.Tool leftovers are never offered.
    fs::create_directory_symlink(linked, tools.root() + "/Applications/Tool.app");
  }
  // A rel ending in "/" makes a folder holding one file named data of `bytes` bytes; otherwise it
  // makes a file of that size. Both times of the entry itself are then set to age_days before now.
  void make(const std::string& rel, std::int64_t age_days, std::size_t bytes = 4) {
    const std::string path = lib + "/" + rel;
    if (rel.ends_with("/")) {
      testing::write_file(path + "data", std::string(bytes, 'x'));
    } else {
      testing::write_file(path, std::string(bytes, 'x'));
    }
    const std::string entry = rel.ends_with("/") ? path.substr(0, path.size() - 1) : path;
    timespec times[2] = {{now - age_days * kDay, 0}, {now - age_days * kDay, 0}};
    // Set after the write, because writing the data file changes the folder's modification time.
    // AT_SYMLINK_NOFOLLOW sets the time on the entry itself, never on what a link points to.
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
  }
  std::vector<std::string> rows(const std::vector<OrphanGroup>& groups) const {
    std::vector<std::string> out;
    for (const auto& g : groups) {
      // Row format: the id, the " recent" and " userdata" flags, a colon, then each item's
      // Library-relative path and kind in item order.
      std::string row = g.bundle_id + (g.recently_used ? " recent" : "") + (g.may_contain_user_data ? " userdata" : "") + ":";
      for (const auto& item : g.items) row += " " + item.path.substr(lib.size() + 1) + " (" + item.kind + ")";
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(Orphans, GroupsLeftoversOfRemovedApplicationsOnly) {
  // The newest com.gone.App item is 31 days old, just past the 30-day window, so that group is not
  // recent. The 29-day cache below makes com.other.Tool recent.
  make("Caches/com.gone.App/", 31, 200'000);
  make("Preferences/com.gone.App.plist", 40);
  make("Containers/com.gone.App/", 45);
  make("HTTPStorages/com.gone.App.binarycookies", 50);
  make("Application Support/com.gone.App.plist", 50);  // a suffix-less row skips ".plist" names
  make("Caches/com.other.Tool/", 29, 400'000);
  // Differs only in case from com.other.Tool, so it joins that group while its item keeps its own
  // spelling.
  make("Preferences/com.Other.Tool.plist", 60);
  make("Logs/com.small.Thing/", 100);
  // Never offered: the installed applications' data (one installed as a link), their
  // vendors', ignored families in any case, and names that are no identifier.
  for (const char* rel : {"Caches/com.vendor.Editor/", "Caches/com.vendor.Editor.helper/", "Caches/com.vendor.OtherTool/",
                          "Preferences/com.vendor.Editor.plist", "Containers/net.linked.Tool/",
                          "Caches/net.linked.Tool.Helper/", "Caches/net.linked.Other/", "Caches/group.com.gone.Shared/",
                          "Caches/COM.APPLE.Safari/", "Caches/Org.Python.pip/", "Caches/com.nimbra.pro/",
                          "Caches/notanid/", "Caches/Com.gone.Caps/", "Logs/com.gone.App.log",
                          "Preferences/com.gone.App.txt"})
    make(rel, 100);

  InstalledIdSets installed = installed_bundle_ids(home.path());
  auto groups = find_orphan_groups(home.path(), installed, now);
  // The non-recent groups come first, largest first: com.gone.App with its 200 000-byte cache,
  // then com.small.Thing. The recent com.other.Tool comes last although it is the largest. Items
  // follow scan-row order, not creation order, and Containers makes com.gone.App userdata.
  EXPECT_EQ(rows(groups),
            (std::vector<std::string>{
                "com.gone.App userdata: Caches/com.gone.App (Cache) Preferences/com.gone.App.plist (Preferências) "
                "Containers/com.gone.App (Container (sandbox)) HTTPStorages/com.gone.App.binarycookies (HTTP Storage (cookies))",
                "com.small.Thing: Logs/com.small.Thing (Logs)",
                "com.other.Tool recent: Caches/com.other.Tool (Cache) Preferences/com.Other.Tool.plist (Preferências)",
            }));
  ASSERT_EQ(groups.size(), 3u);
  const OrphanGroup& gone = groups[0];
  std::uint64_t sum = 0;
  for (const auto& item : gone.items) sum += item.size_bytes;
  EXPECT_EQ(gone.total_bytes, sum);
  // The newest item, the 31-day cache, sets last_modified_secs.
  EXPECT_EQ(gone.last_modified_secs, static_cast<std::uint64_t>(now - 31 * kDay));
  EXPECT_GT(groups[2].total_bytes, gone.total_bytes);  // recent groups come last however large

  Json json = to_json(groups);
  // The dump starts with bundle_id, then items, in the order to_json writes the keys.
  EXPECT_TRUE(json[0].dump().starts_with(R"({"bundle_id":"com.gone.App","items":[{"path":)")) << json[0].dump();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"bundle_id", "items", "total_bytes", "last_modified_secs", "recently_used",
                                            "may_contain_user_data"}));
  keys.clear();
  for (const auto& [key, value] : json[0]["items"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "kind", "size_bytes", "modified_secs", "size_unread"}));

  // A clock before the epoch makes every group recent.
  for (const auto& g : find_orphan_groups(home.path(), installed, -5)) EXPECT_TRUE(g.recently_used) << g.bundle_id;
}

// Rows trace is_orphan_id. Group.com.x.y is ignored whatever its case. org.pythonx.y escapes the
// org.python. family because that prefix ends with a dot, while com.crashlyticsX.a is caught
// because com.crashlytics has no dot.
TEST(OrphanIds, WhatAnInstalledApplicationClaims) {
  InstalledIdSets installed;
  add_installed_id(installed, "com.vendor.Editor");
  add_installed_id(installed, "solo");
  const std::vector<std::pair<std::string, bool>> table = {
      {"com.gone.App", true},           {"com.vendor.Editor", false},   {"COM.VENDOR.EDITOR", false},
      {"com.vendor.Other", false},      {"com.vendor", false},          {"solo.helper.x", false},
      {"sol.o.x", true},                {"com.apple.Safari", false},    {"Group.com.x.y", false},
      {"com.crashlyticsX.a", false},    {"org.python.x", false},        {"org.pythonx.y", true},
      {"com.nimbra.x", false},          {"sh.brew.x", false},
  };
  for (const auto& [id, orphan] : table) EXPECT_EQ(is_orphan_id(id, installed), orphan) << id;
}

// The same list runs dry and real, showing that every refusal and acceptance is the same in both
// modes.
TEST_F(Orphans, TrashingChecksEveryPathAgain) {
  make("Caches/com.gone.App/", 40, 10'000);
  make("Preferences/com.gone.App.plist", 40);
  make("Caches/sub/com.deep.App/", 40);
  make("Caches/com.vendor.OtherTool/", 40);
  make("Caches/notanid/", 40);
  // The list includes a path ending in "..", a repeat, a relative path, an empty one and "/". The
  // repeated com.gone.App is dropped without any refusal, so the refusals below follow the list in
  // order.
  const std::vector<std::string> paths = {
      lib + "/Caches/com.gone.App/..",      lib + "/Caches/com.gone.App",        lib + "/Caches/com.gone.App",         "Library/Caches/com.gone.App",
      "",                                   lib + "/Caches/com.missing.App",      lib + "/Caches/sub/com.deep.App",
      lib + "/Caches/com.vendor.OtherTool", lib + "/Preferences/com.gone.App.plist", lib + "/Caches/notanid",
      "/",
  };
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"unsafe_path", "caminho recusado por segurança: " + lib + "/Caches/com.gone.App/.."},
      {"path_not_absolute", "Library/Caches/com.gone.App: caminho precisa ser absoluto"},
      {"path_not_absolute", ": caminho precisa ser absoluto"},
      {"no_longer_exists", lib + "/Caches/com.missing.App: não existe mais"},
      {"unsafe_path", "caminho recusado por segurança: " + lib + "/Caches/sub/com.deep.App"},
      {"belongs_to_installed_app", "com.vendor.OtherTool pertence a um app instalado"},
      {"unsafe_path", "caminho recusado por segurança: " + lib + "/Caches/notanid"},
      {"unsafe_path", "caminho recusado por segurança: /"},
  };
  const std::vector<std::string> accepted = {lib + "/Caches/com.gone.App", lib + "/Preferences/com.gone.App.plist"};

  for (bool dry_run : {true, false}) {
    auto report = trash_orphans_worker(paths, dry_run);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->dry_run, dry_run);
    EXPECT_EQ(report->trashed, accepted);
    EXPECT_EQ(report->errors, std::vector<std::string>{});
    // The total exceeds the 10 000-byte file because it is the on-disk size of both accepted
    // entries.
    EXPECT_GT(report->total_bytes, 10'000u);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : report->rejected) got.emplace_back(r.code, r.message);
    EXPECT_EQ(got, refusals);
    // A dry run leaves both entries in place and a real run moves them. The installed vendor's
    // cache stays in both cases.
    for (const auto& path : accepted) EXPECT_EQ(fs::exists(path), dry_run) << path;
    EXPECT_TRUE(fs::exists(lib + "/Caches/com.vendor.OtherTool"));
    if (!dry_run) {
      auto sessions = load_trash_history(*app_data_dir()).sessions;
      ASSERT_EQ(sessions.size(), 1u);
      EXPECT_EQ(sessions[0].source, "orphans");
      EXPECT_EQ(sessions[0].bytes, report->total_bytes);
      // The one session restores both entries to their original paths.
      auto restored = restore_trash_session(sessions[0].id);
      ASSERT_TRUE(restored);
      EXPECT_EQ(restored->restored.size(), 2u);
      for (const auto& path : accepted) EXPECT_TRUE(fs::exists(path)) << path;
    }
  }
}

// Each move is noted for undo before it happens; many leftovers share their notes' flushes.
TEST_F(Orphans, ManyLeftoversShareTheirJournalFlushes) {
  // 300 moves must need at most 30 journal flushes, so notes are flushed in shared batches rather
  // than once per move.
  constexpr int kCount = 300;
  std::vector<std::string> paths;
  for (int i = 0; i < kCount; ++i) {
    make("Caches/com.gone.App" + std::to_string(i) + "/", 40);
    paths.push_back(lib + "/Caches/com.gone.App" + std::to_string(i));
  }
  const WholeTrashBatchesForTests whole_batches;  // a busy machine checks slowly
  const std::uint64_t before = trash_journal_flushes();
  auto report = trash_orphans_worker(paths, false);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->trashed, paths);
  EXPECT_LE(trash_journal_flushes() - before, std::uint64_t{kCount / 10});
  auto sessions = load_trash_history(*app_data_dir()).sessions;
  ASSERT_EQ(sessions.size(), 1u);
  // All 300 moves form a single history session.
  EXPECT_EQ(sessions[0].entries.size(), std::size_t{kCount});
}

TEST_F(Orphans, AReinstalledApplicationsLeftoversAreRefused) {
  make("Caches/com.back.App/", 40);
  auto scan = find_orphan_groups(home.path(), installed_bundle_ids(home.path()), now);
  ASSERT_EQ(scan.size(), 1u);
  // Installed after the scan. The trash call rereads the installed identifiers and refuses the
  // path the scan offered.
  testing::make_bundle(tools.root() + "/Applications/Back.app", {{"CFBundleIdentifier", "com.back.App"}});
  auto report = trash_orphans_worker({scan[0].items[0].path}, false);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->trashed, std::vector<std::string>{});
  ASSERT_EQ(report->rejected.size(), 1u);
  EXPECT_EQ(report->rejected[0].code, "belongs_to_installed_app");
  EXPECT_TRUE(fs::exists(lib + "/Caches/com.back.App"));
  Json json = to_json(*report);
  // Even an empty run writes every field in to_json order, with the one refusal under rejected.
  EXPECT_TRUE(json.dump().starts_with(R"({"dry_run":false,"total_bytes":0,"trashed":[],"errors":[],"rejected":[{)"))
      << json.dump();
}

// An installed application whose identifiers were not read may own any leftover: the scan
// says it could not tell, and every leftover the Trash would take stays, saying why.
TEST_F(Orphans, NothingIsALeftoverWhileAnApplicationIsNotRead) {
  make("Caches/com.quiet.App/", 40);
  make("Preferences/com.quiet.App.plist", 40);
  // Before the unreadable bundle exists, the scan finds the single com.quiet.App group.
  auto before = scan_orphan_groups();
  ASSERT_TRUE(before);
  ASSERT_EQ(before->size(), 1u);
  // The application those folders are of, its Info.plist one no reader takes.
  const std::string quiet = testing::make_bundle(tools.root() + "/Applications/Quiet.app", {});
  // One byte past kInfoPlistSizeLimit is enough for the file to go unread.
  testing::write_file(quiet + "/Contents/Info.plist", std::string(kInfoPlistSizeLimit + 1, ' '));

  auto scan = scan_orphan_groups();
  // The whole scan fails with not_read naming the bundle's path, rather than offering any group.
  ASSERT_FALSE(scan);
  ApiError e = to_api_error(scan.error());
  EXPECT_EQ(e.code, "not_read");
  EXPECT_EQ(e.params["path"], quiet);
  for (bool dry_run : {true, false}) {
    auto report = trash_orphans_worker({lib + "/Caches/com.quiet.App", lib + "/Preferences/com.quiet.App.plist",
                                        lib + "/Caches/com.vendor.OtherTool"},
                                       dry_run);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->trashed, std::vector<std::string>{});
    std::vector<std::string> codes;
    for (const auto& r : report->rejected) codes.push_back(r.code);
    // The vendor cache was never created in this test. It keeps no_longer_exists because existence
    // is checked before the unread-installed check, while the two quiet leftovers get not_read.
    EXPECT_EQ(codes, (std::vector<std::string>{"not_read", "not_read", "no_longer_exists"}));
    EXPECT_TRUE(fs::exists(lib + "/Caches/com.quiet.App"));
  }
}

}  // namespace
}  // namespace nimbra
