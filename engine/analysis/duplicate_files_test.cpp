/*
 * Tests the duplicate search end to end on a temporary home folder. `file` writes each case's
 * tree, `search` runs find_duplicates_worker, and `sorted` puts the result into a fixed order with
 * "~/"-relative paths so it can be compared with literal groups. The cases cover grouping by
 * content rather than by length alone, the hashing bound, overlapping roots, hard links, roots
 * checked on their canonical form, and unreadable files reported on standard error. They also
 * cover files that change between the walk and the reading, which call collect_files_by_size and
 * group_same_content directly.
 */
#include "engine/analysis/duplicate_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/testing/fixture.h"
#include "engine/analysis/content_hash.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

using testing::TempHome;

// Parent folders are made first, so a test can name any nested path in one call.
void file(const std::string& path, std::string_view content) {
  testing::make_dirs(parent_path(path));
  testing::write_file(path, content);
}

// Groups in a fixed order (the search gives none), paths as "~/..." texts.
std::vector<DuplicateGroup> sorted(std::vector<DuplicateGroup> groups, const std::string& home) {
  // The search reports paths below the canonical home, so that form, not home.path(), is the
  // prefix to strip.
  const std::string root = *canonical_path(home);
  auto shorten = [&](std::vector<std::string>& paths) {
    // Only a leading match is replaced: with root "/r/h", "/r/h/D/a" becomes "~/D/a".
    for (auto& p : paths)
      if (p.compare(0, root.size(), root) == 0) p = "~" + p.substr(root.size());
    // Both paths and each hard-link set are sorted, so expectations list them alphabetically, not
    // in walk order.
    std::sort(paths.begin(), paths.end());
  };
  for (auto& g : groups) {
    shorten(g.paths);
    for (auto& links : g.hard_links) shorten(links);
  }
  // Ordering by size, then hash, then paths keeps two groups of one length, with different
  // digests, in a fixed order.
  std::sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
    return std::tie(a.size_bytes, a.hash, a.paths) < std::tie(b.size_bytes, b.hash, b.paths);
  });
  return groups;
}

std::vector<DuplicateGroup> search(const TempHome& home, const std::vector<std::string>& roots,
                                   std::uint64_t bound = 1 << 30) {
  auto groups = find_duplicates_worker(roots, bound);
  // A failure is recorded, but the test goes on with no groups, so its own size checks fail next
  // with their context.
  EXPECT_TRUE(groups);
  return groups ? sorted(*groups, home.path()) : std::vector<DuplicateGroup>{};
}

std::string hex(std::string_view content) { return blake3_hex(blake3_of(content)); }

TEST(DuplicateFiles, GroupsEqualContentOnlyAndNeverEmptyFiles) {
  TempHome home;
  file(home / "D/a.txt", "same");
  file(home / "D/sub/b.txt", "same");
  file(home / "D/.hidden/c.txt", "same");
  file(home / "D/other.txt", "diff");  // equal length, other content
  file(home / "D/e1", "");
  file(home / "D/e2", "");
  file(home / "D/alone.txt", "a longer text");
  // Long files: equal first 8 KiB, different later; and two equal ones.
  const std::string head(kHashReadBytes, 'h');
  file(home / "D/long1", head + "one");
  file(home / "D/long2", head + "two");
  file(home / "D/long3", head + "two");
  file(home / "D/long4", std::string(kHashReadBytes + 3, 'x'));  // differs in its first block

  // Expected: the three "same" files; other.txt shares length 4 but not content; empty files are
  // never gathered; alone.txt has a length of its own. long4 differs in its first block, and long1
  // passes that check but its full digest matches no other file.
  auto groups = search(home, {"~/D"});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].size_bytes, 4u);
  EXPECT_EQ(groups[0].hash, hex("same"));
  auto paths = groups[0].paths;
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"~/D/.hidden/c.txt", "~/D/a.txt", "~/D/sub/b.txt"}));
  // The group has no hard_links, so the default empty list must match too.
  EXPECT_EQ(groups[1], (DuplicateGroup{kHashReadBytes + 3, hex(head + "two"), {"~/D/long2", "~/D/long3"}}));
  // 8195 is kHashReadBytes + 3, and the "hard_links" key is absent because the group has none.
  EXPECT_EQ(to_json(groups[1]).dump(),
            R"({"size_bytes":8195,"hash":")" + hex(head + "two") + R"(","paths":["~/D/long2","~/D/long3"]})");
}

