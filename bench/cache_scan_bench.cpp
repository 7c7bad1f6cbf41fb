// Runs scan_caches over a generated ~/Library (temporary HOME) of 300 application folders
// holding 200,000+ files, beside `du -s` of the same folders, one run each on a warm
// cache. The three bucket rows must add up to exactly du's total.
//
// Layout: 240 folders in Library/Caches (every fourth one above the 5 MB mark, so the
// breakdown makes items of its own and an "@other" group), 30 in Library/Logs, and 30
// web-engine applications in Library/Application Support whose "Cache" folder is the
// part the scan offers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/clean/cache_scan.h"
#include "bench/bench_files.h"
#include "engine/core/removal.h"

namespace {

using bench::Clock;
using bench::die;
using bench::mkdir_p;
using bench::du_total;
using bench::write_file;

// `subfolders` x `per_folder` files below `root`, mostly empty or small.
std::size_t fill(const std::string& root, int subfolders, int per_folder, std::mt19937& rng) {
  std::size_t files = 0;
  for (int s = 0; s < subfolders; ++s) {
    std::string dir = root + "/d" + std::to_string(s) + "/e" + std::to_string(s % 3);
    mkdir_p(dir);
    for (int f = 0; f < per_folder; ++f) {
      unsigned roll = rng() % 100;
      write_file(dir + "/f" + std::to_string(f), roll < 70 ? 0 : 1 + rng() % 3000);
      ++files;
    }
  }
  return files;
}

struct Layout {
  std::size_t files = 0;
  std::vector<std::string> folders;  // what du measures
};

Layout build_library(const std::string& home) {
  std::mt19937 rng(7);
  Layout out;
  const std::string caches = home + "/Library/Caches";
  const std::string logs = home + "/Library/Logs";
  const std::string support = home + "/Library/Application Support";
  for (int i = 0; i < 240; ++i) {
    std::string app = caches + "/com.bench.app" + std::to_string(i);
    out.files += fill(app, 10, 70, rng);
    if (i % 4 == 0) {
      write_file(app + "/blob", 6'000'000);
      ++out.files;
    }
    out.folders.push_back(app);
  }
  for (int i = 0; i < 30; ++i) {
    std::string app = logs + "/BenchLog" + std::to_string(i);
    out.files += fill(app, 10, 50, rng);
    out.folders.push_back(app);
  }
  for (int i = 0; i < 30; ++i) {
    std::string app = support + "/BenchApp" + std::to_string(i);
    mkdir_p(app);
    write_file(app + "/Local State", 100);
    out.files += fill(app + "/Cache", 10, 70, rng) + 1;
    out.folders.push_back(app + "/Cache");
  }
  return out;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string home = std::string(tmpl) + "/home";
  auto t0 = Clock::now();
  Layout layout = build_library(home);
  std::fprintf(stderr, "cache_scan_bench: %zu files in %zu application folders generated in %.1fs under %s\n",
               layout.files, layout.folders.size(), std::chrono::duration<double>(Clock::now() - t0).count(),
               home.c_str());
  ::setenv("HOME", home.c_str(), 1);

  auto t = Clock::now();
  std::uint64_t reference = du_total(layout.folders);
  double t_du = std::chrono::duration<double>(Clock::now() - t).count();

  t = Clock::now();
  auto rows = nimbra::scan_caches();
  double t_ours = std::chrono::duration<double>(Clock::now() - t).count();
  if (!rows) die("scan_caches");

  std::uint64_t ours = 0;
  std::size_t items = 0;
  for (const auto& row : *rows) {
    if (!nimbra::is_bucket_target(row.target->id)) continue;
    ours += row.size_bytes;
    items += row.children.size();
  }
  int status = 0;
  if (ours != reference) {
    std::fprintf(stderr, "cache_scan_bench: totals differ: ours %llu du %llu\n", (unsigned long long)ours,
                 (unsigned long long)reference);
    status = 1;
  } else {
    std::fprintf(stderr, "cache_scan_bench: totals match: %llu bytes in %zu breakdown items\n",
                 (unsigned long long)ours, items);
  }
  std::printf("cache_scan_vs_du %.4f %.4f %.3f\n", t_ours, t_du, t_ours / t_du);
  std::fflush(stdout);

  auto r = nimbra::remove_path_permanently(tmpl);
  if (!r) std::fprintf(stderr, "cache_scan_bench: cleanup failed: %s\n", r.error().text.c_str());
  return status;
}
