#include "engine/clean/git_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace nimbra {
namespace {

// A listing as git writes it with -z: each line's end is a NUL.
std::string z(std::string_view lines) {
  std::string out(lines);
  std::replace(out.begin(), out.end(), '\n', '\0');
  return out;
}

TEST(WorktreePorcelain, ReadsEveryKindOfEntry) {
  const std::string listing = z(
      "ignored before the first entry\n"
      "worktree /Users/me/Projects/app\n"
      "HEAD 1111111111111111111111111111111111111111\n"
      "branch refs/heads/main\n"
      "\n"
      "worktree /Users/me/.cursor/worktrees/app/feat\n"
      "HEAD 2222222222222222222222222222222222222222\n"
      "branch refs/heads/feat/x\n"
      "locked reason: in use\n"
      "\n"
      "worktree /tmp/gone\n"
      "HEAD 3333333333333333333333333333333333333333\n"
      "detached\n"
      "prunable gitdir file points to non-existent location\n"
      "\n"
      "worktree /srv/bare.git\n"
      "bare\n"
      "locked\n"
      "prunable\n"
      "branch other/refs/heads/x\n"
      "branch refs/heads/refs/heads/y\n"
      "HEAD a\n"
      "HEAD b\n");
  auto listed = parse_worktree_porcelain(listing);
  ASSERT_TRUE(listed);
  const auto& entries = *listed;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (PorcelainWorktree{"/Users/me/Projects/app", "1111111111111111111111111111111111111111", "main",
                                           false, false, false}));
  EXPECT_EQ(entries[1].branch, "feat/x");
  EXPECT_TRUE(entries[1].locked);
  EXPECT_FALSE(entries[1].prunable);
  EXPECT_EQ(entries[2].branch, std::nullopt);
  EXPECT_EQ(entries[2].head, "3333333333333333333333333333333333333333");
  EXPECT_TRUE(entries[2].prunable);
  // Later lines replace earlier ones; only one leading "refs/heads/" goes.
  EXPECT_EQ(entries[3], (PorcelainWorktree{"/srv/bare.git", "b", "refs/heads/y", true, true, true}));
  // Lines are not trimmed: an indented key is no key (nor an error: a later git's attribute).
  EXPECT_FALSE(parse_worktree_porcelain(z("worktree /a\n locked\nlockedx\n")).value()[0].locked);
  // git lists the main worktree at least: no entry, or text before the first, is no listing.
  for (const char* text : {"", "\n", "HEAD x\nbranch y\n", "garbage\nmore\n", "worktree a\n",
                           "fatal: not a git repository\n"})
    EXPECT_FALSE(parse_worktree_porcelain(z(text))) << text;
  // A linked worktree is listed as its record's "gitdir" says, relative or garbage: one
  // record git cannot place is that record's trouble, not the listing's.
  EXPECT_EQ(parse_worktree_porcelain(z("worktree /a\nworktree relative\n")).value().at(1).path, "relative");
}

// A line feed is part of a path or a lock's reason: a folder named so cannot add a worktree
// of its own making to the listing.
TEST(WorktreePorcelain, ALineFeedStaysInsideItsAttribute) {
  const std::string listing = z("worktree /Users/me/app\nHEAD 1\nbranch refs/heads/main\n\n") +
                              "worktree /Users/me/wt/x\nworktree /outside/path" + z("\nHEAD 2\n") +
                              "locked a\nprunable b" + z("\n\n");
  auto listed = parse_worktree_porcelain(listing);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[1], (PorcelainWorktree{"/Users/me/wt/x\nworktree /outside/path", "2", std::nullopt, false, true,
                                            false}));
}

