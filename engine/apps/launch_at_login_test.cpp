#include "engine/apps/launch_at_login.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/core/paths.h"
#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::TempHome;

const char* kPlistFile = "Library/LaunchAgents/Nimbra Pro.plist";

TEST(LaunchAtLogin, PlistNamesTheExecutableAndRunsAtLoad) {
  EXPECT_EQ(launch_agent_plist("/Applications/Nimbra Pro.app/Contents/MacOS/nimbra-pro"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>Label</key>\n"
            "\t<string>Nimbra Pro</string>\n"
            "\t<key>ProgramArguments</key>\n"
            "\t<array>\n"
            "\t\t<string>/Applications/Nimbra Pro.app/Contents/MacOS/nimbra-pro</string>\n"
            "\t</array>\n"
            "\t<key>RunAtLoad</key>\n"
            "\t<true/>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(LaunchAtLogin, EnableCreatesTheFolderAndIsIdempotent) {
  TempHome home;
  testing::make_dirs(home / "Library");
  testing::TempDir bin;
  testing::write_file(bin / "app", "");
  ASSERT_EQ(launch_at_login_enabled().value_or(true), false);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(enable_launch_at_login(bin / "app"));
    EXPECT_EQ(launch_at_login_enabled().value_or(false), true);
  }
  EXPECT_EQ(testing::read_file(home / kPlistFile), launch_agent_plist(bin / "app"));
}

TEST(LaunchAtLogin, DisableWithoutAFileSucceedsAndAFileRemovedByHandReadsOff) {
  TempHome home;
  testing::make_dirs(home / "Library");
  EXPECT_TRUE(disable_launch_at_login());
  // No LaunchAgents folder at all, or a file in its place: no login item either way.
  testing::write_file(home / "Library/LaunchAgents", "not a folder");
  auto over_a_file = disable_launch_at_login();
  EXPECT_TRUE(over_a_file) << over_a_file.error();
  EXPECT_EQ(launch_at_login_enabled().value_or(true), false);
  ::unlink((home / "Library/LaunchAgents").c_str());
  testing::write_file(home / kPlistFile, "x");
  EXPECT_EQ(launch_at_login_enabled().value_or(false), true);
  ::unlink((home / kPlistFile).c_str());
  EXPECT_EQ(launch_at_login_enabled().value_or(true), false);
}

TEST(LaunchAtLogin, FailuresAreTexts) {
  TempHome home;
  testing::TempDir bin;
  testing::write_file(bin / "app", "");

  auto missing = enable_launch_at_login(bin / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "app path doesn't exist: " + (bin / "gone"));

  // No Library folder: only LaunchAgents itself is ever created.
  auto no_library = enable_launch_at_login(bin / "app");
  ASSERT_FALSE(no_library);
  EXPECT_EQ(no_library.error().text, "No such file or directory (os error 2)");

  // A folder we may not write to, tried without root's rights.
  testing::make_dirs(home / "Library/LaunchAgents");
  for (const std::string& dir : {parent_path(home.path()), home.path(),
                                 home / "Library", bin.path()})
    ::chmod(dir.c_str(), 0755);
  ::chmod((home / "Library/LaunchAgents").c_str(), 0555);
  std::string refused = testing::run_unprivileged([&] {
    auto r = enable_launch_at_login(bin / "app");
    return r ? std::string("ok") : r.error().text;
  });
  EXPECT_EQ(refused, "Permission denied (os error 13)");
}

// A folder that cannot be looked into says nothing of the login item: that is a failure,
// never "off".
TEST(LaunchAtLogin, StatusThatCannotBeReadIsAFailure) {
  TempHome home;
  testing::write_file(home / kPlistFile, "x");
  for (const std::string& dir : {parent_path(home.path()), home.path(), home / "Library"})
    ::chmod(dir.c_str(), 0755);
  ::chmod((home / "Library/LaunchAgents").c_str(), 0600);
  std::string read = testing::run_unprivileged([&] {
    auto on = launch_at_login_enabled();
    return on ? std::string(*on ? "on" : "off") : on.error();
  });
  ::chmod((home / "Library/LaunchAgents").c_str(), 0755);
  EXPECT_EQ(read, "Permission denied (os error 13)");
}

// A link where the login item goes is the user's, and so is what it leads to: a file
// outside the home, a file of the user's inside it, nothing (a disk not connected), or
// itself. It is never our login item (off), never written through nor replaced: turning it
// on is refused by name, and turning it off leaves it as it is.
TEST(LaunchAtLogin, ALinkWhereTheLoginItemGoesIsNeitherOursNorWrittenThrough) {
  struct Row {
    const char* name;
    bool inside_home;  // the link leads into the home, else outside it
    bool target_there;
  };
  const Row rows[] = {
      {"a file outside the home", false, true},
      {"a file of the user's in the home", true, true},
      {"nothing, outside the home", false, false},
      {"itself", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempHome home;
    testing::TempDir outside;
    testing::TempDir bin;
    testing::write_file(bin / "app", "");
    testing::make_dirs(home / "Library/LaunchAgents");
    testing::make_dirs(home / "Documents");
    const std::string file = home / kPlistFile;
    const std::string target = std::string(row.name) == "itself" ? file
                               : row.inside_home                ? home / "Documents/plan.txt"
                                                                : outside / "kept.txt";
    const std::string text = "the user's own words\n";
    if (row.target_there) testing::write_file(target, text);
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    const auto unchanged = [&] {
      struct stat st;
      ASSERT_EQ(::lstat(file.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(std::filesystem::read_symlink(file).string(), target);
      if (row.target_there) {
        EXPECT_EQ(testing::read_file(target), text);
      } else if (target != file) {
        EXPECT_NE(::lstat(target.c_str(), &st), 0);
      }
      // Nothing else was left beside it either (no temporary file).
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(home / "Library/LaunchAgents"))
        names.push_back(entry.path().filename().string());
      EXPECT_EQ(names, std::vector<std::string>{"Nimbra Pro.plist"});
    };

    auto before = launch_at_login_enabled();
    ASSERT_TRUE(before) << before.error();
    EXPECT_FALSE(*before);

    auto on = enable_launch_at_login(bin / "app");
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error().api.code, "login_item_link") << on.error().text;
    EXPECT_EQ(on.error().api.params, (std::map<std::string, std::string>{{"path", file}}));
    unchanged();
    auto after = launch_at_login_enabled();
    ASSERT_TRUE(after) << after.error();
    EXPECT_FALSE(*after);

    EXPECT_TRUE(disable_launch_at_login());
    unchanged();
  }
}

// A Library that is a link leads out of the home: turning launch at login on makes no folder
// and writes no file there.
TEST(LaunchAtLogin, ALibraryThatLeadsElsewhereIsNotWrittenIn) {
  TempHome home;
  testing::TempDir outside;
  testing::TempDir bin;
  testing::write_file(bin / "app", "");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "Library").c_str()), 0);
  auto on = enable_launch_at_login(bin / "app");
  ASSERT_FALSE(on);
  EXPECT_TRUE(on.error().text.ends_with(")")) << on.error().text;  // the system's words
  struct stat st;
  EXPECT_NE(::lstat((outside / "LaunchAgents").c_str(), &st), 0);
}

