// Runs scan_worktrees over 50 generated repositories (temporary HOME, ~/Projects), each
// with two linked worktrees in ~/.worktrees (one of them with an uncommitted change), beside
// the floor of the git work any scan needs: one `git worktree list` per repository and one
// `git status` per worktree, run one after another. Then what holding git to its folders
// costs: the same scan, and a gc of each of the 50 repositories (the developer screen's),
// against the same runs with every write limit left off (as where the system cannot hold a
// program's writes). Median of five runs each on a warm cache, interleaved: the wall time,
// and the processor time (user and system) of this process and of the programs it ran,
// which a busy machine disturbs less. git is Debian's, put where the engine looks for it.
// Given a folder, the tree is made there at the first run and kept, and later runs use it
// again (to hold two builds against the same tree); a count after it sets the number of runs.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/system_roots.h"
#include "bench/bench_files.h"
#include "bench/bench_git.h"
#include "engine/clean/devtools.h"
#include "engine/clean/worktree_scan.h"
#include "engine/core/removal.h"
#include "engine/core/runner.h"

namespace {

using bench::Clock;
using bench::die;
using bench::mkdir_p;
using bench::write_file;

constexpr int kRepos = 50;
constexpr int kRuns = 5;

std::string git(const std::string& dir, std::vector<std::string> args) {
  return bench::git(dir, std::move(args), std::chrono::seconds(60));
}

struct Layout {
  std::vector<std::string> git_dirs;
  std::vector<std::string> worktrees;
};

Layout layout_of(const std::string& home) {
  Layout out;
  for (int i = 0; i < kRepos; ++i) {
    const std::string name = "repo" + std::to_string(i);
    for (const char* suffix : {"-a", "-b"}) out.worktrees.push_back(home + "/.worktrees/" + name + suffix);
    out.git_dirs.push_back(home + "/Projects/" + name + "/.git");
  }
  return out;
}

Layout build_repos(const std::string& home) {
  Layout out;
  mkdir_p(home + "/.worktrees");
  for (int i = 0; i < kRepos; ++i) {
    const std::string name = "repo" + std::to_string(i);
    const std::string repo = home + "/Projects/" + name;
    mkdir_p(repo + "/src");
    for (int f = 0; f < 20; ++f) write_file(repo + "/src/f" + std::to_string(f) + ".c", 200 + 37 * f);
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"add", "."});
    git(repo, {"commit", "-q", "-m", "first"});
    for (const char* suffix : {"-a", "-b"}) {
      const std::string wt = home + "/.worktrees/" + name + suffix;
      git(repo, {"worktree", "add", "-q", "-b", name + suffix, wt});
      out.worktrees.push_back(wt);
    }
    write_file(out.worktrees.back() + "/src/f0.c", 10);
    out.git_dirs.push_back(repo + "/.git");
  }
  return out;
}

// Processor seconds, user and system, of this process and of the children it has reaped.
double cpu_seconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    if (::getrusage(who, &usage) != 0) die("getrusage");
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) total += static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  }
  return total;
}

// The wall and processor seconds of one call of `fn`.
struct Spent {
  double wall = 0;
  double cpu = 0;
};

template <typename Fn>
Spent measure(Fn&& fn) {
  const auto t = Clock::now();
  const double c = cpu_seconds();
  fn();
  return {std::chrono::duration<double>(Clock::now() - t).count(), cpu_seconds() - c};
}

