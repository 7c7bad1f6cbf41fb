// Runs scan_projects over a generated tree of 2,000 projects (temporary HOME, ~/Projects)
// holding 300,000 files in their build folders (node_modules, target, build), beside
// `du -s` over exactly those build folders, one run each on a warm cache. Both must agree on
// the total.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "engine/clean/project_artifacts.h"
#include "engine/core/removal.h"

namespace {

using bench::Clock;
using bench::die;
using bench::mkdir_p;
using bench::du_total;
using bench::write_file;

// `files` small files spread over a few subfolders of `root`.
void fill(const std::string& root, int files, std::mt19937& rng) {
  for (int f = 0; f < files; ++f) {
    std::string dir = root + "/pkg" + std::to_string(f / 15) + "/lib";
    if (f % 15 == 0) mkdir_p(dir);
    write_file(dir + "/m" + std::to_string(f) + ".js", rng() % 100 < 60 ? 1 + rng() % 2000 : 0);
  }
}

struct Layout {
  std::size_t files = 0;
  std::vector<std::string> artefacts;  // what du measures
};

Layout build_projects(const std::string& projects) {
  std::mt19937 rng(11);
  Layout out;
  for (int i = 0; i < 2000; ++i) {
    std::string p = projects + "/group" + std::to_string(i / 100) + "/proj" + std::to_string(i);
    mkdir_p(p + "/src");
    write_file(p + "/src/main.c", 200);
    std::string artefact;
    switch (i % 3) {
      case 0:
        write_file(p + "/package.json", 20);
        artefact = p + "/node_modules";
        break;
      case 1:
        write_file(p + "/Cargo.toml", 20);
        artefact = p + "/target";
        break;
      default:
        write_file(p + "/CMakeLists.txt", 20);
        artefact = p + "/build";
        break;
    }
    mkdir_p(artefact);
    fill(artefact, 150, rng);
    out.files += 150 + 2;
    out.artefacts.push_back(artefact);
  }
  return out;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string home = std::string(tmpl) + "/home";
  auto t0 = Clock::now();
  Layout layout = build_projects(home + "/Projects");
  std::fprintf(stderr, "projects_bench: %zu files in %zu projects generated in %.1fs under %s\n", layout.files,
               layout.artefacts.size(), std::chrono::duration<double>(Clock::now() - t0).count(), home.c_str());
  ::setenv("HOME", home.c_str(), 1);

  // Warm the cache with one pass of each.
  (void)du_total(layout.artefacts);
  (void)nimbra::scan_projects(home, {}, 0);

  auto t = Clock::now();
  const std::uint64_t reference = du_total(layout.artefacts);
  const double t_du = std::chrono::duration<double>(Clock::now() - t).count();
  t = Clock::now();
  nimbra::ProjectScan scan = nimbra::scan_projects(home, {}, 0);
  const double t_ours = std::chrono::duration<double>(Clock::now() - t).count();

  int status = 0;
  if (scan.total_bytes != reference || scan.artifacts.size() != layout.artefacts.size()) {
    std::fprintf(stderr, "projects_bench: totals differ: ours %llu in %zu, du %llu in %zu\n",
                 (unsigned long long)scan.total_bytes, scan.artifacts.size(), (unsigned long long)reference,
                 layout.artefacts.size());
    status = 1;
  }
  std::printf("scan_projects_vs_du %.4f %.4f %.3f\n", t_ours, t_du, t_ours / t_du);
  std::fflush(stdout);
  auto r = nimbra::remove_path_permanently(tmpl);
  if (!r) std::fprintf(stderr, "projects_bench: cleanup failed: %s\n", r.error().text.c_str());
  return status;
}
