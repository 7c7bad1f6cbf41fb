/*
 * Computes BLAKE3 digests of a byte range or of an open file read to its end, renders digests as
 * lowercase hex, and reads up to a limit from a file's start. File reads go through read_some at
 * explicit offsets counted from 0, retrying reads a signal interrupts.
 */
#include "engine/analysis/content_hash.h"
#include "platform/file_reads.h"

#include <blake3.h>
#include <unistd.h>

#include <cerrno>

namespace nimbra {
namespace {

// One read, retried while a signal interrupts it: bytes read, 0 at the end, -1 on error.
ssize_t read_some(int fd, char* buffer, std::size_t size, off_t offset) {
  for (;;) {
    ssize_t n = reads::pread(fd, buffer, size, offset);
    // Any other error comes back as -1 with errno left for the caller to report.
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

std::string blake3_hex(const Blake3Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(digest.size() * 2, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // High nibble first: a byte 0xa7 becomes "a7".
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 0xF];
  }
  return out;
}

Blake3Digest blake3_of(std::string_view bytes) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
  Blake3Digest out;
  blake3_hasher_finalize(&hasher, out.data(), out.size());
  return out;
}

Result<FileDigest, int> hash_open_file(int fd) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  FileDigest digest;
  char buffer[kHashReadBytes];
  for (;;) {
    // digest.length is both the running byte count and the offset of the next read.
    ssize_t n = read_some(fd, buffer, sizeof buffer, static_cast<off_t>(digest.length));
    if (n < 0) return err(errno);
    if (n == 0) break;
    blake3_hasher_update(&hasher, buffer, static_cast<std::size_t>(n));
    digest.length += static_cast<std::uint64_t>(n);
  }
  blake3_hasher_finalize(&hasher, digest.bytes.data(), digest.bytes.size());
  return digest;
}

// A file shorter than limit yields only what it holds; a limit of 0 returns an empty string
// without reading.
Result<std::string, int> read_head(int fd, std::size_t limit) {
  std::string out(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    ssize_t n = read_some(fd, out.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0) return err(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

}  // namespace nimbra
