// Measures on_disk_size against `du` on a generated tree of 200,000+ entries (mixed
// sizes, sparse files, hard links, symbolic links), warm cache, best of several runs.
// du counts a hard-linked file once unless given -l, so the plain form is compared with
// `du -s -l` and the counting-once form with `du -s`; totals must match exactly.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "bench/bench_files.h"
#include "engine/core/removal.h"
#include "engine/core/sizes.h"

namespace {

using bench::Clock;
using bench::die;
using bench::report;
using bench::write_file;

// 40 top folders x 25 subfolders x 4 leaf folders x 52 files = 208,000 files, plus
// links and folders.
std::size_t build_tree(const std::string& root) {
  std::mt19937 rng(42);
  std::size_t files = 0;
  if (::mkdir(root.c_str(), 0755) != 0) die(root);
  for (int a = 0; a < 40; ++a) {
    std::string da = root + "/top" + std::to_string(a);
    if (::mkdir(da.c_str(), 0755) != 0) die(da);
    for (int b = 0; b < 25; ++b) {
      std::string db = da + "/mid" + std::to_string(b);
      if (::mkdir(db.c_str(), 0755) != 0) die(db);
      for (int c = 0; c < 4; ++c) {
        std::string dc = db + "/leaf" + std::to_string(c);
        if (::mkdir(dc.c_str(), 0755) != 0) die(dc);
        for (int f = 0; f < 52; ++f) {
          std::string p = dc + "/file" + std::to_string(f) + ".dat";
          unsigned roll = rng() % 1000;
          if (roll < 300) {
            write_file(p, 0);
          } else if (roll < 950) {
            write_file(p, 1 + rng() % 3000);
          } else if (roll < 995) {
            write_file(p, 8192 + rng() % 16384);
          } else if (roll < 998) {
            write_file(p, 262144 + rng() % 262144);
          } else {  // sparse: a large length with almost nothing allocated
            write_file(p, 100);
            if (::truncate(p.c_str(), 64 << 20) != 0) die(p);
          }
          ++files;
        }
        // Hard links within the leaf and across folders; symbolic links to a file and
        // to a large folder (never followed).
        std::string first = dc + "/file1.dat";
        if (::link(first.c_str(), (dc + "/hard_same").c_str()) != 0) die("link");
        if (c == 0 && ::link(first.c_str(), (db + "/hard_up").c_str()) != 0) die("link");
        if (::symlink(first.c_str(), (dc + "/soft_file").c_str()) != 0) die("symlink");
        if (c == 3 && ::symlink(root.c_str(), (dc + "/soft_root").c_str()) != 0) die("symlink");
      }
    }
  }
  return files;
}

// Best wall time of `reps` runs (after one warm-up), and the value of the last.
template <class Fn>
double best_seconds(int reps, Fn&& fn, std::uint64_t& value) {
  value = fn();
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    auto t = Clock::now();
    value = fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  return best;
}

// Runs /usr/bin/du with the arguments and reads the total in 512-byte blocks.
std::uint64_t du_bytes(const std::string& args, const std::string& root) {
  std::string cmd = "/usr/bin/du " + args + " -s -B512 '" + root + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) die("popen");
  unsigned long long blocks = 0;
  if (std::fscanf(p, "%llu", &blocks) != 1) die("du output");
  ::pclose(p);
  return blocks * 512;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string root = std::string(tmpl) + "/tree";
  auto t0 = Clock::now();
  std::size_t files = build_tree(root);
  std::fprintf(stderr, "disk_size_bench: %zu files generated in %.1fs under %s\n", files,
               std::chrono::duration<double>(Clock::now() - t0).count(), root.c_str());

  const int reps = 5;
  std::uint64_t ours = 0, ours_dedup = 0, ref = 0, ref_dedup = 0;
  double t_ours = best_seconds(reps, [&] { return nimbra::on_disk_size(root); }, ours);
  double t_du = best_seconds(reps, [&] { return du_bytes("-l", root); }, ref);
  double t_dedup = best_seconds(reps, [&] {
    nimbra::SeenSet seen;
    return nimbra::on_disk_size_dedup(root, seen);
  }, ours_dedup);
  double t_du_dedup = best_seconds(reps, [&] { return du_bytes("", root); }, ref_dedup);

  int status = 0;
  if (ours != ref || ours_dedup != ref_dedup) {
    std::fprintf(stderr, "disk_size_bench: totals differ: ours %llu du -l %llu; dedup %llu du %llu\n",
                 (unsigned long long)ours, (unsigned long long)ref, (unsigned long long)ours_dedup,
                 (unsigned long long)ref_dedup);
    status = 1;
  } else {
    std::fprintf(stderr, "disk_size_bench: totals match: %llu bytes (each link), %llu bytes (links once)\n",
                 (unsigned long long)ours, (unsigned long long)ours_dedup);
  }
  report("on_disk_size_vs_du_l", t_ours, t_du);
  report("on_disk_size_dedup_vs_du", t_dedup, t_du_dedup);

  auto r = nimbra::remove_path_permanently(tmpl);
  if (!r) {
    std::fprintf(stderr, "disk_size_bench: cleanup failed: %s\n", r.error().text.c_str());
    status = 1;
  }
  return status;
}