TEST(DuplicateFiles, TheBoundDecidesBetweenHashingAndSizeOnly) {
  TempHome home;
  file(home / "D/a", "12345");
  file(home / "D/b", "12345");
  file(home / "D/c", "abcde");
  struct Case {
    std::uint64_t bound;
    std::vector<DuplicateGroup> expected;
  };
  // A length of 5 with bound 5 is hashed, so c ("abcde") falls out. With bound 4 or 0, 5 exceeds
  // the bound, nothing is read, and c joins as a same-length file.
  const Case cases[] = {
      {5, {{5, hex("12345"), {"~/D/a", "~/D/b"}}}},  // a length equal to the bound is hashed
      {4, {{5, "size-only:5", {"~/D/a", "~/D/b", "~/D/c"}}}},
      {0, {{5, "size-only:5", {"~/D/a", "~/D/b", "~/D/c"}}}},
  };
  for (const auto& c : cases) {
    auto groups = search(home, {"~/D"}, c.bound);
    ASSERT_EQ(groups.size(), 1u) << c.bound;
    auto got = groups[0];
    std::sort(got.paths.begin(), got.paths.end());
    EXPECT_EQ(got, c.expected[0]) << c.bound;
  }
}

TEST(DuplicateFiles, OverlappingRootsListAFileOnce) {
  TempHome home;
  file(home / "D/a", "xy");
  file(home / "D/sub/b", "xy");
  file(home / "D/sub/c", "zz");
  // These roots reach a and sub/b more than once; without_repeats keeps each path once. sub/c
  // shares length 2 but hashes differently.
  auto groups = search(home, {"~/D", "~/D/sub", "D", "~/D/sub/b"});
  ASSERT_EQ(groups.size(), 1u);
  auto paths = groups[0].paths;
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"~/D/a", "~/D/sub/b"}));
  // The same with size-only groups; and a file given twice alone is no group.
  auto size_only = search(home, {"~/D", "~/D/sub"}, 0);
  ASSERT_EQ(size_only.size(), 1u);
  EXPECT_EQ(size_only[0].paths.size(), 3u);
  // c's length holds two entries, but both are one path, so one remains and no group forms.
  EXPECT_TRUE(search(home, {"~/D/sub/c", "~/D/sub/c"}).empty());
}

// Hard links of one file are listed, and named as one file, so that the copies that share
// the kept file free nothing when counted.
TEST(DuplicateFiles, HardLinksOfOneFileAreNamedAsOneFile) {
  TempHome home;
  file(home / "D/a", "xy");
  file(home / "D/b", "xy");
  file(home / "D/c", "zzz");
  ASSERT_EQ(::link((home / "D/a").c_str(), (home / "D/a-link").c_str()), 0);
  ASSERT_EQ(::link((home / "D/c").c_str(), (home / "D/c-link").c_str()), 0);
  // Bound 100 hashes and bound 0 gives size-only groups. make_group builds the hard-link sets the
  // same way for both.
  for (std::uint64_t bound : {100, 0}) {
    SCOPED_TRACE(bound);
    auto groups = search(home, {"~/D"}, bound);
    ASSERT_EQ(groups.size(), 2u);
    // a, a-link and b share length 2; a-link is a second name of a, so only those two form a set.
    EXPECT_EQ(groups[0].paths, (std::vector<std::string>{"~/D/a", "~/D/a-link", "~/D/b"}));
    EXPECT_EQ(groups[0].hard_links, (std::vector<std::vector<std::string>>{{"~/D/a", "~/D/a-link"}}));
    // c and c-link are one file but still form a group of their own, named whole in hard_links.
    EXPECT_EQ(groups[1].paths, (std::vector<std::string>{"~/D/c", "~/D/c-link"}));
    EXPECT_EQ(groups[1].hard_links, (std::vector<std::vector<std::string>>{{"~/D/c", "~/D/c-link"}}));
  }
  // A hand-built group checks the JSON shape: paths keep their given order and "hard_links"
  // appears because it is not empty.
  DuplicateGroup group{2, "size-only:2", {"/h/a", "/h/l", "/h/b"}, {{"/h/a", "/h/l"}}};
  EXPECT_EQ(to_json(group).dump(),
            R"({"size_bytes":2,"hash":"size-only:2","paths":["/h/a","/h/l","/h/b"],"hard_links":[["/h/a","/h/l"]]})");
}

