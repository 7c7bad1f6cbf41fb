// Helpers the benchmarks share to build their trees: stop on any failure (a benchmark on a
// half-built tree would measure nothing), and write a file of a given size.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] inline void die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

inline void write_file(const std::string& path, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die(path);
  static const std::string chunk(1 << 16, 'z');
  while (size > 0) {
    std::size_t n = std::min(size, chunk.size());
    if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) die(path);
    size -= n;
  }
  ::close(fd);
}

}  // namespace bench
