/*
 * Tests the Caches and Logs breakdown against real folders in a temporary home, with a fixture
 * folder standing in for the system's /Applications. A table first pins down breakdown_group_key;
 * the fixture tests then build whole items and check names, ratings, preselection, sensitive walks
 * and their limits, the whitelist, and resolving one group anew. A read hook refuses chosen
 * folders to show how an unread member is reported. A last test fixes the JSON form and its key
 * order.
 */
#include "engine/clean/breakdown.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "base/testing/fixture.h"
#include "engine/core/paths.h"
#include "platform/file_reads.h"

namespace nimbra {
namespace {

using namespace std::string_literals;
using testing::make_dirs;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

// The smallest Info.plist that gives an installed app its bundle id.
std::string xml_plist(std::string_view bundle_id) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
         std::string(bundle_id) + "</string></dict></plist>\n";
}

TEST(BreakdownGroupKey, GroupsByNameAndSize) {
  struct Case {
    const char* bucket;
    const char* name;
    std::uint64_t size;
    const char* key;
  };
  // The size column only matters for entries without a known owner: 5,000,000 bytes keeps the
  // name, one byte less joins "@other". In the logs bucket the key is the owner prefix, so the
  // system prefix is never grouped there.
  const Case cases[] = {
      {"user_caches", "com.apple.bird", 10, "@apple"},
      {"user_caches", "geoservices", 10, "@apple"},
      {"user_caches", "storeassetd", 10, "@apple"},
      {"user_caches", "com.apple.Safari", 10, "com.apple.Safari"},
      {"user_caches", "COM.APPLE.BIRD", 10, "@other"},  // the prefix test is case-sensitive...
      {"user_caches", "com.apple.safari", 10, "com.apple.safari"},  // ...the exceptions are not
      {"user_caches", "com.apple.dt.Xcode", 10, "com.apple.dt.Xcode"},
      {"user_caches", "com.apple.python", 10, "com.apple.python"},
      {"user_caches", "Google", 10, "Google"},
      {"user_caches", "Unmatched", 5'000'000, "Unmatched"},
      {"user_caches", "Unmatched", 4'999'999, "@other"},
      {"user_caches", "com.todesktop.230313mzl4w4u92.ShipIt", 10, "com.todesktop.230313mzl4w4u92.ShipIt"},
      {"user_caches", "Squirrel", 0, "Squirrel"},
      {"user_logs", "Adobe Photoshop 2024.log", 10, "Adobe Photoshop 2024"},
      {"user_logs", "zoom.us", 10, "zoom"},
      {"user_logs", "com.example.App.log", 10, "com.example.App.log"},
      {"user_logs", "Café_2.log", 10, "Café"},
      {"user_logs", "日本語-1.log", 10, "日本語"},
      {"user_logs", "...hidden", 10, "...hidden"},
      {"user_logs", "com.apple.bird", 10, "com.apple.bird"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(breakdown_group_key(c.bucket, c.name, c.size), c.key) << c.bucket << " " << c.name << " " << c.size;
}

// A temporary home with ~/Library and a fixture system root for /Applications.
class BreakdownTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir sys;
  ScopedSystemRoot root{sys.path()};
  // Members are initialised in declaration order, so `home` exists before these paths are derived
  // from it.
  std::string caches = home / "Library/Caches";
  std::string logs = home / "Library/Logs";
  std::string support = home / "Library/Application Support";

  // The three bucket folders exist empty in every test, so a missing bucket never masks a result.
  void SetUp() override {
    make_dirs(caches);
    make_dirs(logs);
    make_dirs(support);
  }
  // Installs a fake app under the fixture /Applications with the given bundle id.
  void app(std::string_view name, std::string_view bundle_id) {
    write_file(sys / "Applications/" + std::string(name) + "/Contents/Info.plist", xml_plist(bundle_id));
  }
  // Keyed by item key, so the map is in key order, not in the breakdown's size order.
  std::map<std::string, BreakdownItem> items(std::string_view bucket, const Whitelist& wl = {},
                                             const std::vector<std::string>& procs = {}) {
    std::map<std::string, BreakdownItem> out;
    for (auto& item : bucket_breakdown(home.path(), bucket, wl, installed_app_index(home.path()), procs))
      out.emplace(item.key, std::move(item));
    return out;
  }
};

TEST_F(BreakdownTest, NamesAndRatesTheCachesItems) {
  write_file(caches + "/com.apple.bird/db", "x");
  write_file(caches + "/geoservices", "x");
  write_file(caches + "/com.apple.Safari/Cache.db", "x");
  write_file(caches + "/com.apple.dt.Xcode/x", "x");
  write_file(caches + "/com.apple.python/x.pyc", "x");
  write_file(caches + "/Google/Chrome/Default/x", "x");
  write_file(caches + "/com.todesktop.230313mzl4w4u92.ShipIt/update.zip", "x");
  write_file(caches + "/Trae/x", "x");
  write_file(caches + "/Small/x", "x");
  write_file(caches + "/Big/blob", std::string(6'000'000, 'x'));
  // Skipped by the entry filter, so it appears in no item.
  write_file(caches + "/.DS_Store", "x");
  app("Cursor.app", "com.todesktop.230313mzl4w4u92");
  app("Google Chrome.app", "com.google.Chrome");
  auto got = items("user_caches");

  std::vector<std::string> keys;
  for (auto& [k, v] : got) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"@apple", "@other", "Big", "Google", "Trae", "com.apple.Safari",
                                            "com.apple.dt.Xcode", "com.apple.python",
                                            "com.todesktop.230313mzl4w4u92.ShipIt"}));
  const auto& apple = got["@apple"];
  EXPECT_EQ(apple.label, "macOS");
  EXPECT_EQ(apple.kb, "apple");
  // The two system entries here share one item.
  EXPECT_EQ(apple.member_count, 2u);
  EXPECT_EQ(apple.path, caches);
  EXPECT_FALSE(apple.app_path);
  EXPECT_FALSE(apple.default_selected);  // groups are never preselected

  const auto& other = got["@other"];
  EXPECT_EQ(other.label, "");
  EXPECT_EQ(other.kb, "other_small");
  EXPECT_EQ(other.safety, Safety::Review);
  EXPECT_FALSE(other.default_selected);
  // The small unknown folder is the only member of "@other", so the item takes its path.
  EXPECT_EQ(other.path, caches + "/Small");  // a single member gives its own path

  const auto& big = got["Big"];
  EXPECT_EQ(big.label, "Big");
  EXPECT_FALSE(big.kb);
  EXPECT_EQ(big.safety, Safety::Review);
  EXPECT_FALSE(big.default_selected);
  // Its only file holds 6,000,000 bytes, enough to keep its own name; the check is a lower bound,
  // since the size is read from the disk.
  EXPECT_GE(big.size_bytes, 6'000'000u);

  const auto& safari = got["com.apple.Safari"];
  EXPECT_EQ(safari.kb, "safari");
  EXPECT_EQ(safari.label, "Safari");
  EXPECT_EQ(safari.category, KnownAppCategory::Browser);
  EXPECT_EQ(got["com.apple.dt.Xcode"].kb, "xcode");
  EXPECT_EQ(got["com.apple.python"].kb, "python_bytecode");

  const auto& shipit = got["com.todesktop.230313mzl4w4u92.ShipIt"];
  EXPECT_EQ(shipit.kb, "updater");
  // The updater's base name matches a known row, so the item is labelled after that app rather
  // than after its folder.
  EXPECT_EQ(shipit.label, "Cursor");
  EXPECT_EQ(shipit.safety, Safety::Safe);
  EXPECT_EQ(shipit.app_path, sys / "Applications/Cursor.app");
  EXPECT_EQ(shipit.bundle_hint, "com.todesktop.230313mzl4w4u92");
  // Safe, with a kb, not running and non-empty: preselected.
  EXPECT_TRUE(shipit.default_selected);

  const auto& trae = got["Trae"];
  EXPECT_EQ(trae.kb, "updater");
  EXPECT_EQ(trae.label, "Trae");

  const auto& google = got["Google"];
  EXPECT_EQ(google.kb, "chrome");
  EXPECT_EQ(google.label, "Google Chrome");
  EXPECT_EQ(google.bundle_hint, "com.google.Chrome");
  EXPECT_EQ(google.app_path, sys / "Applications/Google Chrome.app");
  EXPECT_FALSE(google.running);
  EXPECT_TRUE(google.default_selected);
}