TEST(DuplicateFiles, RootsAreCheckedOnTheirCanonicalForm) {
  TempHome home;
  file(home / "D/a", "xy");
  file(home / "D/b", "xy");
  testing::TempDir outside;
  file(outside / "x", "xy");
  ASSERT_EQ(::symlink(outside.path().c_str(), (home / "link").c_str()), 0);
  ASSERT_EQ(::symlink((home / "D").c_str(), (home / "inside-link").c_str()), 0);
  // Up from the home folder to "/" and down to /etc, wherever the temporary folder lives.
  std::string up_to_etc;
  // One "../" per component of the canonical home climbs at least to "/", since ".." at the root
  // stays there.
  for (std::size_t i = 0; i < path_components(*canonical_path(home.path())).size(); ++i) up_to_etc += "../";
  up_to_etc += "etc";
  struct Case {
    std::vector<std::string> roots;
    std::string refused;  // "" = no error
    std::size_t groups;
  };
  // `refused` is the expanded root, not its canonical form. "~/link" and "~/link/" are skipped
  // because their own entry is a link, and "~/inside-link" is skipped even though its target is
  // inside. "~/nothing" is missing, which is no error.
  const Case cases[] = {
      {{"~/" + up_to_etc}, home / up_to_etc, 0},
      {{"~/D", "/tmp"}, "/tmp", 0},
      {{"~/D/../../"}, home / "D/../../", 0},
      {{"~/link"}, "", 0},            // a root that is a link is skipped
      {{"~/link/"}, "", 0},           // also with a trailing separator
      {{"~/inside-link", "~/nothing"}, "", 0},
      {{"~/link/x", "~/D"}, "", 1},   // below a link: canonical form outside the home folder
      {{"~/D/../D"}, "", 1},
      {{}, "", 0},
  };
  for (const auto& c : cases) {
    auto groups = find_duplicates_worker(c.roots, 100);
    if (c.refused.empty()) {
      // Here the first root's own entry is not a link, so its canonical form resolves outside home
      // and the whole search fails. The error names the expanded root.
      if (c.roots.size() == 2 && c.roots[0] == "~/link/x") {
        ASSERT_FALSE(groups);
        EXPECT_EQ(to_api_error(groups.error()), err_outside_home(home / "link/x"));
        continue;
      }
      ASSERT_TRUE(groups) << c.roots.size();
      EXPECT_EQ(groups->size(), c.groups);
    } else {
      ASSERT_FALSE(groups) << c.refused;
      EXPECT_EQ(to_api_error(groups.error()), err_outside_home(c.refused));
    }
  }
}

