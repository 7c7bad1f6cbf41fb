/*
 * Tests the uninstall extras against files built in temporary homes and folders. They check the
 * vendor prefix table, which launchd plists match an identifier and their order, the personal data
 * found and the warnings kept for folders that cannot be listed or fully read, the 500 MiB
 * threshold, where a vendor uninstaller is looked for first, and Dock detection from the output
 * given for /usr/bin/defaults.
 */
#include "engine/apps/uninstall_extras.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/apps/bundle_fixtures.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

// Fills only path, name and identifier; the other fields keep their defaults.
InstalledApp app_named(const std::string& path, const std::string& name, std::optional<std::string> id) {
  InstalledApp app;
  app.path = path;
  app.name = name;
  app.bundle_id = std::move(id);
  return app;
}

TEST(UninstallExtras, SecurityVendorsByIdentifier) {
  // Covers an undotted prefix matching a longer identifier ("com.microsoft.wdavdaemon"), case
  // sensitivity, a vendor name without its dot, an unknown vendor and no identifier.
  const std::vector<std::pair<std::optional<std::string>, bool>> table = {
      {"com.microsoft.wdav", true},     {"com.microsoft.wdavdaemon", true}, {"com.sophos", false},
      {"com.sophos.endpoint", true},    {"com.Sophos.endpoint", false},     {"com.cisco.anyconnect.gui", true},
      {"com.jamf.protect", true},       {"com.acme.App", false},            {std::nullopt, false},
  };
  for (const auto& [id, want] : table) EXPECT_EQ(is_security_software(id), want) << id.value_or("(none)");
}

TEST(UninstallExtras, SystemLaunchItemsOfTheIdentifierSorted) {
  // The files are written below tools.root(), and the expected paths show system_launch_items
  // looking there.
  testing::StandInTools tools;
  for (const char* rel : {"Library/LaunchDaemons/com.acme.App.helper.plist", "Library/LaunchAgents/com.acme.App.plist",
                          "Library/LaunchAgents/com.acme.Apple.plist", "Library/LaunchAgents/com.acme.App.txt",
                          "Library/LaunchAgents/com.acme.App.agent.plist", "Library/LaunchDaemons/org.other.plist"})
    testing::write_file(tools.root() + "/" + rel, "<plist/>");
  const std::string r = tools.root();
  // "com.acme.Apple", the ".txt" file and "org.other" are left out; "App.agent.plist" sorts before
  // "App.plist" because 'a' comes before 'p'.
  EXPECT_EQ(system_launch_items("com.acme.App"),
            (std::vector<std::string>{r + "/Library/LaunchAgents/com.acme.App.agent.plist",
                                      r + "/Library/LaunchAgents/com.acme.App.plist",
                                      r + "/Library/LaunchDaemons/com.acme.App.helper.plist"}));
  // No dot in the identifier, so nothing is matched.
  EXPECT_EQ(system_launch_items("myapp"), std::vector<std::string>{});
  EXPECT_EQ(system_launch_items(std::nullopt), std::vector<std::string>{});
  // Not a plain component, so nothing is matched even though the prefix would fit.
  EXPECT_EQ(system_launch_items("com.acme.App/.."), std::vector<std::string>{});
}

TEST(UninstallExtras, PersonalDataThePlanLeavesAlone) {
  testing::TempHome home;
  const std::string lib = home / "Library";
  // Of the three Mobile Documents folders only the first two match, and the small Application
  // Support file stays under 500 MiB, so it gives no item.
  for (const char* rel : {"Mobile Documents/com~acme~Notes/a.txt", "Mobile Documents/iCloud~com~acme~Notes/b.txt",
                          "Mobile Documents/com~acme~NotesX/c.txt", "Containers/com.acme.Notes/Data/Documents/d.txt",
                          "Application Support/com.acme.Notes/small.db"})
    testing::write_file(lib + "/" + rel, "data");
  // An existing but empty Documents folder, for the expectation below that it reports nothing.
  testing::make_dirs(lib + "/Containers/com.acme.Other/Data/Documents");
  auto items = personal_data(home.path(), app_named("/Applications/Notes.app", "Notes", "com.acme.Notes"));
  std::vector<std::string> got;
  // Paths are compared relative to Library to keep the expectation short.
  for (const auto& item : items) got.push_back(item.kind + " " + item.path.substr(lib.size() + 1));
  // The iCloud items come before Documents because Mobile Documents is scanned first; only their
  // order between them follows the listing.
  std::sort(got.begin(), got.begin() + 2);  // the two iCloud folders come in listing order
  EXPECT_EQ(got, (std::vector<std::string>{"icloud Mobile Documents/com~acme~Notes",
                                           "icloud Mobile Documents/iCloud~com~acme~Notes",
                                           "documents Containers/com.acme.Notes/Data/Documents"}));
  for (const auto& item : items) EXPECT_GT(item.size_bytes, 0u);
  // An empty Documents folder holds nothing personal; no identifier, nothing at all.
  EXPECT_TRUE(personal_data(home.path(), app_named("/Applications/Other.app", "Other", "com.acme.Other")).empty());
  EXPECT_TRUE(personal_data(home.path(), app_named("/Applications/Notes.app", "Notes", std::nullopt)).empty());
}