TEST_F(BreakdownTest, RunningOwnersAreNamedAndNotPreselected) {
  write_file(caches + "/Google/x", "x");
  write_file(caches + "/com.todesktop.230313mzl4w4u92.ShipIt/x", "x");
  app("Cursor.app", "com.todesktop.230313mzl4w4u92");
  // Each process entry is a name, a NUL, then the executable path; the "s" literal keeps the
  // embedded NUL in the string.
  std::vector<std::string> procs = {"Google Chrome\0/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"s,
                                    "Cursor\0"s + sys.path() + "/Applications/Cursor.app/Contents/MacOS/Cursor"};
  auto got = items("user_caches", {}, procs);
  EXPECT_EQ(got["Google"].running, "Google Chrome");
  EXPECT_FALSE(got["Google"].default_selected);
  EXPECT_EQ(got["com.todesktop.230313mzl4w4u92.ShipIt"].running, "Cursor");
  EXPECT_FALSE(got["com.todesktop.230313mzl4w4u92.ShipIt"].default_selected);
}

TEST_F(BreakdownTest, UnlistedFolderTakesTheInstalledAppsName) {
  write_file(caches + "/com.example.Editor/x", std::string(6'000'000, 'x'));
  app("Example Editor.app", "com.example.Editor");
  // A 6,000,000-byte folder with no known row keeps its own key; the installed app supplies the
  // label and the bundle-like key the hint.
  auto item = items("user_caches")["com.example.Editor"];
  EXPECT_EQ(item.label, "Example Editor");
  EXPECT_EQ(item.bundle_hint, "com.example.Editor");
  EXPECT_FALSE(item.default_selected);  // no known row: nothing to vouch for it
}

