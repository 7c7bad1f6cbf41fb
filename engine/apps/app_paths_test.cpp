/*
 * Tests the application path helpers and open_app against temporary homes, system roots and
 * scripted tools. They cover which components are plain, which paths validate and with which
 * error, and that open_app answers before the opener ends. They also cover how run_command_output
 * reports output and errors, and what list_dir_entries gives.
 */
#include "engine/apps/app_paths.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/apps/app_opener.h"
#include "engine/apps/bundle_fixtures.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

TEST(AppPaths, PlainComponent) {
  for (std::string_view yes : {"com.acme.App", "Acme Sync", "a", "...", "é"})
    EXPECT_TRUE(is_plain_component(yes)) << yes;
  // The NUL case is built with its length so the NUL stays in. The last three carry multi-byte
  // spaces (no-break, ideographic, line separator) at one end.
  for (std::string_view no : std::vector<std::string_view>{"", ".", "..", "a/b", "a\\b", std::string_view("a\0b", 3), " a", "a ", "a\t",
                              "\xC2\xA0x", "x\xE3\x80\x80", "x\xE2\x80\xA8"})
    EXPECT_FALSE(is_plain_component(no)) << no;
}

struct ValidateFixture : ::testing::Test {
  testing::TempHome home;
  testing::TempDir root;
  ScopedSystemRoot scope{root.path()};
  // Members are made in declaration order, so the scoped root is already in effect when
  // app_folders runs.
  std::vector<std::string> folders = app_folders(home.path());
  void SetUp() override {
    testing::make_dirs(root / "Applications/Foo.app/Contents");
    testing::make_dirs(home / "Applications/Bar.app");
  }
};

TEST_F(ValidateFixture, AcceptsRealFoldersDirectlyInsideAnApplicationFolder) {
  auto foo = validate_app_path(folders, root / "Applications/Foo.app");
  ASSERT_TRUE(foo);
  EXPECT_EQ(*foo, *canonical_path(root / "Applications/Foo.app"));
  // A trailing slash is accepted too.
  EXPECT_TRUE(validate_app_path(folders, home / "Applications/Bar.app/"));
  // The extension is not looked at.
  testing::make_dirs(root / "Applications/Plain");
  EXPECT_TRUE(validate_app_path(folders, root / "Applications/Plain"));
}

TEST_F(ValidateFixture, RefusalsInOrder) {
  ASSERT_EQ(::symlink((root / "Applications/Foo.app").c_str(), (root / "Applications/Link.app").c_str()), 0);
  testing::write_file(root / "Applications/file.app", "x");
  testing::make_dirs(root / "Other/Evil.app");
  struct Case {
    std::string path, code;
  };
  // Each refusal comes from the first check it fails. lstat refuses the missing path, the
  // directory test refuses the link and the file, and the parent comparison refuses the rest, the
  // ".." path after it is resolved.
  const Case cases[] = {
      {root / "Applications/Missing.app", "io"},
      {root / "Applications/Link.app", "not_app_bundle"},
      {root / "Applications/file.app", "not_app_bundle"},
      {root / "Applications/Foo.app/Contents", "not_in_applications"},
      {root / "Other/Evil.app", "not_in_applications"},
      {root / "Applications/../Other/Evil.app", "not_in_applications"},
  };
  for (const auto& c : cases) {
    auto r = validate_app_path(folders, c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(to_api_error(r.error()).code, c.code) << c.path;
  }
  auto contents = validate_app_path(folders, root / "Applications/Foo.app/Contents");
  std::string canonical = *canonical_path(root / "Applications/Foo.app/Contents");
  // The canonical path appears both in the message and as the "path" parameter.
  EXPECT_EQ(to_api_error(contents.error()),
            api_error_with_param(api_error_new("not_in_applications",
                                               canonical + " não está em /Applications ou ~/Applications"),
                                 "path", canonical));
}

// The opener may take its time handing the bundle over: the answer comes once it has run
// for a while without failing. This one waits (a bounded while) for the test to let it go.
TEST_F(ValidateFixture, OpenAppStartsTheOpenerOnlyForAValidBundleAndDoesNotWaitForIt) {
  testing::StandInTools tools;  // its own system root: the app folder moves there
  testing::make_dirs(tools.root() + "/Applications/Foo.app");
  const std::string go = tools.root() + "/go";
  const std::string outcome = tools.root() + "/outcome";
  // The script waits up to 400 × 0.05 s for the go file, then writes which way it ended.
  tools.add_script(tools::xdg_open, "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                                    "if [ -e '" + go + "' ]; then echo released; else echo gave-up; fi > '" + outcome + "'");
  // The go file is written only after open_app has answered, so the answer did not wait for the
  // opener.
  ASSERT_TRUE(open_app(tools.root() + "/Applications/Foo.app"));
  testing::write_file(go, "");
  for (int i = 0; i < 400 && testing::read_file(outcome).empty(); ++i) ::usleep(50'000);
  EXPECT_EQ(testing::read_file(outcome), "released\n");
  EXPECT_EQ(tools.calls(tools::xdg_open).size(), 1u);
  // Foo.app/.. resolves to the Applications folder itself, whose parent is no application folder.
  // It is refused before the opener runs, so the call count stays at one.
  EXPECT_FALSE(open_app(tools.root() + "/Applications/Foo.app/.."));
  EXPECT_EQ(tools.calls(tools::xdg_open).size(), 1u);
}

TEST(AppPathsRun, CommandOutputAndErrors) {
  testing::StandInTools tools;
  tools.add("/usr/bin/ok", "  out  \n");
  // Output, exit status 3 and error text. The failure reads as that error text, trimmed.
  tools.add("/usr/bin/bad", "ignored", 3, "\n  went wrong \n");
  EXPECT_EQ(run_command_output(system_path("/usr/bin/ok"), {}, std::chrono::seconds(60)).value(), "  out  \n");
  auto bad = run_command_output(system_path("/usr/bin/bad"), {"x"}, std::chrono::seconds(60));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "went wrong");
  EXPECT_FALSE(run_command_output(system_path("/usr/bin/missing"), {}, std::chrono::seconds(60)));
}

TEST(AppPathsList, EntriesWithTypesAndNoFolderGivesNone) {
  testing::TempDir dir;
  testing::write_file(dir / "f", "");
  testing::make_dirs(dir / "d");
  ASSERT_EQ(::symlink("nowhere", (dir / "l").c_str()), 0);
  // A name that is not UTF-8: its text gets U+FFFD while the path keeps the raw byte.
  testing::write_file(dir / "bad\xFF", "");
  std::map<std::string, EntryKind> seen;
  for (const auto& e : list_dir_entries(dir.path())) {
    EXPECT_EQ(e.path, dir / e.raw_name);
    seen[e.name] = e.type;
  }
  // The dangling link is listed as a link, and its target is never looked at.
  EXPECT_EQ(seen, (std::map<std::string, EntryKind>{{"bad\xEF\xBF\xBD", EntryKind::File},
                                                       {"d", EntryKind::Folder},
                                                       {"f", EntryKind::File},
                                                       {"l", EntryKind::Link}}));
  EXPECT_TRUE(list_dir_entries(dir / "missing").empty());
}

}  // namespace
}  // namespace nimbra
