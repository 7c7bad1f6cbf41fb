/*
 * Checks the on-disk size walks against sums built entry by entry with lstat, over trees holding
 * symlinks, hard links, an unreadable folder, deep nesting and names that are not UTF-8, and
 * checks unix_seconds against a table. Expected values always come from the blocks the file system
 * reports as allocated, never from content lengths, so they hold whatever the volume's block size.
 * The dedup tests share one SeenSet across calls, which shows that call order decides which path a
 * hard-linked file counts in.
 */
#include "engine/core/sizes.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::TempDir;
using testing::make_dirs;
using testing::write_file;

// The allocated size of the entry itself, as the walk counts it. st_blocks is in 512-byte units
// whatever the file system's block size. lstat does not follow a symlink, so a link counts its own
// blocks and not its target's. A path that cannot be looked at gives 0, as the walk does.
std::uint64_t own_blocks(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

// One MiB of content; the tests that hold it check totals of at least 1 << 20 bytes.
const std::string kMiB(1 << 20, 'x');

TEST(OnDiskSize, SumsOwnBlocksOfEveryEntry) {
  TempDir dir;
  const std::string root = dir / "tree";
  write_file(root + "/a", kMiB);
  write_file(root + "/sub/b", "small");
  write_file(root + "/sub/deeper/c", std::string(10000, 'y'));
  // If the walk followed this link, the total would include the linked folder's contents and would
  // no longer equal want.
  ASSERT_EQ(::symlink("/usr", (root + "/sub/link").c_str()), 0);
  std::uint64_t want = 0;
  // The empty suffix is the root folder itself: each folder's own blocks count as well as its
  // entries'.
  for (const char* rel : {"", "/a", "/sub", "/sub/b", "/sub/deeper", "/sub/deeper/c", "/sub/link"})
    want += own_blocks(root + rel);
  EXPECT_GE(want, 1u << 20);
  EXPECT_EQ(on_disk_size(root), want);
  // A trailing slash must not change what is measured.
  EXPECT_EQ(on_disk_size(root + "/"), want);
  SeenSet seen;
  EXPECT_EQ(on_disk_size_dedup(root, seen), want);
  // A plain file measures as just its own blocks.
  EXPECT_EQ(on_disk_size(root + "/a"), own_blocks(root + "/a"));
}

// Entry-by-entry sum, links once when `seen` is given, for comparing with the walk.
std::uint64_t reference_sum(const std::string& path, SeenSet* seen) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return 0;
  // Only non-folders with two or more links are deduplicated. insert reports false when the same
  // device and inode came before, and that entry then counts 0. A single-link file never enters
  // the set.
  if (seen && !S_ISDIR(st.st_mode) && st.st_nlink >= 2 && !seen->insert({st.st_dev, st.st_ino}).second) return 0;
  std::uint64_t total = static_cast<std::uint64_t>(st.st_blocks) * 512;
  if (!S_ISDIR(st.st_mode)) return total;
  // A folder that cannot be opened contributes only its own blocks.
  if (DIR* d = ::opendir(path.c_str())) {
    // Names are gathered and the handle is closed before recursing, so at most one folder handle
    // is open at a time, however deep the tree.
    std::vector<std::string> names;
    while (auto* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
    for (const auto& n : names) total += reference_sum(path + "/" + n, seen);
  }
  return total;
}

TEST(OnDiskSize, WideTreeWithLinksMatchesTheEntryByEntrySum) {
  TempDir dir;
  const std::string root = dir / "wide";
  // 30 × 4 × 8 = 960 files of f*3000+a bytes, so both tiny files and files of many blocks occur.
  for (int a = 0; a < 30; ++a)
    for (int b = 0; b < 4; ++b)
      for (int f = 0; f < 8; ++f)
        write_file(root + "/" + std::to_string(a) + "/" + std::to_string(b) + "/f" + std::to_string(f),
                   std::string(static_cast<std::size_t>(f * 3000 + a), 'q'));
  for (int a = 1; a < 30; ++a) {
    // The 29 hard links make 0/0/f7 count 30 times in the plain sum but once in the dedup sum. The
    // symlinks back to root would loop without end if either walk followed them.
    ASSERT_EQ(::link((root + "/0/0/f7").c_str(), (root + "/" + std::to_string(a) + "/shared").c_str()), 0);
    ASSERT_EQ(::symlink(root.c_str(), (root + "/" + std::to_string(a) + "/0/up").c_str()), 0);
  }
  EXPECT_EQ(on_disk_size(root), reference_sum(root, nullptr));
  SeenSet seen, reference_seen;
  EXPECT_EQ(on_disk_size_dedup(root, seen), reference_sum(root, &reference_seen));
  // With a freshly emptied set, the dedup walk must come out strictly smaller, which proves the
  // shared file was met more than once. The assignment clears reference_seen before the call.
  EXPECT_LT(on_disk_size_dedup(root, reference_seen = {}), on_disk_size(root));
}

TEST(OnDiskSize, MissingPathAndLinkToFolderMeasureNothingBeyondTheLink) {
  TempDir dir;
  write_file(dir / "big/data", kMiB);
  ASSERT_EQ(::symlink((dir / "big").c_str(), (dir / "link").c_str()), 0);
  SeenSet seen;
  EXPECT_EQ(on_disk_size(dir / "missing"), 0u);
  EXPECT_EQ(on_disk_size_dedup(dir / "missing", seen), 0u);
  // With or without a trailing slash, the link is measured as itself and the folder behind it is
  // not entered.
  for (const std::string& p : {dir / "link", dir / "link/"}) {
    EXPECT_EQ(on_disk_size(p), own_blocks(dir / "link")) << p;
    EXPECT_EQ(on_disk_size_dedup(p, seen), own_blocks(dir / "link")) << p;
  }
}

TEST(OnDiskSize, HardLinksCountOnceOnlyInTheDedupForm) {
  TempDir dir;
  write_file(dir / "one/a", kMiB);
  ASSERT_EQ(::link((dir / "one/a").c_str(), (dir / "one/b").c_str()), 0);
  make_dirs(dir / "two");
  ASSERT_EQ(::link((dir / "one/a").c_str(), (dir / "two/c").c_str()), 0);
  const std::uint64_t file = own_blocks(dir / "one/a");
  const std::uint64_t folder_one = own_blocks(dir / "one");
  const std::uint64_t folder_two = own_blocks(dir / "two");

  // Trace: a and b are one inode, so the plain walk counts its blocks twice. With a shared set,
  // one counts it once. two then counts only its folder, because c is the same inode, and a later
  // lookup of a counts 0. The set ends holding that single key.
  EXPECT_EQ(on_disk_size(dir / "one"), folder_one + 2 * file);
  SeenSet seen;
  EXPECT_EQ(on_disk_size_dedup(dir / "one", seen), folder_one + file);
  EXPECT_EQ(on_disk_size_dedup(dir / "two", seen), folder_two);
  EXPECT_EQ(on_disk_size_dedup(dir / "one/a", seen), 0u);
  EXPECT_EQ(seen.size(), 1u);
}

TEST(OnDiskSize, ManyPathsSideBySideCountLikeOneAfterAnother) {
  // Links inside one path, across paths, and a path given twice; the side-by-side form
  // must give each path what the one-after-another form gives it, run after run.
  TempDir dir;
  for (int i = 0; i < 40; ++i) {
    write_file(dir / ("p" + std::to_string(i) + "/own"), kMiB);
    if (i % 4 == 0) write_file(dir / ("p" + std::to_string(i) + "/deep/x/y"), kMiB);
  }
  write_file(dir / "p3/shared", kMiB);
  ASSERT_EQ(::link((dir / "p3/shared").c_str(), (dir / "p3/again").c_str()), 0);
  for (int i : {1, 7, 30}) ASSERT_EQ(::link((dir / "p3/shared").c_str(), (dir / ("p" + std::to_string(i) + "/s")).c_str()), 0);
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(dir / ("p" + std::to_string(i)));
  // p3 listed a second time and a missing path check that repeats and failures keep their own
  // slots in the result.
  paths.push_back(dir / "p3");
  paths.push_back(dir / "missing");

  SeenSet one_by_one_seen;
  std::vector<std::uint64_t> want;
  for (const auto& p : paths) want.push_back(on_disk_size_dedup(p, one_by_one_seen));
  // p1 came first and took the shared file; p3 counts neither of its own two links.
  ASSERT_EQ(want[3], on_disk_size(dir / "p3") - 2 * own_blocks(dir / "p3/shared"));
  // Fresh sets over several rounds check that the result does not depend on how the side-by-side
  // work interleaves. Both the sizes and the final set must equal those of the sequential run.
  for (int round = 0; round < 5; ++round) {
    SeenSet seen;
    EXPECT_EQ(on_disk_sizes_dedup(paths, seen), want) << "round " << round;
    EXPECT_EQ(seen, one_by_one_seen);
  }
}

TEST(OnDiskSize, SingleLinkFilesCountEveryTime) {
  TempDir dir;
  write_file(dir / "solo", kMiB);
  SeenSet seen;
  const std::uint64_t first = on_disk_size_dedup(dir / "solo", seen);
  EXPECT_GT(first, 0u);
  EXPECT_EQ(on_disk_size_dedup(dir / "solo", seen), first);
  // A file with one link never enters the set, so it counts on every call.
  EXPECT_TRUE(seen.empty());
}

TEST(OnDiskSize, UnreadableFolderCountsOnlyItsOwnBlocks) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string root = dir / "tree";
  write_file(root + "/open/file", kMiB);
  write_file(root + "/closed/hidden", kMiB);
  ::chmod((root + "/closed").c_str(), 0);
  // closed counts its own blocks because lstat on it still succeeds; hidden is left out because
  // reaching it needs a listing of closed, which mode 0 refuses.
  const std::uint64_t want = own_blocks(root) + own_blocks(root + "/open") + own_blocks(root + "/open/file") +
                             own_blocks(root + "/closed");
  // Both measurements come back as one string from run_unprivileged and are compared together.
  std::string got = testing::run_unprivileged([&] {
    SeenSet seen;
    return std::to_string(on_disk_size(root)) + " " + std::to_string(on_disk_size_dedup(root, seen));
  });
  EXPECT_EQ(got, std::to_string(want) + " " + std::to_string(want));
}