// A pipe or a folder at the login item's name is not our login item: the status says what
// stands there rather than "on"; turning it on neither waits on the pipe nor writes into
// it, and turning it off leaves what is not ours.
TEST(LaunchAtLogin, SomethingThatIsNoFileAtItsNameIsSaid) {
  const std::pair<const char*, int (*)(const std::string&)> shapes[] = {
      {"pipe", [](const std::string& at) { return ::mkfifo(at.c_str(), 0644); }},
      {"folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0755); }},
  };
  for (const auto& [name, make] : shapes) {
    SCOPED_TRACE(name);
    TempHome home;
    testing::TempDir bin;
    testing::write_file(bin / "app", "");
    testing::make_dirs(home / "Library/LaunchAgents");
    const std::string file = home / kPlistFile;
    ASSERT_EQ(make(file), 0);
    const std::string said = file + " is not a file: Invalid argument (os error 22)";
    auto on = launch_at_login_enabled();
    ASSERT_FALSE(on) << (*on ? "on" : "off");
    EXPECT_EQ(on.error(), said);
    auto enabled = enable_launch_at_login(bin / "app");
    ASSERT_FALSE(enabled);
    EXPECT_EQ(enabled.error().text, said);
    auto disabled = disable_launch_at_login();
    ASSERT_FALSE(disabled);
    EXPECT_EQ(disabled.error(), said);
    struct stat st;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
}

}  // namespace
}  // namespace nimbra
