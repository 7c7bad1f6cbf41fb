#include "engine/core/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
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

TEST(IsInTrash, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"/Users/u/.Trash/x", true},
      {"/Users/u/.Trash/x/y", true},
      {"/Users/u//.Trash/./x", true},
      {"/Users/u/.Trash", false},
      {"/Users/u/.Trash/", false},
      {"/Users/u/.Trash/../x", false},
      {"/Users/u/Documents/x", false},
      {"Users/u/.Trash/x", false},
      {"/Volumes/Disk/.Trashes/501/x", true},
      {"/Volumes/Disk/.Trashes/501", false},
      {"/elsewhere/.Trashes/501/x", true},
      {"/Users/v/.Trash/x", false},
  };
  for (auto [path, want] : cases) EXPECT_EQ(is_in_trash("/Users/u", path), want) << path;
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