// A folder that may hold the user's data and cannot be listed keeps its warning, saying why,
// never dropped as if it were empty.
TEST(UninstallExtras, PersonalDataThatCannotBeListedIsStillWarnedOf) {
  struct Case {
    const char* name;
    const char* folder;  // below Library, made a link loop
    const char* kind;
  };
  // Each case turns one folder into a link to itself, so reading it fails with a loop while its
  // parent exists.
  const Case cases[] = {
      {"Documents a link loop", "Containers/com.acme.Notes/Data/Documents", "documents"},
      {"Mobile Documents a link loop", "Mobile Documents", "icloud"},
      {"Application Support folder a link loop", "Application Support/com.acme.Notes", "large_support"},
  };
  for (const auto& c : cases) {
    testing::TempHome home;
    const std::string folder = home / (std::string("Library/") + c.folder);
    testing::make_dirs(parent_path(folder));
    ASSERT_EQ(::symlink(folder.c_str(), folder.c_str()), 0) << c.name;
    auto items = personal_data(home.path(), app_named("/Applications/Notes.app", "Notes", "com.acme.Notes"));
    // Exactly one item: the warning for the looping folder, with nothing else found.
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0].kind, c.kind) << c.name;
    EXPECT_EQ(items[0].path, folder) << c.name;
    ASSERT_TRUE(items[0].unread.has_value()) << c.name;
    UninstallExtras extras;
    extras.personal_data = items;
    // The JSON carries the same reason under "unread".
    EXPECT_EQ(to_json(extras)["personal_data"][0]["unread"], to_json(*items[0].unread)) << c.name;
  }
}

// A part of an Application Support folder that could not be read counts as nothing in its
// size: too little is known to drop the warning, which stays saying why.
TEST(UninstallExtras, ApplicationSupportWithAPartNotReadKeepsTheWarning) {
  testing::TempHome home;
  const std::string support = home / "Library/Application Support";
  testing::write_file(support + "/com.acme.Notes/open/small", "s");
  // The large file sits in "shut", which is then made unreadable, so its bytes go uncounted and
  // the folder looks small.
  testing::write_file(support + "/com.acme.Notes/shut/big", std::string(100'000, 'b'));
  // The name-based folder reads whole and stays small, so it gives no item.
  testing::write_file(support + "/Notes/open/small", "s");  // read whole and small: no warning
  // Home and its parent are opened to 0755 so the unprivileged run can reach the folders below.
  for (const std::string& dir : {std::string(parent_path(home.path())), home.path()}) ::chmod(dir.c_str(), 0755);
  ::chmod((support + "/com.acme.Notes/shut").c_str(), 0);
  // Runs without privileges so the mode 0 folder really cannot be read, as root could read it
  // anyway.
  const std::string got = testing::run_unprivileged([&] {
    UninstallExtras extras;
    extras.personal_data = personal_data(home.path(), app_named("/Applications/Notes.app", "Notes", "com.acme.Notes"));
    return to_json(extras)["personal_data"].dump();
  });
  ::chmod((support + "/com.acme.Notes/shut").c_str(), 0755);
  // One item, size 0, with a permission reason; the second folder adds nothing.
  EXPECT_EQ(got, R"([{"kind":"large_support","path":")" + support +
                     R"(/com.acme.Notes","size_bytes":0,"unread":{"kind":"permission"}}])");
}

