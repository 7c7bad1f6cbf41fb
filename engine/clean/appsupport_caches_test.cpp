/*
 * Tests app_support_item and the bucket breakdown in a temporary home, with a temporary system
 * root for installed bundles. They cover which folders become items; the label, kb and category
 * taken from the known-app table or an installed bundle; which cache folders are cleaned and which
 * entries are named as kept; links and plain files refused as cache folders; and the whitelist by
 * id and by path.
 */
#include "engine/clean/appsupport_caches.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/testing/fixture.h"
#include "engine/clean/breakdown.h"

namespace nimbra {
namespace {

using namespace std::string_literals;
using testing::make_dirs;
using testing::TempDir;
using testing::TempHome;
using testing::write_file;

class AppSupportTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir sys;
  ScopedSystemRoot root{sys.path()};
  std::string support = home / "Library/Application Support";

  // The index is rebuilt on each call, so bundles written before the call are seen.
  std::optional<BreakdownItem> item(std::string_view name, const Whitelist& wl = {},
                                    const std::vector<std::string>& procs = {}) {
    return app_support_item(home.path(), name, wl, installed_app_index(home.path()), procs);
  }
  // A minimal web-engine folder: the "Local State" marker, a 10,000-byte Cache and a one-byte Code
  // Cache.
  void chromium_app(const std::string& name) {
    write_file(support + "/" + name + "/Local State", "{}");
    write_file(support + "/" + name + "/Cache/data_1", std::string(10'000, 'x'));
    write_file(support + "/" + name + "/Code Cache/js/x", "x");
  }
};

// Only Cache holds data, so `cleans` is just that. Preferences is both the marker and a kept
// entry, and User is not named beside User/globalStorage. A process running from inside Visual
// Studio Code.app names the item as running and unticks it.
TEST_F(AppSupportTest, VsCodeFolderOffersItsCachesAndNamesWhatStays) {
  write_file(support + "/Code/Cache/data", std::string(10'000'000, 'x'));
  write_file(support + "/Code/Preferences", "{}");
  write_file(support + "/Code/User/globalStorage/state.vscdb", "x");
  auto got = item("Code");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, "app_support_caches/Code");
  EXPECT_EQ(got->label, "Visual Studio Code");
  EXPECT_EQ(got->kb, "vscode");
  EXPECT_EQ(got->category, KnownAppCategory::Developer);
  EXPECT_EQ(got->cleans, (std::vector<std::string>{"Cache"}));
  EXPECT_EQ(got->members, got->cleans);
  EXPECT_EQ(got->member_count, 1u);
  EXPECT_EQ(got->keeps, (std::vector<std::pair<std::string, std::string>>{{"User/globalStorage", "ai_context"},
                                                                         {"Preferences", "settings"}}));
  EXPECT_EQ(got->safety, Safety::Safe);
  EXPECT_TRUE(got->sensitive.empty());
  EXPECT_EQ(got->bundle_hint, "com.microsoft.VSCode");
  EXPECT_EQ(got->path, support + "/Code");
  EXPECT_GE(got->size_bytes, 10'000'000u);
  EXPECT_TRUE(got->default_selected);

  auto running = item("Code", {}, {"Electron\0/Applications/Visual Studio Code.app/Contents/MacOS/Electron"s});
  ASSERT_TRUE(running);
  EXPECT_EQ(running->running, "Visual Studio Code");
  EXPECT_FALSE(running->default_selected);
}

// NoMarker lacks a marker. The com.apple. and skipped names are refused even with caches. NoCaches
// has a marker, but IndexedDB is only kept, never cleaned. plainfile is no folder and Missing is
// absent; the last names are malformed.
TEST_F(AppSupportTest, WhatIsNeverAnItem) {
  write_file(support + "/NoMarker/Cache/x", "x");
  for (const char* name : {"com.apple.anything", "Google", "google", "Mozilla"}) chromium_app(name);
  write_file(support + "/NoCaches/Local State", "{}");
  write_file(support + "/NoCaches/IndexedDB/x", "x");
  write_file(support + "/plainfile", "x");
  for (const char* name : {"NoMarker", "com.apple.anything", "Google", "google", "Mozilla", "NoCaches", "plainfile",
                           "Missing", "", ".", "..", ".DS_Store", "a/b"})
    EXPECT_FALSE(item(name)) << name;
}

// Notion has no known-app row, so kb and category fall back and it is never preselected; its label
// comes from the installed bundle. A helper process below Notion.app/Contents/Frameworks still
// counts as running, through the "/Notion.app/" search.
TEST_F(AppSupportTest, UnknownAppTakesTheInstalledName) {
  chromium_app("Notion");
  write_file(sys / "Applications/Notion.app/Contents/Info.plist",
             "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>notion.id</string></dict></plist>");
  auto got = item("Notion");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->label, "Notion");
  EXPECT_EQ(got->kb, "app_web_cache");
  EXPECT_EQ(got->category, KnownAppCategory::Other);
  EXPECT_FALSE(got->bundle_hint);
  EXPECT_FALSE(got->default_selected);
  EXPECT_EQ(got->cleans, (std::vector<std::string>{"Cache", "Code Cache"}));
  EXPECT_EQ(got->keeps, (std::vector<std::pair<std::string, std::string>>{{"Local State", "settings"}}));
  auto running = item("Notion", {}, {"Notion Helper\0/Applications/Notion.app/Contents/Frameworks/x"s});
  EXPECT_EQ(running->running, "Notion");
}

// Cache is a link, so its 100,000 bytes elsewhere are not counted. Service Worker is a plain file,
// so neither cache folder below it resolves; only GPUCache is cleaned.
TEST_F(AppSupportTest, LinksAndFilesAreNotCacheFolders) {
  TempDir elsewhere;
  write_file(elsewhere / "big", std::string(100'000, 'x'));
  write_file(support + "/Slack/Preferences", "{}");
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (support + "/Slack/Cache").c_str()), 0);
  write_file(support + "/Slack/Service Worker", "not a folder");
  write_file(support + "/Slack/GPUCache/x", "x");
  auto got = item("Slack");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->cleans, (std::vector<std::string>{"GPUCache"}));
}