TEST_F(BreakdownTest, LogsItems) {
  write_file(logs + "/DiagnosticReports/a.ips", "x");
  write_file(logs + "/Adobe Photoshop 2024.log", "x");
  // Both files share the owner prefix before the first dot, so they form one item of two members.
  write_file(logs + "/Adobe Photoshop 2024.old", "x");
  write_file(logs + "/zoom.us/x.log", "x");
  auto got = items("user_logs");
  EXPECT_EQ(got["DiagnosticReports"].kb, "crash_reports");
  EXPECT_EQ(got["DiagnosticReports"].label, "DiagnosticReports");
  EXPECT_EQ(got["DiagnosticReports"].category, KnownAppCategory::System);
  EXPECT_EQ(got["Adobe Photoshop 2024"].member_count, 2u);
  EXPECT_EQ(got["Adobe Photoshop 2024"].kb, "logs");
  // The dot ends the owner key, so the folder's item is keyed by the part before it.
  EXPECT_EQ(got["zoom"].kb, "logs");
  EXPECT_TRUE(got["zoom"].default_selected);
}

TEST_F(BreakdownTest, SensitiveContentDownToDepthFour) {
  // Cookies lies four levels below the member and is found; one level deeper it is not.
  write_file(caches + "/Deep4/a/b/c/Cookies", "x");
  write_file(caches + "/Deep5/a/b/c/d/Cookies", "x");
  write_file(caches + "/Mixed/x/History", "x");
  write_file(caches + "/Mixed/.git/HEAD", "x");
  write_file(caches + "/Mixed/login.KEYCHAIN-DB", "x");
  EXPECT_EQ(sensitive_kinds(caches + "/Deep4"), (std::vector<std::string>{"logins"}));
  EXPECT_TRUE(sensitive_kinds(caches + "/Deep5").empty());
  auto mixed = sensitive_kinds(caches + "/Mixed");
  // Sorted because the kinds come in breadth-first order, which this test does not fix.
  std::sort(mixed.begin(), mixed.end());
  EXPECT_EQ(mixed, (std::vector<std::string>{"history", "keychain", "project"}));

  write_file(caches + "/Google/Default/Cookies", "x");
  auto google = items("user_caches")["Google"];
  EXPECT_EQ(google.sensitive, (std::vector<std::string>{"logins"}));
  // A sensitive kind turns a Safe row into Caution and so blocks preselection.
  EXPECT_EQ(google.safety, Safety::Caution);
  EXPECT_FALSE(google.default_selected);
}

