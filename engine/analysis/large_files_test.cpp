/*
 * Builds files with a chosen allocated size and modification time under a temporary home folder,
 * then runs the search. The tests check the names returned, their order, the JSON form, the age
 * rules, the cap at kLargeFilesKept and the refusal of roots outside home.
 */
#include "engine/analysis/large_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/testing/fixture.h"
#include "engine/core/clock.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

using testing::TempHome;

constexpr off_t kMiB = 1 << 20;

// A file with `bytes` allocated, modified `age_secs` ago (negative: in the future).
void make_file(const std::string& path, off_t bytes, std::int64_t age_secs = 0) {
  testing::make_dirs(parent_path(path));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  if (bytes) {
    // Allocating the bytes is what makes them count, since the search measures allocated blocks
    // rather than length.
    ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
  }
  // Access and modification times are both set to now minus age_secs.
  const timespec when[2] = {{now_unix_seconds() - age_secs, 0}, {now_unix_seconds() - age_secs, 0}};
  ASSERT_EQ(::futimens(fd, when), 0);
  ::close(fd);
}

std::vector<std::string> names(const std::vector<LargeFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.emplace_back(file_name(f.path));
  return out;
}

TEST(LargeFiles, WalksEveryFolderKeepsTheMinimumAndSkipsLinks) {
  TempHome home;
  make_file(home / "Downloads/Tool.app/Contents/big.bin", 3 * kMiB);
  make_file(home / "Downloads/.hidden/deep/a/b/c.bin", 2 * kMiB);
  make_file(home / "Downloads/exact.bin", kMiB);
  make_file(home / "Downloads/small.bin", kMiB - 4096);
  // A sparse file: large apparent size, nothing allocated.
  {
    const int fd = ::open((home / "Downloads/sparse.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(fd, 100 * kMiB), 0);
    ::close(fd);
  }
  make_file(home / "elsewhere/huge.bin", 10 * kMiB);
  ASSERT_EQ(::symlink((home / "elsewhere/huge.bin").c_str(), (home / "Downloads/link.bin").c_str()), 0);
  ASSERT_EQ(::symlink((home / "elsewhere").c_str(), (home / "Downloads/linked-folder").c_str()), 0);
  ASSERT_EQ(::mkfifo((home / "Downloads/pipe").c_str(), 0644), 0);

  // Kept are big.bin (3 MiB), c.bin (2 MiB) and exact.bin, which equals the minimum. small.bin is
  // 4,096 bytes short and sparse.bin has nothing allocated. The links and the pipe are never taken
  // as regular files, and the missing "Movies" root is skipped.
  auto files = find_large_files_worker({"~/Downloads", "Movies"}, kMiB, std::nullopt);
  ASSERT_TRUE(files);
  EXPECT_EQ(names(*files), (std::vector<std::string>{"big.bin", "c.bin", "exact.bin"}));
  const std::string root = *canonical_path(home / "Downloads");
  EXPECT_EQ(files->front().path, root + "/Tool.app/Contents/big.bin");
  EXPECT_EQ(files->front().size_bytes, static_cast<std::uint64_t>(3 * kMiB));
  EXPECT_EQ(to_json(*files).front().dump(),
            R"({"path":")" + root + R"(/Tool.app/Contents/big.bin","size_bytes":3145728,"modified_secs":)" +
                std::to_string(files->front().modified_secs) + "}");
}

TEST(LargeFiles, AgeFilterCountsWholeSecondsAndAFutureTimeIsAgeZero) {
  TempHome home;
  constexpr std::int64_t kDay = 86'400;
  // Thirty days less an hour is below the 2,592,000-second minimum, so almost.bin is left out.
  // old.bin, five seconds over, is kept, and future.bin has age 0.
  make_file(home / "Docs/almost.bin", kMiB, 30 * kDay - 3600);
  make_file(home / "Docs/old.bin", kMiB, 30 * kDay + 5);
  make_file(home / "Docs/future.bin", kMiB, -kDay);
  make_file(home / "Docs/ancient.bin", kMiB, 400 * kDay);
  // Exactly the epoch is a real date, the oldest there is; before it, like the future, age 0.
  for (auto [name, when] : {std::pair<const char*, std::time_t>{"epoch.bin", 0}, {"before-epoch.bin", -kDay}}) {
    make_file(home / ("Docs/" + std::string(name)), kMiB);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (home / "Docs/" + std::string(name)).c_str(), times, 0), 0);
  }

  auto aged = find_large_files_worker({"~/Docs"}, kMiB, 30);
  ASSERT_TRUE(aged);
  auto got = names(*aged);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"ancient.bin", "epoch.bin", "old.bin"}));

  auto any = find_large_files_worker({"~/Docs"}, kMiB, std::nullopt);
  EXPECT_EQ(any->size(), 6u);
  // Zero days turns the filter on with a minimum of 0 seconds, which every file meets.
  auto zero = find_large_files_worker({"~/Docs"}, kMiB, 0);
  EXPECT_EQ(zero->size(), 6u);
}