TEST(UninstallExtras, ApplicationSupportCountsAsLargeFrom500MiB) {
  testing::TempHome home;
  const std::string support = home / "Library/Application Support";
  testing::make_dirs(support + "/com.acme.Big");
  testing::make_dirs(support + "/Big");
  // Allocated blocks without writing them: the folder's own blocks plus the file make the size.
  auto allocate = [](const std::string& folder, off_t bytes) {
    struct stat st{};
    ::lstat(folder.c_str(), &st);
    int fd = ::open((folder + "/blob").c_str(), O_CREAT | O_WRONLY, 0600);
    int rc = ::posix_fallocate(fd, 0, bytes - st.st_blocks * 512);
    ::close(fd);
    return rc == 0;
  };
  // "com.acme.Big" reaches the threshold exactly while "Big" stays 64 KiB below it, so only the
  // first should be reported.
  if (!allocate(support + "/com.acme.Big", kLargeSupportBytes) || !allocate(support + "/Big", kLargeSupportBytes - 65536))
    GTEST_SKIP() << "cannot allocate 500 MiB here";
  auto items = personal_data(home.path(), app_named("/Applications/Big.app", "Big", "com.acme.Big"));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, "large_support");
  EXPECT_EQ(items[0].path, support + "/com.acme.Big");
  EXPECT_GE(items[0].size_bytes, kLargeSupportBytes);  // extent blocks may come on top
}

TEST(UninstallExtras, VendorUninstallerInsideTheBundleThenBesideIt) {
  testing::TempDir apps;
  // The bundle's name gives the word "acme", which the uninstaller beside it starts with.
  const std::string sync = testing::make_bundle(apps / "Acme Sync.app", {{"CFBundleIdentifier", "com.acme.Sync"}});
  testing::make_dirs(apps / "Acme Sync Uninstaller.app");
  // Names an uninstaller but does not start with "acme", so it is never chosen.
  testing::make_dirs(apps / "Other Uninstaller.app");
  InstalledApp app = app_named(*canonical_path(sync), "Acme Sync", "com.acme.Sync");
  EXPECT_EQ(vendor_uninstaller(app), *canonical_path(apps / "Acme Sync Uninstaller.app"));
  // Once an uninstaller sits in Resources it wins over the one beside the bundle; "Readme.txt" is
  // not an ".app" name.
  testing::make_dirs(sync + "/Contents/Resources/Remove Acme.app");
  testing::make_dirs(sync + "/Contents/Resources/Readme.txt");
  EXPECT_EQ(vendor_uninstaller(app), app.path + "/Contents/Resources/Remove Acme.app");

  // The bundle itself is never its own uninstaller, and without a word in the name there is none.
  testing::TempDir lone;
  // The only entry here is the bundle, whose name holds "remove"; it is excluded as the bundle
  // itself.
  const std::string remover = testing::make_bundle(lone / "Acme Remover.app", {});
  EXPECT_EQ(vendor_uninstaller(app_named(*canonical_path(remover), "Acme Remover", std::nullopt)), std::nullopt);
  // A blank name gives an empty first word, so nothing beside the bundle is searched.
  EXPECT_EQ(vendor_uninstaller(app_named(*canonical_path(remover), " ", std::nullopt)), std::nullopt);
}

TEST(UninstallExtras, InDockFromTheExportedPreferences) {
  testing::TempHome home;
  testing::StandInTools tools;
  const std::string xml =
      "<plist version=\"1.0\"><dict><key>persistent-apps</key><array><dict><key>tile-data</key><dict>"
      "<key>file-data</key><dict><key>_CFURLString</key><string>file:///Applications/Foo%20Bar.app/</string>"
      "</dict></dict></dict></array></dict></plist>";
  // The tile's URL writes the space as "%20", and the expectation below shows the path with a
  // plain space still matches it.
  tools.add("/usr/bin/defaults", xml);
  const InstalledApp foo_bar = app_named("/Applications/Foo Bar.app", "Foo Bar", std::nullopt);
  EXPECT_TRUE(gather_uninstall_extras(home.path(), foo_bar).in_dock);
  EXPECT_FALSE(gather_uninstall_extras(home.path(), foo_bar).dock_unreadable);
  // "Foo.app" is a different path from "Foo Bar.app", so it is not in the Dock.
  EXPECT_FALSE(gather_uninstall_extras(home.path(), app_named("/Applications/Foo.app", "Foo", std::nullopt)).in_dock);
  // Preferences that cannot be read say so: the application may well be in the Dock.
  tools.add("/usr/bin/defaults", "", 1);
  UninstallExtras unread = gather_uninstall_extras(home.path(), foo_bar);
  EXPECT_FALSE(unread.in_dock);
  EXPECT_EQ(unread.dock_unreadable, (FailureReason{ReasonKind::tool_failed, "defaults"}));
  // The reason must appear in the JSON text under "dock_unreadable".
  EXPECT_EQ(to_json_text(to_json(unread)).find(R"("dock_unreadable":{"kind":"tool_failed","tool":"defaults"})") ==
                std::string::npos,
            false);
}

}  // namespace
}  // namespace nimbra