TEST_F(BreakdownTest, SensitiveWalkStopsAfterFourThousandEntries) {
  // 3,998 files plus the folder x make 3,999 entries at the top, so Cookies inside x is entry
  // 4,000, the last one examined.
  for (int i = 0; i < 3998; ++i) write_file(caches + "/Within/f" + std::to_string(i), "");
  write_file(caches + "/Within/x/Cookies", "");  // entry 4,000
  // Here the top holds 4,001 entries, so Cookies would be entry 4,002 and the walk stops before
  // it.
  for (int i = 0; i < 4000; ++i) write_file(caches + "/Beyond/f" + std::to_string(i), "");
  write_file(caches + "/Beyond/x/Cookies", "");  // entry 4,002
  EXPECT_EQ(sensitive_kinds(caches + "/Within"), (std::vector<std::string>{"logins"}));
  EXPECT_TRUE(sensitive_kinds(caches + "/Beyond").empty());
}

TEST_F(BreakdownTest, FilesAreNeverWalked) {
  // A large file keeps its own key, but a file has nothing to list, so its own sensitive-looking
  // name does not count.
  write_file(caches + "/Cookies", std::string(6'000'000, 'x'));
  auto item = items("user_caches")["Cookies"];
  EXPECT_TRUE(item.sensitive.empty());
}

TEST_F(BreakdownTest, BucketMustBeARealFolderInsideHome) {
  TempDir elsewhere;
  write_file(elsewhere / "Caches/Google/x", "x");
  ::rmdir(caches.c_str());
  // Caches becomes a link to a folder outside the home: it is refused, while the real Logs folder
  // is still accepted and an id that is no bucket gives none.
  ASSERT_EQ(::symlink((elsewhere / "Caches").c_str(), caches.c_str()), 0);
  EXPECT_FALSE(bucket_folder(home.path(), "user_caches"));
  EXPECT_TRUE(items("user_caches").empty());
  EXPECT_TRUE(bucket_folder(home.path(), "user_logs"));
  EXPECT_FALSE(bucket_folder(home.path(), "chrome_cache"));
}

TEST_F(BreakdownTest, SortsBySizeThenKey) {
  write_file(caches + "/Big/blob", std::string(6'000'000, 'x'));
  write_file(caches + "/Google/x", "x");
  write_file(caches + "/Firefox/x", "x");
  // No app index and no processes; the two one-byte items tie on size and fall back to key order.
  auto list = bucket_breakdown(home.path(), "user_caches", {}, {}, {});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].key, "Big");
  EXPECT_EQ(list[1].size_bytes, list[2].size_bytes);
  EXPECT_EQ(list[1].key, "Firefox");
  EXPECT_EQ(list[2].key, "Google");
}