TEST(LargeFiles, KeepsTheLargestFiveHundredEqualSizesInTheOrderFound) {
  TempHome home;
  // 600 files of 1..6 allocated blocks-of-64-KiB; order found = walk order.
  for (int i = 0; i < 600; ++i) make_file(home / ("Many/f" + std::to_string(i)), (1 + i % 6) * 65536);
  auto files = find_large_files_worker({"~/Many"}, 1, std::nullopt);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), kLargeFilesKept);
  EXPECT_TRUE(std::is_sorted(files->begin(), files->end(),
                             [](const LargeFile& a, const LargeFile& b) { return a.size_bytes > b.size_bytes; }));
  EXPECT_EQ(files->back().size_bytes, 2u * 65536);  // the 100 smallest (one block) are gone

  // Equal sizes keep the walk's order: the same as listing the folder.
  std::vector<LargeFile> walked;
  // With a minimum of six blocks only the 100 largest are collected, with the age filter off. They
  // must lead the sorted result in the same order.
  collect_large_files(*canonical_path(home / "Many"), 6 * 65536, {}, walked);
  auto top = std::vector<LargeFile>(files->begin(), files->begin() + static_cast<long>(walked.size()));
  EXPECT_EQ(top, walked);
}

TEST(LargeFiles, RootsOutsideTheHomeFolderFailTheWholeSearch) {
  TempHome home;
  make_file(home / "Docs/a.bin", kMiB);
  struct Case {
    std::vector<std::string> roots;
    const char* refused;
  };
  // "/tmp" and "~/../.." lie outside home once canonicalized, and "~/Docs/../../" fails even after
  // a valid root. The error names the root as passed.
  for (const auto& c : {Case{{"~/Docs", "/tmp"}, "/tmp"}, Case{{"~/../.."}, "~/../.."},
                        Case{{"Docs", "~/Docs/../../"}, "~/Docs/../../"}}) {
    auto files = find_large_files_worker(c.roots, kMiB, std::nullopt);
    ASSERT_FALSE(files) << c.refused;
    EXPECT_EQ(to_api_error(files.error()), err_outside_home(c.refused));
  }
  // Missing roots are skipped, also outside the home folder.
  auto none = find_large_files_worker({"~/Movies", "/no/such/folder"}, 1, std::nullopt);
  // Missing roots fail canonicalization with ENOENT and are skipped before the home check, so
  // "/no/such/folder" is no error.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(LargeFiles, NoHomeFolder) {
  TempHome home;
  ::setenv("HOME", (home / "missing").c_str(), 1);
  auto files = find_large_files_worker({"~"}, 1, std::nullopt);
  ASSERT_FALSE(files);
  // With HOME pointing at a missing folder, the home folder cannot be canonicalized, so the search
  // fails with an Io error.
  EXPECT_EQ(files.error().kind, CoreError::Kind::Io);
}

}  // namespace
}  // namespace nimbra
