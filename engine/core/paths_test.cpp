#include "engine/core/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

TEST(ExpandUserPath, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"~", "/Users/u"},          {"~/", "/Users/u"},         {"~/Documents", "/Users/u/Documents"},
      {"~//etc", "/etc"},         {"/tmp/x", "/tmp/x"},       {"Documents", "/Users/u/Documents"},
      {"~u/x", "/Users/u/~u/x"},  {"", "/Users/u/"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(expand_user_path(in, "/Users/u"), want) << in;
}

TEST(PathsEqual, Table) {
  struct Case {
    const char *a, *b;
    bool equal;
  };
  const Case cases[] = {
      {"/a/b/", "/a//b", true}, {"/a/./b", "/a/b", true}, {"/a/../b", "/b", false},
      {"a", "/a", false},       {"./a", "a", false},      {"a//b/", "a/b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(PathIsInside, Table) {
  EXPECT_TRUE(path_is_inside("/Users/u", "/Users/u"));
  EXPECT_TRUE(path_is_inside("/Users/u/x", "/Users/u"));
  EXPECT_FALSE(path_is_inside("/Users/ux", "/Users/u"));
  EXPECT_TRUE(path_is_inside("/anything", ""));
  EXPECT_FALSE(path_is_inside("/Users", "/Users/u"));
}

// A folder not read covers what is inside it, even where a sibling's name sorts between them.
TEST(OutermostPaths, SortedOnceWithoutWhatAFolderCovers) {
  EXPECT_EQ(outermost_paths({"/h/b/x", "/h/a b", "/h/a/c", "/h/a", "/h/b/x", "/h/ab"}),
            (std::vector<std::string>{"/h/a", "/h/a b", "/h/ab", "/h/b/x"}));
  EXPECT_EQ(outermost_paths({}), std::vector<std::string>{});
}

TEST(HomeDir, EmptyHomeFallsBackToPasswordDatabase) {
  testing::TempHome home;
  ::setenv("HOME", "", 1);
  auto h = home_dir();
  ASSERT_TRUE(h.ok());
  EXPECT_FALSE(h->empty());
  ::setenv("HOME", "/some/where", 1);
  EXPECT_EQ(*home_dir(), "/some/where");
}

TEST(HomeDir, NoHomeWithoutHomeAndWithoutPasswordEntry) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take a user id without a password entry";
  constexpr unsigned kUnknownUid = 54321;
  ASSERT_EQ(::getpwuid(kUnknownUid), nullptr);
  std::string got = testing::run_unprivileged(
      [] {
        ::unsetenv("HOME");
        auto h = home_dir();
        return h.ok() ? "home " + *h : to_api_error(h.error()).code;
      },
      kUnknownUid);
  EXPECT_EQ(got, "no_home");
}

TEST(ExpandUserPath, InvalidUtf8IsReplacedFirst) {
  EXPECT_EQ(expand_user_path("~/a\xff", "/Users/u"), "/Users/u/a\xEF\xBF\xBD");
  EXPECT_EQ(expand_user_path("/x/\xc3", "/Users/u"), "/x/\xEF\xBF\xBD");
}

TEST(IsCleanAbsolute, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},      {"a/b", false}, {"/", true},           {"/a//b/", true},
      {"/a/./b", true}, {"/a/../b", false}, {"/a/..", false}, {"/a/..b", true},
  };
  for (auto [path, want] : cases) EXPECT_EQ(is_clean_absolute(path), want) << path;
}