TEST_F(BreakdownTest, WhitelistHidesEntriesAndWhatTheyContain) {
  write_file(caches + "/Google/Chrome/Default/x", "x");
  write_file(caches + "/Firefox/x", "x");
  write_file(caches + "/com.apple.bird/sub/x", "x");
  write_file(caches + "/com.apple.akd/x", "x");
  write_file(logs + "/zoom.us/x.log", "x");
  struct Case {
    Whitelist wl;
    std::vector<std::string> keys;
  };
  // Entries hide by item id, by path, or by holding an excluded target or path; a path prefix that
  // stops mid-name ("Googl") hides nothing. Excluding "user_caches/@apple" leaves the group, since
  // the filter checks each entry's own id.
  const Case cases[] = {
      {{}, {"@apple", "Firefox", "Google"}},
      {{{"user_caches/Google"}, {}}, {"@apple", "Firefox"}},
      {{{}, {"Library/Caches/Google"}}, {"@apple", "Firefox"}},
      // The entry holds an excluded catalogue target or an excluded path: never offered.
      {{{"chrome_cache"}, {}}, {"@apple", "Firefox"}},
      {{{}, {"Library/Caches/Google/Chrome"}}, {"@apple", "Firefox"}},
      {{{}, {"Library/Caches/Google/Chrome/Default/x"}}, {"@apple", "Firefox"}},
      {{{}, {"Library/Caches/Googl"}}, {"@apple", "Firefox", "Google"}},
      {{{"firefox_cache", "user_caches/@apple"}, {}}, {"@apple", "Google"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys;
    for (auto& [k, v] : items("user_caches", c.wl)) keys.push_back(k);
    EXPECT_EQ(keys, c.keys);
  }
  // Inside a group only the entry that holds the excluded path goes.
  auto apple = items("user_caches", {{}, {"Library/Caches/com.apple.bird/sub"}})["@apple"];
  EXPECT_EQ(apple.members, (std::vector<std::string>{"com.apple.akd"}));
  // The bucket's only entry holds the excluded file, so the Logs breakdown is empty.
  EXPECT_TRUE(items("user_logs", {{}, {"Library/Logs/zoom.us/x.log"}}).empty());
}

TEST_F(BreakdownTest, ResolvesAGroupFromTheDiskAsItIsNow) {
  write_file(caches + "/Small/x", "x");
  write_file(caches + "/Tiny/x", "x");
  auto other = resolve_breakdown_group(home.path(), "user_caches", "@other", {}, {}, {});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->item.member_count, 2u);
  // Growing past 5,000,000 bytes moves this entry from "@other" to its own key when resolved
  // again.
  write_file(caches + "/Small/blob", std::string(6'000'000, 'x'));
  other = resolve_breakdown_group(home.path(), "user_caches", "@other", {}, {}, {});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->member_paths, (std::vector<std::string>{caches + "/Tiny"}));
  auto small = resolve_breakdown_group(home.path(), "user_caches", "Small", {}, {}, {});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->item.id, "user_caches/Small");
  // An entry the whitelist now covers cannot be resolved.
  EXPECT_FALSE(resolve_breakdown_group(home.path(), "user_caches", "Small", {{"user_caches/Small"}, {}}, {}, {}));
}

