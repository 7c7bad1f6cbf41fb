/*
 * Checks content hashing against fixed hex digests, both for in-memory strings and for files read
 * back through a descriptor. It also checks that read_head stops at its limit or at the file's
 * end, and that a failed read reports its errno. Each file test writes into a TempDir and closes
 * its own descriptor.
 */
#include "engine/analysis/content_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

// The published BLAKE3 test vectors: input = bytes 0, 1, ..., 250, 0, 1, ... of the given length.
struct Vector {
  std::size_t length;
  const char* hash;
};
constexpr Vector kVectors[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

// Builds the repeating byte pattern the vector table expects; for example, length 253 ends with
// bytes 0 and 1, after 250.
std::string vector_input(std::size_t length) {
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}

TEST(ContentHash, MatchesThePublishedVectorsInMemoryAndThroughEightKibReads) {
  testing::TempDir dir;
  // Lengths 8192, 8193 and 16384 give an exactly full buffer, a one-byte last read and two full
  // reads. This tests the read loop's end handling as well as the hash.
  for (const auto& v : kVectors) {
    const std::string input = vector_input(v.length);
    EXPECT_EQ(blake3_hex(blake3_of(input)), v.hash) << v.length;

    const std::string path = dir / ("v" + std::to_string(v.length));
    testing::write_file(path, input);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto digest = hash_open_file(fd);
    ::close(fd);
    ASSERT_TRUE(digest);
    EXPECT_EQ(blake3_hex(digest->bytes), v.hash) << v.length;
    // The reported length must equal the bytes written, which shows every read was counted exactly
    // once.
    EXPECT_EQ(digest->length, v.length);
  }
  EXPECT_EQ(blake3_hex(blake3_of("abc")), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(ContentHash, HeadStopsAtTheLimitOrTheEnd) {
  testing::TempDir dir;
  testing::write_file(dir / "f", vector_input(20000));
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // These are two calls on the same descriptor. The second still returns all 20000 bytes because
  // each call reads from the file's start, not from the current offset.
  EXPECT_EQ(*read_head(fd, kHashReadBytes), vector_input(kHashReadBytes));
  EXPECT_EQ(*read_head(fd, 30000), vector_input(20000));
  ::close(fd);
}

TEST(ContentHash, AReadErrorIsReportedWithItsNumber) {
  testing::TempDir dir;
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // reading a folder fails
  ASSERT_GE(fd, 0);
  auto digest = hash_open_file(fd);
  ::close(fd);
  ASSERT_FALSE(digest);
  EXPECT_EQ(digest.error(), EISDIR);
}

}  // namespace
}  // namespace nimbra
