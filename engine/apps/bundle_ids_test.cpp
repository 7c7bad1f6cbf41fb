#include "engine/apps/bundle_ids.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/apps/bundle_fixtures.h"
#include "engine/core/property_list.h"
#include "engine/core/property_list_fixtures.h"

namespace nimbra {
namespace {

using testing::make_bundle;

TEST(BundleIds, IdentifierFromFileName) {
  struct Case {
    std::string name, suffix;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"com.example.helper.plist", ".plist", "com.example.helper"},
      {"com.example.plist", ".plist", std::nullopt},
      {"com.example.helper", ".plist", std::nullopt},
      {"com.example.agent.log", "", std::nullopt},
      {"com.example.agent.LOG", "", std::nullopt},
      {"Com.example.x", "", std::nullopt},
      {"com..example.x", "", std::nullopt},
      {"x.example.app", "", std::nullopt},
      {"abcdefghijklm.example.app", "", std::nullopt},
      {"abcdefghijkl.example.app", "", "abcdefghijkl.example.app"},
      {"com.example.My App", "", std::nullopt},
      {"com.Example.My_App-2", "", "com.Example.My_App-2"},
      {"com.example.", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bundle_id_from_file_name(c.name, c.suffix), c.want) << c.name;
}

TEST(BundleIds, VendorPrefixAndExtensions) {
  EXPECT_EQ(vendor_prefix("com.acme.Notes.helper"), "com.acme");
  EXPECT_EQ(vendor_prefix("com.acme"), "com.acme");
  EXPECT_EQ(vendor_prefix("acme"), "acme");
  for (auto yes : {"a/X.app", "X.xpc", "X.appex", "X.plugin", "X.bundle", "X.prefPane"})
    EXPECT_TRUE(has_bundle_extension(yes)) << yes;
  for (auto no : {"X.App", "X.prefpane", "X", ".app", "X.app/x"}) EXPECT_FALSE(has_bundle_extension(no)) << no;
}

struct IdsFixture : ::testing::Test {
  testing::TempHome home;
  testing::TempDir root;
  ScopedSystemRoot scope{root.path()};
};

TEST_F(IdsFixture, CollectsEveryRootToItsDepth) {
  // Depth 3 below /Applications: four levels of plain folders reach the bundle, five do not.
  make_bundle(root / "Applications/a/b/c/Deep.app", {{"CFBundleIdentifier", "com.deep.App"}});
  make_bundle(root / "Applications/a/b/c/d/TooDeep.app", {{"CFBundleIdentifier", "com.toodeep.App"}});
  std::string main = make_bundle(root / "Applications/Main.app", {{"CFBundleIdentifier", "Com.Main.App"}});
  make_bundle(main + "/Contents/Library/LoginItems/Login.app", {{"CFBundleIdentifier", "com.main.login"}});
  make_bundle(main + "/Contents/PlugIns/Share.appex", {{"CFBundleIdentifier", "com.main.share"}});
  make_bundle(main + "/Contents/PlugIns/Share.appex/Contents/PlugIns/Inner.appex",
              {{"CFBundleIdentifier", "com.main.inner"}});
  make_bundle(home / "Applications/Mine.app", {{"CFBundleIdentifier", "org.mine.app"}});
  // An iOS application: the identifier of the first application inside Wrapper.
  testing::make_dirs(home / "Applications/Game.app/Wrapper/Game.app");
  testing::write_info_plist(home / "Applications/Game.app/Wrapper/Game.app/Info.plist",
                            {{"CFBundleIdentifier", "com.ios.Game"}});
  make_bundle(root / "System/Applications/Utilities/Term.app", {{"CFBundleIdentifier", "com.apple.Terminal"}});
  std::string pane =
      make_bundle(root / "Library/PreferencePanes/Pane.prefPane", {{"CFBundleIdentifier", "com.pane.Pref"}});
  make_bundle(pane + "/Contents/XPCServices/Svc.xpc", {{"CFBundleIdentifier", "com.pane.svc"}});
  testing::write_file(home / "Library/LaunchAgents/com.agent.sync.plist", "");
  testing::write_file(home / "Library/LaunchAgents/com.agent.plist", "");
  testing::write_file(home / "Library/LaunchAgents/com.main.login.plist", "");  // a bundle's own: not job-only
  testing::write_file(root / "Library/LaunchDaemons/org.daemon.helper.plist", "");

  InstalledIdSets sets = installed_bundle_ids(home.path());
  EXPECT_EQ(sets.ids, (std::set<std::string>{"com.agent.sync", "com.apple.terminal", "com.deep.app", "com.ios.game",
                                             "com.main.app", "com.main.login", "com.main.share", "com.pane.pref",
                                             "com.pane.svc", "org.daemon.helper", "org.mine.app"}));
  EXPECT_EQ(sets.prefixes, (std::set<std::string>{"com.agent", "com.apple", "com.deep", "com.ios", "com.main",
                                                  "com.pane", "org.daemon", "org.mine"}));
  EXPECT_EQ(sets.job_only, (std::set<std::string>{"com.agent.sync", "org.daemon.helper"}));
}

// Identifiers are read through links (an application, or a folder of them, installed on
// another disk): what is installed there is installed. A link back up is not walked again,
// and one that leads nowhere is named as not read.
TEST_F(IdsFixture, LinksAreFollowedToWhatTheyName) {
  testing::TempDir elsewhere;
  std::string target = make_bundle(elsewhere / "Linked.app", {{"CFBundleIdentifier", "com.linked.App"}});
  make_bundle(target + "/Contents/PlugIns/Ext.appex", {{"CFBundleIdentifier", "com.linked.ext"}});
  std::string folder_target = elsewhere / "folder";
  make_bundle(folder_target + "/Inside.app", {{"CFBundleIdentifier", "com.inside.App"}});
  testing::make_dirs(root / "Applications");
  ASSERT_EQ(::symlink(target.c_str(), (root / "Applications/Linked.app").c_str()), 0);
  ASSERT_EQ(::symlink(folder_target.c_str(), (root / "Applications/folder").c_str()), 0);
  testing::make_dirs(root / "Applications/Sub");
  ASSERT_EQ(::symlink(target.c_str(), (root / "Applications/Sub/Deeper.app").c_str()), 0);
  ASSERT_EQ(::symlink((root / "Applications").c_str(), (root / "Applications/Sub/up").c_str()), 0);
  ASSERT_EQ(::symlink(".", (root / "Applications/Sub/here").c_str()), 0);
  ASSERT_EQ(::symlink("notes.txt", (root / "Applications/readme").c_str()), 0);
  testing::write_file(root / "Applications/notes.txt", "");

  InstalledIdSets sets = installed_bundle_ids(home.path());
  EXPECT_EQ(sets.ids, (std::set<std::string>{"com.inside.app", "com.linked.app", "com.linked.ext"}));
  EXPECT_TRUE(sets.unread.empty());

  ASSERT_EQ(::symlink((root / "Volumes/Gone/Apps").c_str(), (root / "Applications/Sub/external").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (root / "Applications/loop").c_str()), 0);
  sets = installed_bundle_ids(home.path());
  std::sort(sets.unread.begin(), sets.unread.end());
  EXPECT_EQ(sets.unread, (std::vector<std::string>{root / "Applications/Sub/external", root / "Applications/loop"}));
}

TEST_F(IdsFixture, ReadBundleIdOrder) {
  std::string b = root / "X.app";
  testing::make_dirs(b + "/WrappedBundle");
  testing::write_info_plist(b + "/WrappedBundle/Info.plist", {{"CFBundleIdentifier", "com.wrapped.X"}});
  EXPECT_EQ(read_bundle_id(b).id, "com.wrapped.X");
  testing::write_info_plist(b + "/Contents/Info.plist", {{"CFBundleIdentifier", "com.contents.X"}},
                            testing::PlistForm::Binary);
  EXPECT_EQ(read_bundle_id(b).id, "com.contents.X");
  EXPECT_FALSE(read_bundle_id(b).not_read);
  EXPECT_FALSE(read_bundle_id(root / "missing.app").id);
  EXPECT_FALSE(read_bundle_id(root / "missing.app").not_read);
  // A first list not read may have named another identifier than the one found after it;
  // one read that is no list named none.
  testing::write_file(b + "/Contents/Info.plist", testing::deep_xml_plist(100000));
  EXPECT_EQ(read_bundle_id(b).id, "com.wrapped.X");
  EXPECT_TRUE(read_bundle_id(b).not_read);
  testing::write_file(b + "/Contents/Info.plist", "<plist><dict>");
  EXPECT_EQ(read_bundle_id(b).id, "com.wrapped.X");
  EXPECT_FALSE(read_bundle_id(b).not_read);
}

// What cannot be read is installed all the same, under identifiers not known: the sets name
// it, so that nothing is taken for belonging to no application.
TEST_F(IdsFixture, BundlesAndFoldersNotReadAreNamed) {
  make_bundle(root / "Applications/Good.app", {{"CFBundleIdentifier", "com.good.App"}});
  // No Info.plist at all: a bundle without an identifier, read as such.
  testing::make_dirs(root / "Applications/Bare.app/Contents");
  const std::string broken = make_bundle(root / "Applications/Broken.app", {});
  testing::write_file(broken + "/Contents/Info.plist", "<plist><dict><key>CFBundleIdentifier</key>");
  const std::string deep = make_bundle(root / "Applications/Deep.app", {});
  testing::write_file(deep + "/Contents/Info.plist", testing::deep_xml_plist(100000));
  const std::string piped = root / "Applications/Piped.app";
  testing::make_dirs(piped + "/Contents");
  ASSERT_EQ(::mkfifo((piped + "/Contents/Info.plist").c_str(), 0600), 0);
  const std::string host = make_bundle(root / "Applications/Host.app", {{"CFBundleIdentifier", "com.host.App"}});
  const std::string plugin = make_bundle(host + "/Contents/PlugIns/Ext.appex", {});
  testing::write_file(plugin + "/Contents/Info.plist", std::string(kInfoPlistSizeLimit + 1, ' '));

  InstalledIdSets sets = installed_bundle_ids(home.path());
  EXPECT_EQ(sets.ids, (std::set<std::string>{"com.good.app", "com.host.app"}));
  std::sort(sets.unread.begin(), sets.unread.end());
  // A list read whole that is no list (broken) says nothing: a bundle without an identifier,
  // like the bare one. A pipe where the file should be was not read, as one not opened.
  std::vector<std::string> unread{deep, piped, plugin};
  std::sort(unread.begin(), unread.end());
  EXPECT_EQ(sets.unread, unread);

  // A vendor's folder the user may not list, and a launchd folder likewise.
  make_bundle(root / "Applications/Vendor/Hidden.app", {{"CFBundleIdentifier", "com.hidden.App"}});
  testing::make_dirs(root / "Library/LaunchDaemons");
  for (const char* dir : {"Applications", "Library", ""}) ::chmod((root / dir).c_str(), 0755);
  ::chmod(home.path().c_str(), 0755);
  ::chmod(std::filesystem::path(home.path()).parent_path().c_str(), 0755);
  ::chmod((root / "Applications/Vendor").c_str(), 0700);
  ::chmod((root / "Library/LaunchDaemons").c_str(), 0700);
  for (const char* bad : {"Broken.app", "Deep.app", "Piped.app", "Host.app"})
    std::filesystem::remove_all(root / ("Applications/" + std::string(bad)));
  const std::string got = testing::run_unprivileged([&] {
    InstalledIdSets sets = installed_bundle_ids(home.path());
    std::sort(sets.unread.begin(), sets.unread.end());
    std::string out;
    for (const auto& path : sets.unread) out += path + "\n";
    return out;
  });
  EXPECT_EQ(got, root / "Applications/Vendor" + "\n" + root / "Library/LaunchDaemons" + "\n");
}

}  // namespace
}  // namespace nimbra
