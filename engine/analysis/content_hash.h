// BLAKE3 digests of file contents, for telling equal files apart: the standard unkeyed
// hash with a 32-byte output, fed through one 8 KiB buffer so no file is held in memory.
//
//   auto digest = hash_open_file(fd);                // the whole file
//   if (digest) groups[blake3_hex(digest->bytes)].push_back(path);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nimbra {

inline constexpr std::size_t kHashReadBytes = 8192;

using Blake3Digest = std::array<std::uint8_t, 32>;

struct FileDigest {
  Blake3Digest bytes{};
  std::uint64_t length = 0;  // bytes read
};

// 64 lowercase hexadecimal digits, high nibble first.
std::string blake3_hex(const Blake3Digest& digest);
Blake3Digest blake3_of(std::string_view bytes);

// Reads the open file from its start to its end (interrupted reads retried) and hashes it.
// Fails with the errno of the read that failed.
Result<FileDigest, int> hash_open_file(int fd);

// The first `limit` bytes of the open file (fewer at its end), read from its start.
Result<std::string, int> read_head(int fd, std::size_t limit);

}  // namespace nimbra
