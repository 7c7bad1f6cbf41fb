/*
 * Checks the limit-and-type rules of read_outside_file against a table of entries planted at one
 * path, all read with a limit of 16. It also checks that a file rewritten after the open is
 * refused with EFBIG. That holds both when it is read whole and when it is read in pieces of
 * several sizes.
 */
#include "engine/core/outside_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

TEST(OutsideFile, OnlyRegularFilesWithinTheLimitAreRead) {
  testing::TempDir dir;
  const std::string path = dir / "f";
  // truncate extends the empty file without writing data, so fstat reports the full length and the
  // size check refuses it before any read.
  auto sparse = [&](off_t length) {
    return [&path, length] {
      testing::write_file(path, "");
      ASSERT_EQ(::truncate(path.c_str(), length), 0);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> plant;
    FinalLink link;
    int error;  // 0: read
    std::string content;
  } cases[] = {
      {"a file", [&] { testing::write_file(path, "abc"); }, FinalLink::Follow, 0, "abc"},
      {"an empty file", [&] { testing::write_file(path, ""); }, FinalLink::Follow, 0, ""},
      {"a file at the limit", [&] { testing::write_file(path, std::string(16, 'x')); }, FinalLink::Follow, 0,
       std::string(16, 'x')},
      {"a file over the limit", [&] { testing::write_file(path, std::string(17, 'x')); }, FinalLink::Follow, EFBIG, ""},
      {"a sparse GiB", sparse(off_t{1} << 30), FinalLink::Follow, EFBIG, ""},
      {"nothing", [] {}, FinalLink::Follow, ENOENT, ""},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, FinalLink::Follow, EINVAL, ""},
      {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, FinalLink::Follow, EINVAL,
       ""},
      {"a folder", [&] { testing::make_dirs(path); }, FinalLink::Follow, EINVAL, ""},
      {"a link to a file, followed",
       [&] {
         testing::write_file(dir / "target", "abc");
         ASSERT_EQ(::symlink("target", path.c_str()), 0);
       },
       FinalLink::Follow, 0, "abc"},
      {"a link to a file, refused",
       [&] {
         testing::write_file(dir / "target", "abc");
         ASSERT_EQ(::symlink("target", path.c_str()), 0);
       },
       FinalLink::Refuse, ELOOP, ""},
  };
  for (const auto& c : cases) {
    // Each case plants at the same path, so whatever the previous case left there is removed
    // first.
    std::filesystem::remove_all(path);
    c.plant();
    auto bytes = read_outside_file(path, 16, c.link);
    if (c.error == 0) {
      ASSERT_TRUE(bytes) << c.name << ": " << bytes.error();
      EXPECT_EQ(*bytes, c.content) << c.name;
    } else {
      ASSERT_FALSE(bytes) << c.name;
      EXPECT_EQ(bytes.error(), c.error) << c.name;
    }
  }
}

TEST(OutsideFile, AFileThatGrowsAfterTheCheckIsReadNoFurtherThanTheLimit) {
  testing::TempDir dir;
  const std::string path = dir / "f";
  testing::write_file(path, "abc");
  auto file = OutsideFile::open(path, 8);
  ASSERT_TRUE(file);
  // The rewrite keeps the inode, so the descriptor opened at size 3 now sees 4096 bytes.
  testing::write_file(path, std::string(4096, 'x'));  // same inode, now past the limit
  auto bytes = file->read_all();
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), EFBIG);
}

TEST(OutsideFile, ReadInPiecesNeverPastTheLimit) {
  testing::TempDir dir;
  const std::string path = dir / "f";
  const std::string content = "0123456789abcdef";
  testing::write_file(path, content);
  // taken adds up only counts that read_some returned successfully, which is what the final check
  // bounds.
  auto read_in_pieces = [](OutsideFile& file, std::size_t step, std::size_t& taken) -> Result<std::string, int> {
    std::string got;
    char buffer[16];
    for (;;) {
      auto n = file.read_some(buffer, step);
      if (!n) return err(n.error());
      if (*n == 0) return got;
      taken += *n;
      got.append(buffer, *n);
    }
  };
  // With step 16 the whole content comes in one call, and the next call returns 0.
  for (std::size_t step : {1, 3, 16}) {
    auto file = OutsideFile::open(path, 16);
    ASSERT_TRUE(file);
    std::size_t taken = 0;
    auto got = read_in_pieces(*file, step, taken);
    ASSERT_TRUE(got) << step;
    EXPECT_EQ(*got, content);
  }
  // Grown past the limit since the check: refused, and no byte past the limit handed out.
  for (std::size_t step : {1, 5, 16}) {
    // The previous iteration left 4096 bytes, so the 16-byte content is restored before opening.
    testing::write_file(path, content);
    auto file = OutsideFile::open(path, 16);
    ASSERT_TRUE(file);
    testing::write_file(path, std::string(4096, 'x'));  // same inode
    std::size_t taken = 0;
    auto got = read_in_pieces(*file, step, taken);
    ASSERT_FALSE(got) << step;
    EXPECT_EQ(got.error(), EFBIG) << step;
    // Example with step 5: reads of 5, 5, 5 and then 1 bring taken to 16. The next read is capped
    // at 1 byte and fails with EFBIG, so 16 is the most ever handed out.
    EXPECT_LE(taken, 16u) << step;
  }
}

}  // namespace
}  // namespace nimbra
