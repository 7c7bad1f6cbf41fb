// Helpers the benchmarks share to build their trees: stop on any failure (a benchmark on a
// half-built tree would measure nothing), and write a file of a given size.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// One result line: name, our seconds, the reference's, and their ratio.
inline void report(const char* name, double ours, double reference) {
  std::printf("%s %.4f %.4f %.3f\n", name, ours, reference, ours / reference);
  std::fflush(stdout);
}

[[noreturn]] inline void die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// Every folder on the way to `path`, as `mkdir -p` makes them.
inline void mkdir_p(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) die(part);
  }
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

// One `du -s -c` over every folder, the list read from a file (a command line could be too
// long); the total in bytes.
inline std::uint64_t du_total(const std::vector<std::string>& folders) {
  char list[] = "/tmp/nimbra-bench-du-XXXXXX";
  int fd = ::mkstemp(list);
  if (fd < 0) die("mkstemp");
  FILE* f = ::fdopen(fd, "w");
  for (const auto& folder : folders) std::fprintf(f, "%s%c", folder.c_str(), '\0');
  std::fclose(f);
  std::string cmd = std::string("/usr/bin/du -s -c -B512 --files0-from=") + list;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) die("popen");
  unsigned long long blocks = 0, last = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "%llu", &blocks) == 1) last = blocks;
  ::pclose(p);
  ::unlink(list);
  return last * 512;
}

}  // namespace bench
