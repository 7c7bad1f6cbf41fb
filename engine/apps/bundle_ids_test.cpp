#include "engine/apps/bundle_ids.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/apps/bundle_fixtures.h"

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

TEST_F(IdsFixture, AppInstalledAsALinkCountsWithoutEnteringIt) {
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

  InstalledIdSets sets = installed_bundle_ids(home.path());
  EXPECT_EQ(sets.ids, (std::set<std::string>{"com.linked.app"}));
}

TEST_F(IdsFixture, ReadBundleIdOrder) {
  std::string b = root / "X.app";
  testing::make_dirs(b + "/WrappedBundle");
  testing::write_info_plist(b + "/WrappedBundle/Info.plist", {{"CFBundleIdentifier", "com.wrapped.X"}});
  EXPECT_EQ(read_bundle_id(b), "com.wrapped.X");
  testing::write_info_plist(b + "/Contents/Info.plist", {{"CFBundleIdentifier", "com.contents.X"}},
                            testing::PlistForm::Binary);
  EXPECT_EQ(read_bundle_id(b), "com.contents.X");
  EXPECT_FALSE(read_bundle_id(root / "missing.app"));
}

}  // namespace
}  // namespace nimbra