TEST(DuplicateFiles, AnUnreadableFileIsSkippedWithOneLineAndTheSearchGoesOn) {
  TempHome home;
  file(home / "D/a", "xy");
  file(home / "D/b", "xy");
  file(home / "D/c", "xy");
  file(home / "D/d", "zzz");
  // Open the tree to the unprivileged user, all but two files.
  const std::string top = parent_path(home.path());
  // The search runs as another user, so the folders up to D and the files are opened to others
  // before c and d get mode 0.
  for (const auto& dir : {top, home.path(), home / "D"}) ::chmod(dir.c_str(), 0755);
  for (const char* name : {"a", "b", "c", "d"}) ::chmod((home / ("D/" + std::string(name))).c_str(), 0644);
  ::chmod((home / "D/c").c_str(), 0);
  ::chmod((home / "D/d").c_str(), 0);
  ::testing::internal::CaptureStderr();
  const std::string got = testing::run_unprivileged([&] {
    auto groups = find_duplicates_worker({"~/D"}, 100);
    if (!groups || groups->size() != 1) return std::string("unexpected");
    std::string out;
    for (const auto& p : groups->front().paths) out += std::string(file_name(p)) + " ";
    return out;
  });
  std::string err = ::testing::internal::GetCapturedStderr();
  const std::string dir = *canonical_path(home / "D");
  // Four characters, "a b ", mean exactly a and b, with c left out.
  EXPECT_EQ(got.size(), 4u);  // "a b " in walk order
  EXPECT_NE(got.find('a'), std::string::npos);
  EXPECT_NE(got.find('b'), std::string::npos);
  // One line per unreadable file of a shared length, in no fixed order between lengths.
  const std::string line_c = "Skipping " + dir + "/c: erro de E/S: Permission denied (os error 13)\n";
  const std::string line_d = "Skipping " + dir + "/d: erro de E/S: Permission denied (os error 13)\n";
  // d's length 3 is met once, so d is never opened and leaves no line. c shares length 2, so its
  // failed open leaves exactly one line.
  EXPECT_EQ(err, line_c);  // d's length is its own: never opened
  (void)line_d;
}

TEST(DuplicateFiles, AFileThatChangesOrVanishesAfterTheWalkIsLeftOut) {
  TempHome home;
  const std::string head(kHashReadBytes, 'h');
  // Each file is kHashReadBytes + 2 bytes, more than one read, so same_first_block opens every one
  // before hashing.
  for (const char* name : {"a", "b", "c", "d", "e"}) file(home / ("D/" + std::string(name)), head + "xy");
  SizeMap sizes;
  const std::string dir = *canonical_path(home / "D");
  collect_files_by_size(dir, sizes);
  ASSERT_EQ(sizes[kHashReadBytes + 2].size(), 5u);
  // Between the walk and the reading: one file replaced (same content, another file), one
  // grown, one gone.
  file(home / "D/new", head + "xy");
  // The rename puts another inode under "a", so open_found's device and inode check reports it as
  // changed.
  ASSERT_EQ(::rename((home / "D/new").c_str(), (home / "D/a").c_str()), 0);
  // b is now one byte longer than its recorded length, so the length check rejects it.
  file(home / "D/b", head + "xyz");
  // c is gone, so its open fails with ENOENT and the line carries the system message.
  ASSERT_EQ(::unlink((home / "D/c").c_str()), 0);

  ::testing::internal::CaptureStderr();
  // The bound, 1 << 20, is far above the length, so these files are hashed rather than grouped by
  // size only.
  auto groups = group_same_content(std::move(sizes), 1 << 20);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(groups.size(), 1u);
  std::sort(groups[0].paths.begin(), groups[0].paths.end());
  EXPECT_EQ(groups[0].paths, (std::vector<std::string>{dir + "/d", dir + "/e"}));
  for (const auto& line : {"Skipping " + dir + "/a: erro de E/S: o arquivo mudou durante a busca\n",
                           "Skipping " + dir + "/b: erro de E/S: o arquivo mudou durante a busca\n",
                           "Skipping " + dir + "/c: erro de E/S: No such file or directory (os error 2)\n"})
    EXPECT_NE(err.find(line), std::string::npos) << err;
}

TEST(DuplicateFiles, AnEmptyListOfRootsFindsNothing) {
  TempHome home;
  // With no roots the map stays empty, so group_same_content answers no groups and the call still
  // succeeds.
  auto groups = find_duplicates_worker({}, 0);
  ASSERT_TRUE(groups);
  EXPECT_TRUE(groups->empty());
}

}  // namespace
}  // namespace nimbra
