// The git gc preview (run_devtool "git_gc:<repository>" as a dry run) of a repository with
// 300 packs and 50,000 refs in "packed-refs" (temporary HOME, ~/Projects/many), against the
// floor of what it reads: git itself resolving every ref to its object
// (`git for-each-ref --format=%(objecttype)`) and counting the objects
// (`git count-objects -vH`). The preview reads each ref and looks for the object it names
// in every pack's index before git runs; done naively, that cost grows with refs × packs.
// Median of five runs each on a warm cache, interleaved. git is Debian's, put where the
// engine looks for it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/system_roots.h"
#include "bench/bench_files.h"
#include "bench/bench_git.h"
#include "engine/clean/devtools.h"
#include "engine/core/removal.h"
#include "engine/core/runner.h"

namespace {

using bench::Clock;
using bench::die;
using bench::mkdir_p;

constexpr int kPacks = 300;
constexpr int kRefs = 50'000;
constexpr int kRuns = 5;

std::string git(const std::string& dir, std::vector<std::string> args) {
  return bench::git(dir, std::move(args), std::chrono::seconds(120));
}

// One commit per pack, then the refs, all in "packed-refs", naming those commits in turn.
void build_repo(const std::string& repo) {
  mkdir_p(repo);
  git(repo, {"init", "-q", "-b", "main"});
  std::vector<std::string> commits;
  for (int i = 0; i < kPacks; ++i) {
    std::ofstream(repo + "/f") << "pack " << i << "\n";
    git(repo, {"add", "f"});
    git(repo, {"commit", "-q", "-m", "pack " + std::to_string(i)});
    git(repo, {"repack", "-q"});  // the new objects only: a pack of their own
    std::string id = git(repo, {"rev-parse", "HEAD"});
    id.resize(40);
    commits.push_back(id);
  }
  git(repo, {"pack-refs", "--all"});
  std::ofstream refs(repo + "/.git/packed-refs", std::ios::app);
  char name[32];
  for (int i = 0; i < kRefs; ++i) {
    std::snprintf(name, sizeof name, "refs/tags/t%05d", i);
    refs << commits[static_cast<std::size_t>(i) % commits.size()] << ' ' << name << '\n';
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string top = tmpl;
  const std::string root = top + "/system";
  const std::string home = top + "/home";
  const std::string repo = home + "/Projects/many";
  mkdir_p(root + "/opt/homebrew/bin");
  if (::symlink("/usr/bin/git", (root + "/opt/homebrew/bin/git").c_str()) != 0) die("symlink");
  nimbra::set_system_root(root);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  auto t0 = Clock::now();
  build_repo(repo);
  std::fprintf(stderr, "gc_preview_bench: %d packs and %d refs generated in %.1fs under %s\n", kPacks, kRefs,
               seconds(t0), repo.c_str());

  int status = 0;
  auto preview = [&] {
    auto r = nimbra::run_devtool(home, "git_gc:" + repo, true);
    if (!r || !r->ok) {
      std::fprintf(stderr, "gc_preview_bench: the preview failed: %s\n", r ? r->output.c_str() : r.error().text.c_str());
      status = 1;
    }
  };
  auto floor_run = [&] {
    git(repo, {"for-each-ref", "--format=%(objecttype)"});
    git(repo, {"count-objects", "-vH"});
  };
  preview();  // warm the cache
  floor_run();
  std::vector<double> ours, floor;
  for (int i = 0; i < kRuns; ++i) {
    auto t = Clock::now();
    preview();
    ours.push_back(seconds(t));
    t = Clock::now();
    floor_run();
    floor.push_back(seconds(t));
  }
  bench::report("gc_preview_300_packs_50k_refs_vs_git_floor", median(ours), median(floor));
  if (auto r = nimbra::remove_path_permanently(top); !r) std::fprintf(stderr, "gc_preview_bench: cleanup failed\n");
  return status;
}