// A member folder that cannot be entered, or a part of it that cannot be read, is no small
// or empty safe item: the item names it as not read and is never offered ticked.
TEST_F(BreakdownTest, AMemberNotReadWhollyIsNamedAndNotPreselected) {
  // Under the size threshold, but a known app folder, so it still forms its own item.
  write_file(caches + "/Google/Chrome/Default/Cache/data", std::string(900'000, 'c'));
  write_file(caches + "/Small/x", "x");
  write_file(caches + "/Tiny/x", "x");
  app("Google Chrome.app", "com.google.Chrome");
  // The hook is matched against canonical paths of the folders to refuse.
  const std::string google = canonical_path(caches + "/Google").value();
  const std::string tiny = canonical_path(caches + "/Tiny").value();
  struct Refuse : reads::ReadHook {
    std::vector<std::string> folders;
    int on_read(reads::Read read, const std::string& path) override {
      for (const auto& folder : folders)
        if ((path == folder && read != reads::Read::look_up) || path.starts_with(folder + "/")) return EACCES;
      return 0;
    }
  } refuse;
  // The first refusal hits deep inside a known member; the second makes one member of "@other"
  // unreadable.
  refuse.folders = {google + "/Chrome/Default", tiny};
  reads::set_read_hook_for_tests(&refuse);
  auto got = items("user_caches");
  // The hook is removed before the checks, so a failed expectation leaves later reads unaffected.
  reads::set_read_hook_for_tests(nullptr);

  const auto& chrome = got["Google"];
  EXPECT_EQ(chrome.kb, "chrome");
  // The rating stays Safe; the unread member alone blocks preselection.
  EXPECT_EQ(chrome.safety, Safety::Safe);
  EXPECT_FALSE(chrome.default_selected);
  ASSERT_TRUE(chrome.failure);
  EXPECT_EQ(chrome.failure->kind, ReasonKind::not_read);
  EXPECT_NE(chrome.error.value_or("").find(caches + "/Google"), std::string::npos) << chrome.error.value_or("");
  EXPECT_EQ(to_json(chrome)["failure"]["kind"], "not_read");
  EXPECT_EQ(to_json(chrome)["error"], Json(*chrome.error));

  // In a group, the member that could not be read is the one named.
  const auto& other = got["@other"];
  ASSERT_TRUE(other.failure);
  EXPECT_NE(other.error.value_or("").find(caches + "/Tiny"), std::string::npos) << other.error.value_or("");

  // Read whole, nothing is said.
  auto healthy = items("user_caches");
  EXPECT_TRUE(healthy["Google"].default_selected);
  EXPECT_FALSE(healthy["Google"].failure);
  EXPECT_FALSE(to_json(healthy["Google"]).contains("failure"));
}

// Pins the JSON field order and shows that unset optionals print as null while empty lists are
// left out.
TEST(BreakdownItemJson, MembersInOrderAndEmptyListsLeftOut) {
  BreakdownItem item;
  item.id = "user_caches/Google";
  item.bucket = "user_caches";
  item.key = "Google";
  item.label = "Google Chrome";
  item.kb = "chrome";
  item.category = KnownAppCategory::Browser;
  item.safety = Safety::Safe;
  item.default_selected = true;
  item.size_bytes = 4096;
  item.members = {"Google"};
  item.member_count = 1;
  item.path = "/Users/u/Library/Caches/Google";
  item.bundle_hint = "com.google.Chrome";
  EXPECT_EQ(to_json_text(to_json(item)),
            R"({"id":"user_caches/Google","bucket":"user_caches","key":"Google","label":"Google Chrome","kb":"chrome",)"
            R"("category":"browser","safety":"safe","default_selected":true,"size_bytes":4096,"members":["Google"],)"
            R"("member_count":1,"path":"/Users/u/Library/Caches/Google","app_path":null,)"
            R"("bundle_hint":"com.google.Chrome","running":null})");
  item.cleans = {"Cache"};
  item.keeps = {{"User/globalStorage", "ai_context"}};
  item.sensitive = {"logins"};
  Json j = to_json(item);
  // Each kept entry is written as a two-element array of entry and reason.
  EXPECT_EQ(to_json_text(j["keeps"]), R"([["User/globalStorage","ai_context"]])");
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "bucket", "key", "label", "kb", "category", "safety",
                                            "default_selected", "size_bytes", "members", "member_count", "path",
                                            "cleans", "keeps", "sensitive", "app_path", "bundle_hint", "running"}));
}

}  // namespace
}  // namespace nimbra