void floor_run(const Layout& layout) {
  for (const auto& dir : layout.git_dirs) git(dir, {"worktree", "list", "--porcelain"});
  for (const auto& wt : layout.worktrees) git(wt, {"status", "--porcelain=v1"});
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/nimbra-bench-XXXXXX";
  const bool keep = argc > 1;
  if (!keep && !::mkdtemp(tmpl)) die("mkdtemp");
  const std::string top = keep ? std::string(argv[1]) : std::string(tmpl);
  const std::string root = top + "/system";
  const std::string home = top + "/home";
  struct stat st {};
  const bool reuse = keep && ::stat(home.c_str(), &st) == 0;
  if (!reuse) {
    mkdir_p(root + "/opt/homebrew/bin");
    if (::symlink("/usr/bin/git", (root + "/opt/homebrew/bin/git").c_str()) != 0) die("symlink");
  }
  nimbra::set_system_root(root);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  auto t0 = Clock::now();
  Layout layout = reuse ? layout_of(home) : build_repos(home);
  std::fprintf(stderr, "worktree_scan_bench: %d repositories with %zu worktrees generated in %.1fs under %s\n", kRepos,
               layout.worktrees.size(), std::chrono::duration<double>(Clock::now() - t0).count(), home.c_str());

  // Warm the cache with one pass of each.
  floor_run(layout);
  nimbra::WorktreeScan scan = nimbra::scan_worktrees(home, {});
  int status = 0;
  if (scan.repos.size() != static_cast<std::size_t>(kRepos) || scan.count != layout.worktrees.size()) {
    std::fprintf(stderr, "worktree_scan_bench: the scan found %zu repositories and %u worktrees\n", scan.repos.size(),
                 scan.count);
    status = 1;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kRuns;
  std::vector<double> ours, floor, ours_cpu, floor_cpu;
  for (int i = 0; i < runs; ++i) {
    Spent scanned = measure([&] { (void)nimbra::scan_worktrees(home, {}); });
    Spent floored = measure([&] { floor_run(layout); });
    ours.push_back(scanned.wall);
    ours_cpu.push_back(scanned.cpu);
    floor.push_back(floored.wall);
    floor_cpu.push_back(floored.cpu);
  }
  bench::report("scan_worktrees_50_vs_git_floor", median(ours), median(floor));
  bench::report("scan_worktrees_50_cpu_vs_git_floor", median(ours_cpu), median(floor_cpu));

  // The cost of the write limits: each measurement with them, then without.
  auto unheld = [](auto&& fn) {
    nimbra::set_write_limits_for_tests(nimbra::WriteLimitsForTests::ignored);
    Spent spent = measure(fn);
    nimbra::set_write_limits_for_tests(nimbra::WriteLimitsForTests::system);
    return spent;
  };
  auto gc_all = [&] {
    for (const auto& dir : layout.git_dirs) {
      const std::string repo = dir.substr(0, dir.size() - 5);  // without "/.git"
      auto r = nimbra::run_devtool(home, "git_gc:" + repo, false);
      if (!r || !r->ok) {
        std::fprintf(stderr, "worktree_scan_bench: gc of %s failed: %s\n", repo.c_str(),
                     r ? r->output.c_str() : r.error().text.c_str());
        status = 1;
      }
    }
  };
  gc_all();  // every repository packed once: the runs below all find the same
  std::vector<double> held_scan, unheld_scan, held_scan_cpu, unheld_scan_cpu, held_gc, unheld_gc, held_gc_cpu,
      unheld_gc_cpu;
  for (int i = 0; i < runs; ++i) {
    Spent scanned = measure([&] { (void)nimbra::scan_worktrees(home, {}); });
    Spent scanned_unheld = unheld([&] { (void)nimbra::scan_worktrees(home, {}); });
    Spent collected = measure(gc_all);
    Spent collected_unheld = unheld(gc_all);
    held_scan.push_back(scanned.wall);
    held_scan_cpu.push_back(scanned.cpu);
    unheld_scan.push_back(scanned_unheld.wall);
    unheld_scan_cpu.push_back(scanned_unheld.cpu);
    held_gc.push_back(collected.wall);
    held_gc_cpu.push_back(collected.cpu);
    unheld_gc.push_back(collected_unheld.wall);
    unheld_gc_cpu.push_back(collected_unheld.cpu);
  }
  bench::report("scan_worktrees_50_vs_unheld", median(held_scan), median(unheld_scan));
  bench::report("scan_worktrees_50_cpu_vs_unheld", median(held_scan_cpu), median(unheld_scan_cpu));
  bench::report("git_gc_50_vs_unheld", median(held_gc), median(unheld_gc));
  bench::report("git_gc_50_cpu_vs_unheld", median(held_gc_cpu), median(unheld_gc_cpu));
  if (keep) return status;
  auto r = nimbra::remove_path_permanently(tmpl);
  if (!r) std::fprintf(stderr, "worktree_scan_bench: cleanup failed: %s\n", r.error().text.c_str());
  return status;
}