TEST(WorktreePruneOutput, NamesTheRemovedRecords) {
  struct Case {
    const char* output;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Removing worktrees/feature-x: gitdir file points to non-existent location\n", {"feature-x"}},
      {"  Removing worktrees/a: x\nRemoving b\nRemoving worktrees/worktrees/c: y\nnothing\n\n", {"a", "b", "c"}},
      {"Removing : odd\nRemoving", {""}},
      {"removing worktrees/a: lower case\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_worktree_prune_output(c.output), c.names) << c.output;
}

TEST(StatusLines, CountsNonBlankLines) {
  EXPECT_EQ(count_status_lines(" M a\n?? b\nA  c\n\n"), 3u);
  EXPECT_EQ(count_status_lines(""), 0u);
  EXPECT_EQ(count_status_lines("  \n\t\n"), 0u);
}

TEST(GitdirFile, TakesTheFirstGitdirLine) {
  EXPECT_EQ(gitdir_value("gitdir: /r/.git/worktrees/x\n"), "/r/.git/worktrees/x");
  EXPECT_EQ(gitdir_value("junk\ngitdir:   ../.git/worktrees/y  \ngitdir: /second\n"), "../.git/worktrees/y");
  EXPECT_EQ(gitdir_value("GITDIR: /x\n"), std::nullopt);
  EXPECT_EQ(gitdir_value(""), std::nullopt);
}

// As git reads the file: up to a NUL, only line ends dropped from the end.
TEST(CommondirFile, ReadsAsGitDoes) {
  using namespace std::string_literals;
  const struct {
    std::string text, value;
  } cases[] = {
      {"../..\n", "../.."},
      {"/h/app/.git\r\n\n", "/h/app/.git"},
      {"  spaced/ \n", "  spaced/ "},
      {"/h/a\0/elsewhere\n"s, "/h/a"},
      {"two\nlines\n", "two\nlines"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(commondir_value(c.text), c.value) << c.text;
}

TEST(FilterDrivers, NamesEachDriverOnce) {
  using namespace std::string_literals;
  const struct {
    std::string names;
    std::vector<std::string> drivers;
  } cases[] = {
      {"core.bare\0filter.lfs.clean\0filter.lfs.process\0filter.lfs.required\0"s, {"lfs"}},
      {"filter.a.b.smudge\0filter.odd=name.clean\0FILTER.Case.clean\0"s, {"a.b", "odd=name", "Case"}},
      {"filter.clean\0filters.x.clean\0xfilter.y.clean\0filter..clean"s, {""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_driver_names(c.names), c.drivers) << c.names;
}

TEST(FilterDrivers, ConfigurationThatDiffersPerWorktree) {
  using namespace std::string_literals;
  EXPECT_TRUE(config_varies_by_worktree("core.bare\0includeif.onbranch:x.path\0"s));
  EXPECT_TRUE(config_varies_by_worktree("includeIf.gitdir:/a/.path"s));
  EXPECT_TRUE(config_varies_by_worktree("extensions.worktreeconfig\0"s));
  EXPECT_FALSE(config_varies_by_worktree("include.path\0extensions.objectformat\0core.includeif\0"s));
  EXPECT_FALSE(config_varies_by_worktree(""));
}

// A configuration file's own text, read as git reads its section headers; what the
// reader leaves to git gives nothing.
TEST(FilterDrivers, FromAConfigurationFilesText) {
  using namespace std::string_literals;
  using Drivers = std::optional<std::vector<std::string>>;
  const struct {
    std::string text;
    Drivers drivers;
  } cases[] = {
      {"[core]\n\tbare = false\n[filter \"lfs\"]\n\tclean = git-lfs clean -- %f\n", Drivers{{"lfs"}}},
      {"[FILTER \"Case\"]\n[Filter  \t\"a.b\"]\n[filter \"odd=name\"]\n[filter \"Case\"]\n", Drivers{{"Case", "a.b", "odd=name"}}},
      {"[filter \"q\\\"uote\\\\back\\x\"]\n", Drivers{{"q\"uote\\backx"}}},
      {"[filter \"\"]\n[filter]\nclean = x\n", Drivers{{""}}},
      // Where a header can stand: after white space, after another header on its line, after a byte-order mark.
      {"  \t[filter \"indented\"]\r\n[core] [filter \"same-line\"]\n", Drivers{{"indented", "same-line"}}},
      {"\xEF\xBB\xBF[filter \"bom\"]\n", Drivers{{"bom"}}},
      // Not a header: a comment, a value.
      {"# [filter \"c1\"]\n; [filter \"c2\"]\n[core]bare = true [filter \"v1\"]\n\tpath = [filter \"v2\"]\n", Drivers{std::vector<std::string>{}}},
      {"", Drivers{std::vector<std::string>{}}},
      // A continued value's next line is read as a line of its own: one driver too many.
      {"[core]\n\tpager = less \\\n[filter \"continued\"]\n", Drivers{{"continued"}}},
      // Left to git.
      {"[include]\n\tpath = more.config\n", std::nullopt},
      {"[includeIf \"gitdir:~/work/\"]\n\tpath = work.config\n", std::nullopt},
      {"[INCLUDEIF \"onbranch:main\"]\n", std::nullopt},
      {"[extensions]\n\tworktreeConfig = true\n", std::nullopt},
      {"[filter.old]\n\tclean = x\n", std::nullopt},
      {"[filter \"open\n", std::nullopt},
      {"[filter \"a\nb\"]\n", std::nullopt},
      {"[filter \"x\" ]\n", std::nullopt},
      {"[filter x]\n", std::nullopt},
      {"[fil*ter]\n", std::nullopt},
      {"[]\n", std::nullopt},
      {"[filter \"end\"", std::nullopt},
      {"[core]\n\0[filter \"after-nul\"]\n"s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(config_file_filter_drivers(c.text), c.drivers) << c.text;
}

// The listing of what every repository shares: only the system's, the user's and the
// environment's scopes may appear in it.
TEST(FilterDrivers, SharedConfigurationNames) {
  using namespace std::string_literals;
  const struct {
    std::string output;
    std::optional<std::string> names;
  } cases[] = {
      {"system\0credential.helper\0global\0filter.lfs.clean\0command\0core.pager\0"s,
       "credential.helper\0filter.lfs.clean\0core.pager\0"s},
      {"", ""},
      {"global\0a.b\0local\0core.bare\0"s, std::nullopt},
      {"worktree\0a.b\0"s, std::nullopt},
      {"unknown\0a.b\0"s, std::nullopt},
      {"global\0a.b"s, std::nullopt},
      {"global"s, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shared_config_names(c.output), c.names) << c.output;
}

TEST(StagedEntries, SubmodulesAreTheGitlinks) {
  using namespace std::string_literals;
  const std::string listing = "100644 5716ca5987cbf97d6bb54920bea6adde242d87e6 0\tREADME\0"
                              "160000 9a1f0c3e7b2d4c5a6e8f0b1c2d3e4f5a6b7c8d9e 0\tlibs/a b\0"
                              "120000 1111111111111111111111111111111111111111 0\tlink\0"
                              "160000 2222222222222222222222222222222222222222 0\ttail"s;
  EXPECT_EQ(gitlink_paths(listing), (std::vector<std::string>{"libs/a b", "tail"}));
  EXPECT_TRUE(gitlink_paths("160000 no tab\0"s).empty());
  EXPECT_TRUE(gitlink_paths("").empty());
}

}  // namespace
}  // namespace nimbra