TEST(OnDiskSize, DeepTreeNeedsNoRecursion) {
  TempDir dir;
  std::string path = dir / "deep";
  // 400 nested folders; the walk must reach the leaf and count its MiB.
  for (int i = 0; i < 400; ++i) path += "/d";
  make_dirs(path);
  write_file(path + "/leaf", kMiB);
  EXPECT_GT(on_disk_size(dir / "deep"), 1u << 20);
}

TEST(OnDiskSize, NamesThatAreNotUtf8AreMeasuredAsBytes) {
  TempDir dir;
  const std::string root = dir / "odd\xff";
  write_file(root + "/caf\xe9", kMiB);
  write_file(root + "/\xc3(/inner", "x");
  // Names holding bytes that are not valid UTF-8 must reach the file system exactly as they are,
  // matching the reference sum.
  EXPECT_EQ(on_disk_size(root), reference_sum(root, nullptr));
  EXPECT_GT(on_disk_size(root), 1u << 20);
}

TEST(UnixSeconds, Table) {
  struct Case {
    std::int64_t secs, nanos;
    std::uint64_t want;
  };
  // Trace: {1, 900000000} truncates to 1. A negative seconds or nanoseconds value gives 0.
  // Nanoseconds of a full second or more are invalid and give 0, rather than rolling over into the
  // seconds.
  const Case cases[] = {
      {1, 900'000'000, 1},  {0, 0, 0},           {-1, 500'000'000, 0}, {0, -500'000'000, 0},
      {-1, -1, 0},          {5, 1'000'000'000, 0}, {1'700'000'000, 1, 1'700'000'000},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_seconds(c.secs, c.nanos), c.want) << c.secs << "." << c.nanos;
  // The timespec overload truncates the same way: 42.999999999 gives 42.
  EXPECT_EQ(unix_seconds(timespec{42, 999'999'999}), 42u);
}

}  // namespace
}  // namespace nimbra