// The home folder's Trash, and a mounted volume's Trash for the home folder's owner (the
// volumes folder as the system-roots record gives it): a ".Trashes" anywhere else, or
// another user's, is no Trash of this user.
TEST(IsInTrash, Table) {
  testing::TempHome home;
  testing::TempDir system;
  ScopedSystemRoot root(system.path());
  struct stat st{};
  ASSERT_EQ(::stat(home.path().c_str(), &st), 0);
  const std::string h = home.path();
  const std::string uid = std::to_string(st.st_uid), other_uid = std::to_string(st.st_uid + 1);
  const std::string volumes = system / "Volumes";
  const std::pair<std::string, bool> cases[] = {
      {h + "/.Trash/x", true},
      {h + "/.Trash/x/y", true},
      {h + "//.Trash/./x", true},
      {h + "/.Trash", false},
      {h + "/.Trash/", false},
      {h + "/.Trash/../x", false},
      {h + "/Documents/x", false},
      {h.substr(1) + "/.Trash/x", false},
      {"/Users/v/.Trash/x", false},
      {volumes + "/Disk/.Trashes/" + uid + "/x", true},
      {volumes + "/Disk/.Trashes/" + uid + "/x/y", true},
      {volumes + "//Disk/./.Trashes/" + uid + "/x", true},
      {volumes + "/Disk/.Trashes/" + uid, false},
      {volumes + "/Disk/.Trashes/" + uid + "/../x", false},
      {volumes + "/Disk/.Trashes/" + other_uid + "/x", false},
      {volumes + "/Disk/Sub/.Trashes/" + uid + "/x", false},
      {volumes + "/.Trashes/" + uid + "/x", false},
      {system / ("elsewhere/.Trashes/" + uid + "/x"), false},
      {h + "/.Trashes/" + uid + "/x", false},
      {"/Volumes/Disk/.Trashes/" + uid + "/x", false},  // not the recorded volumes folder
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(is_in_trash(h, path), want) << path;
}

// A volume of the volumes folder that is not mounted, judged where the system's walk of the
// path leads: through a link to the volumes folder or to a volume, or a ".." out of a
// mounted volume into one that is not; and a link from the volumes folder to elsewhere
// leads out of it.
TEST(BeneathUnmountedVolume, WhereTheWalkLeads) {
  testing::TempDir home;
  testing::TempDir system;
  ScopedSystemRoot root(system.path());
  const std::string volumes = system / "Volumes";
  testing::make_dirs(volumes + "/Mounted/sub");
  testing::make_dirs(volumes + "/Empty");  // the mount point an ejected disk left
  testing::make_dirs(home / "plain");
  testing::write_file(system / "proc/self/mounts", "/dev/sda9 " + volumes + "/Mounted ext4 rw 0 0\n");
  ASSERT_EQ(::symlink(volumes.c_str(), (home / "vols").c_str()), 0);
  ASSERT_EQ(::symlink((volumes + "/Backup").c_str(), (home / "backup").c_str()), 0);
  ASSERT_EQ(::symlink((volumes + "/Empty").c_str(), (home / "empty").c_str()), 0);
  ASSERT_EQ(::symlink("Volumes/Mounted", (system / "mounted").c_str()), 0);
  ASSERT_EQ(::symlink((home / "plain").c_str(), (volumes + "/Home").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (home / "loop").c_str()), 0);
  const std::pair<std::string, bool> cases[] = {
      {volumes + "/Backup/x/.git", true},
      {volumes + "/Empty/x/.git", true},
      {volumes + "/Mounted/x/.git", false},
      {home / "plain/x/.git", false},
      {home / "vols/Backup/x/.git", true},
      {home / "vols/Mounted/x/.git", false},
      {home / "backup/x/.git", true},
      {home / "empty/x/.git", true},
      {volumes + "/Mounted/../Backup/x/.git", true},
      {volumes + "/Mounted/sub/../../Empty/x", true},
      {volumes + "/Mounted/sub/../x", false},
      {home / "vols/Mounted/../Backup/x", true},
      {system / "mounted/../Backup/x", true},  // ".." from where the link led
      {system / "mounted/x", false},
      {volumes + "/Home/x", false},
      {volumes + "/Gone/../Mounted/x", true},  // the walk ends at "Gone"
      {home / "loop/x", true},                 // a way that cannot be walked proves nothing
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(beneath_unmounted_volume(path), want) << path;
}

TEST(PathPieces, NameParentExtension) {
  EXPECT_EQ(file_name("/a/b.app/"), "b.app");
  EXPECT_EQ(parent_path("/a/b"), "/a");
  EXPECT_EQ(parent_path("/a"), "/");
  EXPECT_EQ(extension("/a/Thing.app"), "app");
  EXPECT_EQ(extension("/a/.hidden"), "");
  // A trailing "." is no component: the name is the one before it.
  EXPECT_EQ(file_name("/a/b.app/."), "b.app");
  EXPECT_EQ(file_name("/a/b.app/./"), "b.app");
  EXPECT_EQ(extension("/a/Thing.app/."), "app");
  EXPECT_EQ(parent_path("/a/b/."), "/a");
  EXPECT_EQ(file_name("/."), "");
  EXPECT_EQ(parent_path("/a/."), "/");
}

}  // namespace
}  // namespace nimbra
