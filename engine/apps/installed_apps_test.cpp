/*
 * Tests listing and reading of application bundles built under a temporary home and a temporary
 * root, which the fixture's ScopedSystemRoot makes the place /Applications and /System are looked
 * for. The tests check name fallback and case-insensitive stable sorting, and the protected flag
 * by path or identifier. They tell a bundle whose Info.plist was not read from one that simply has
 * no identifier. They cover folders that cannot be listed versus folders that are absent, and the
 * exact JSON text of a record. Some tests change permissions and run the listing unprivileged in a
 * child.
 */
#include "engine/apps/installed_apps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "engine/apps/bundle_fixtures.h"
#include "engine/core/property_list.h"

namespace nimbra {
namespace {

using testing::PlistForm;
using testing::make_bundle;

// Members are initialised in declaration order, so root exists before scope is given its path and
// before system_apps is built from it.
struct AppsFixture : ::testing::Test {
  testing::TempHome home;
  testing::TempDir root;
  ScopedSystemRoot scope{root.path()};
  std::string system_apps = root / "Applications";
  std::string user_apps = home / "Applications";
};

// Expected rows: Tool.App is skipped because the extension check is case-sensitive, and Folder
// because it has no .app. notes.app, a plain file, is still listed under its file name with no
// identifier. Sauce is free because "com.applesauce." does not begin with "com.apple.". The user
// folder's Bin sorts in among the rest by name.
TEST_F(AppsFixture, ListsBundlesOfBothFoldersWithXmlAndBinaryInfo) {
  make_bundle(system_apps + "/Editor.app", {{"CFBundleIdentifier", "com.acme.Editor"},
                                           {"CFBundleDisplayName", "Acme Editor"},
                                           {"CFBundleName", "Editor"},
                                           {"CFBundleShortVersionString", "2.1"}});
  make_bundle(user_apps + "/Bin.app",
              {{"CFBundleIdentifier", "org.example.bin"}, {"CFBundleName", "Binary Named"}}, PlistForm::Binary);
  make_bundle(system_apps + "/Safari.app", {{"CFBundleIdentifier", "com.apple.Safari"}});
  make_bundle(system_apps + "/Sauce.app", {{"CFBundleIdentifier", "com.applesauce.x"}});
  make_bundle(system_apps + "/Tool.App", {{"CFBundleIdentifier", "com.acme.tool"}});
  testing::make_dirs(system_apps + "/Folder");
  testing::write_file(system_apps + "/notes.app", "not a bundle");

  auto apps = list_installed_apps();
  ASSERT_TRUE(apps);
  std::vector<std::string> rows;
  for (const auto& a : *apps)
    rows.push_back(a.name + "|" + a.bundle_id.value_or("-") + "|" + a.version.value_or("-") + "|" +
                   (a.is_protected ? "protected" : "free"));
  EXPECT_EQ(rows, (std::vector<std::string>{"Acme Editor|com.acme.Editor|2.1|free",
                                            "Binary Named|org.example.bin|-|free",
                                            "notes|-|-|free",
                                            "Safari|com.apple.Safari|-|protected",
                                            "Sauce|com.applesauce.x|-|free"}));
  // Index 2 is notes in the order checked above.
  const auto& notes = (*apps)[2];
  EXPECT_EQ(notes.path, system_apps + "/notes.app");
  EXPECT_GT(notes.size_bytes, 0u);
  EXPECT_FALSE(notes.icon_base64);
}

// Zed and zed lower-case to the same key, so only stable_sort keeps them in folder order,
// /Applications before the home folder.
TEST_F(AppsFixture, NameFallsBackPastNonTextValuesAndSortsStably) {
  make_bundle(system_apps + "/Zed.app", {});
  make_bundle(user_apps + "/zed.app", {});
  // A numeric display name is no name: CFBundleName wins.
  testing::make_dirs(system_apps + "/Num.app/Contents");
  PList::Dictionary dict;
  dict.Set("CFBundleDisplayName", PList::Integer(7));
  dict.Set("CFBundleName", PList::String("Numbered"));
  testing::write_file(system_apps + "/Num.app/Contents/Info.plist", dict.ToXml());
  // A malformed Info.plist leaves the name taken from the bundle's file name, "Broken", which
  // sorts first.
  testing::make_dirs(system_apps + "/Broken.app/Contents");
  testing::write_file(system_apps + "/Broken.app/Contents/Info.plist", "<plist><dict><key>x");

  auto apps = list_installed_apps();
  ASSERT_TRUE(apps);
  std::vector<std::string> rows;
  for (const auto& a : *apps) rows.push_back(a.name + " " + a.path);
  EXPECT_EQ(rows, (std::vector<std::string>{"Broken " + system_apps + "/Broken.app",
                                            "Numbered " + system_apps + "/Num.app", "Zed " + system_apps + "/Zed.app",
                                            "zed " + user_apps + "/zed.app"}));
}

// A bundle whose Info.plist is there but not read is no bundle without an identifier: its
// row says so, whatever kept the list from being read. One whose Info.plist was read and is
// no property list (garbage, empty, a folder) has no identifier, and is handled as such.
TEST_F(AppsFixture, ABundleNotReadIsToldFromOneWithoutAnIdentifier) {
  // Plain has no identifier key, Bare no Info.plist, Broken garbage and Empty an empty file. All
  // four are read and have no identifier, unlike Long (over kInfoPlistSizeLimit) and Folder (a
  // directory at the Info.plist name).
  make_bundle(system_apps + "/Plain.app", {{"CFBundleName", "Plain"}});
  testing::make_dirs(system_apps + "/Bare.app/Contents");
  make_bundle(system_apps + "/Broken.app", {});
  testing::write_file(system_apps + "/Broken.app/Contents/Info.plist", "<plist><dict><key>x");
  make_bundle(system_apps + "/Empty.app", {});
  testing::write_file(system_apps + "/Empty.app/Contents/Info.plist", "");
  testing::make_dirs(system_apps + "/Folder.app/Contents/Info.plist");
  make_bundle(system_apps + "/Long.app", {});
  testing::write_file(system_apps + "/Long.app/Contents/Info.plist", std::string(kInfoPlistSizeLimit + 1, ' '));
  // Past the command's bound of lists: 40 lists of a kilobyte against a bound of about 6.
  for (int i = 0; i < 40; ++i)
    make_bundle(user_apps + "/Many" + std::to_string(i) + ".app",
                {{"CFBundleIdentifier", "com.apple.Many" + std::to_string(i)}, {"Pad", std::string(1000, 'x')}});
  // The small work bound is in effect only while `command` is made and is lifted right after, so
  // later readings run under the bound captured by that object.
  limit_property_list_work_for_tests(8 << 10);
  PropertyListReadOnce command;
  limit_property_list_work_for_tests(std::nullopt);

  auto apps = list_installed_apps();
  ASSERT_TRUE(apps);
  std::map<std::string, const InstalledApp*> by_name;
  std::size_t many_read = 0, many_unread = 0;
  for (const auto& a : *apps) {
    by_name[a.name] = &a;
    if (!a.path.starts_with(user_apps)) continue;
    // Never an Apple application shown as free to remove for want of its identifier.
    EXPECT_EQ(a.bundle_unread, !a.bundle_id) << a.path;
    // Every bundle in the home folder has a "com.apple." identifier, so it is protected exactly
    // when its Info.plist was read.
    EXPECT_EQ(a.is_protected, !a.bundle_unread) << a.path;
    ++(a.bundle_unread ? many_unread : many_read);
  }
  EXPECT_GT(many_read, 0u);
  // With about 6 of 40 lists within the bound, some are read and most are not; both counts must be
  // nonzero, and more than 30 unread.
  EXPECT_GT(many_unread, 30u);
  for (const char* name : {"Plain", "Bare", "Broken", "Empty"}) {
    ASSERT_TRUE(by_name.count(name)) << name;
    EXPECT_FALSE(by_name[name]->bundle_unread) << name;
    EXPECT_FALSE(by_name[name]->bundle_id) << name;
  }
  // A folder where the Info.plist belongs was not read, as one that cannot be opened.
  for (const char* name : {"Long", "Folder"}) {
    ASSERT_TRUE(by_name.count(name)) << name;
    EXPECT_TRUE(by_name[name]->bundle_unread) << name;
    EXPECT_EQ(to_json(*by_name[name])["bundle_unread"], true) << name;
  }
}

// An application folder that cannot be listed is no folder without applications; one that
// is not there is. A bundle behind a link that leads nowhere is listed as not read, and one
// known only by its wrapped bundle carries that identity.
TEST_F(AppsFixture, WhatCannotBeReadIsNeverListedAsNone) {
  // An application folder the user may not list (first: the child must start before any pool).
  make_bundle(system_apps + "/Plain.app", {{"CFBundleName", "Plain"}});
  // Every other folder on the way is opened to all, so that only system_apps, at 0700, keeps the
  // unprivileged child from listing.
  for (const char* dir : {"", "Applications"}) ::chmod((root / dir).c_str(), 0755);
  ::chmod(system_apps.c_str(), 0700);
  ::chmod(home.path().c_str(), 0755);
  ::chmod(std::filesystem::path(home.path()).parent_path().c_str(), 0755);
  const std::string got = testing::run_unprivileged([&] {
    auto apps = list_installed_apps();
    return apps ? std::string("listed") : to_api_error(apps.error()).code;
  });
  EXPECT_EQ(got, "not_read");
  // Each case below starts with neither application folder present and arranges its own.
  std::filesystem::remove_all(system_apps);
  const std::string gone = root / "Volumes/Gone";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string not_read;  // the folder the listing fails on; empty: it lists
    std::vector<std::string> folders_unread = {};  // named at the list's end
  };
  // The first case expects an empty list and no error: a missing folder holds no applications,
  // unlike one that cannot be listed.
  const Case cases[] = {
      {"no application folder at all", [] {}, ""},
      {"home Applications a link to a disk not connected, what /Applications holds listed",
       [&] {
         make_bundle(system_apps + "/Plain.app", {{"CFBundleName", "Plain"}});
         std::filesystem::create_directory_symlink(gone, user_apps);
       },
       "", {user_apps}},
      {"home Applications a link loop",
       [&] {
         make_bundle(system_apps + "/Plain.app", {{"CFBundleName", "Plain"}});
         // A link to itself is a loop, so listing fails and the home folder is reported with a
         // folder_unread record instead of being treated as empty.
         std::filesystem::create_directory_symlink(user_apps, user_apps);
       },
       "", {user_apps}},
      {"/Applications a link to a disk not connected", [&] { std::filesystem::create_directory_symlink(gone, system_apps); },
       system_apps},
      {"an application on a disk not connected, another wrapped",
       [&] {
         testing::make_dirs(system_apps);
         // Pro.app links to nothing, so it is listed with bundle_unread. Wrapped.app has its
         // identifier only in WrappedBundle/Info.plist, which still makes it protected.
         std::filesystem::create_directory_symlink(gone + "/Pro.app", system_apps + "/Pro.app");
         testing::make_dirs(system_apps + "/Wrapped.app/WrappedBundle");
         testing::write_info_plist(system_apps + "/Wrapped.app/WrappedBundle/Info.plist",
                                   {{"CFBundleIdentifier", "com.apple.Wrapped"}});
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    auto apps = list_installed_apps();
    if (!c.not_read.empty()) {
      ASSERT_FALSE(apps);
      ApiError e = to_api_error(apps.error());
      EXPECT_EQ(e.code, "not_read");
      EXPECT_EQ(e.params["path"], c.not_read);
    } else {
      ASSERT_TRUE(apps);
      std::vector<std::string> folders;
      for (const auto& a : *apps) {
        if (a.folder_unread) {
          folders.push_back(a.path);
          EXPECT_TRUE(a.bundle_unread);
          continue;
        }
        // folder_unread records come after all applications, so no application may follow one.
        EXPECT_FALSE(folders.size()) << "an application after the folders not read: " << a.name;
        EXPECT_EQ(a.bundle_unread, a.name == "Pro") << a.name;
        EXPECT_EQ(a.is_protected, a.name == "Wrapped") << a.name;
      }
      EXPECT_EQ(folders, c.folders_unread);
      if (!c.folders_unread.empty()) {
        EXPECT_EQ(apps->size(), 2u);  // Plain, then the folder
        EXPECT_EQ(to_json(apps->back())["folder_unread"], true);
      }
    }
    // Both folders are removed so that the next case's arrange step starts from nothing.
    std::filesystem::remove_all(system_apps);
    std::filesystem::remove_all(user_apps);
  }
}

TEST_F(AppsFixture, ProtectedByPathComponentsOrAppleId) {
  // Protection by path goes by components under the root: SystemX is not inside System. The
  // identifier check is case-sensitive and needs the trailing dot, so "com.apple" alone is free.
  EXPECT_TRUE(is_protected_app(root / "System/Applications/X.app", std::nullopt));
  EXPECT_FALSE(is_protected_app(root / "SystemX/X.app", std::nullopt));
  EXPECT_TRUE(is_protected_app("/Applications/X.app", "com.apple.X"));
  EXPECT_FALSE(is_protected_app("/Applications/X.app", "com.Apple.X"));
  EXPECT_FALSE(is_protected_app("/Applications/X.app", "com.apple"));
}

// The exact text pins the key order and writes absent optionals as null. size_bytes is overwritten
// so the text does not depend on what the disk allocated.
TEST_F(AppsFixture, RecordJsonKeepsFieldOrderAndNulls) {
  make_bundle(system_apps + "/A.app", {{"CFBundleIdentifier", "com.a.A"}});
  auto app = read_installed_app(system_apps + "/A.app");
  ASSERT_TRUE(app);
  app->size_bytes = 4096;
  EXPECT_EQ(to_json_text(to_json(*app)),
            R"({"name":"A","bundle_id":"com.a.A","version":null,"path":")" + system_apps +
                R"(/A.app","size_bytes":4096,"protected":false,"icon_base64":null,"bundle_unread":false,"folder_unread":false,"size_unread":false})");
  // read_installed_app itself refuses ".App", not only the listing.
  EXPECT_FALSE(read_installed_app(system_apps + "/A.App"));
}

}  // namespace
}  // namespace nimbra