TEST_F(AppSupportTest, WhitelistLeavesExcludedCacheFoldersOut) {
  chromium_app("Slack");
  write_file(support + "/Slack/Service Worker/CacheStorage/x", "x");
  write_file(support + "/Code/Preferences", "{}");
  write_file(support + "/Code/Cache/x", "x");
  write_file(support + "/Code/CachedData/x", "x");
  struct Case {
    const char* app;
    Whitelist wl;
    std::optional<std::vector<std::string>> cleans;  // nullopt: no item
  };
  // Whitelist is {ids, paths}. Excluding the item's id or its folder's path removes the item. A
  // path to one cache folder, or below it, removes just that folder.
  const Case cases[] = {
      {"Slack", {}, std::vector<std::string>{"Cache", "Code Cache", "Service Worker/CacheStorage"}},
      {"Slack", {{}, {"Library/Application Support/Slack/Cache"}},
       std::vector<std::string>{"Code Cache", "Service Worker/CacheStorage"}},
      {"Slack", {{"app_support_caches/Slack"}, {}}, std::nullopt},
      {"Slack", {{}, {"Library/Application Support/Slack"}}, std::nullopt},
      // A catalogue target excluded by id, or a path excluded below a cache folder,
      // keeps that folder out of the item.
      {"Slack", {{"slack_sw_cache", "slack_cache"}, {}}, std::vector<std::string>{"Code Cache"}},
      {"Slack", {{}, {"Library/Application Support/Slack/Service Worker/CacheStorage/x"}},
       std::vector<std::string>{"Cache", "Code Cache"}},
      {"Code", {{"vscode_cache"}, {}}, std::vector<std::string>{"CachedData"}},
      {"Code", {{"vscode_cache", "vscode_cached_data"}, {}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = item(c.app, c.wl);
    if (!c.cleans) {
      EXPECT_FALSE(got) << c.app;
      continue;
    }
    ASSERT_TRUE(got) << c.app;
    EXPECT_EQ(got->cleans, *c.cleans) << c.app;
  }
}

// Plain has no marker and is left out; discord takes its label from the known-app table and comes
// first.
TEST_F(AppSupportTest, BucketBreakdownSortsTheItems) {
  chromium_app("Slack");
  write_file(support + "/discord/Local State", "{}");
  write_file(support + "/discord/Cache/big", std::string(1'000'000, 'x'));
  write_file(support + "/Plain/settings.json", "{}");
  auto items = bucket_breakdown(home.path(), "app_support_caches", {}, installed_app_index(home.path()), {});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].key, "discord");
  EXPECT_EQ(items[0].label, "Discord");
  EXPECT_EQ(items[1].key, "Slack");
}

}  // namespace
}  // namespace nimbra
