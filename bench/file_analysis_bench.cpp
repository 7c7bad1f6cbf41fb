// Duplicate and large-file searches beside the usual command-line tools, warm cache, the
// answers checked equal. Prints one line per figure: name, ours, reference, ratio.
//
//   find_duplicates on 100,000 files, 10 % of them copies (mixed sizes; some large files
//   equal in their first MiB only) beside `jdupes -r` and `rmlint` (duplicates only);
//   find_large_files on 500,000 files beside `find -type f -size +<min-1>c`.
//
// Ours runs through nimbra-call as the window calls it. The duplicate search walks and hashes
// on one thread by design; its speed comes from grouping by length, reading past the first
// 8 KiB only for files whose first 8 KiB match another's, and BLAKE3's SIMD code.
//
//   file_analysis_bench                       # build the trees, measure, remove the trees
//   NIMBRA_BENCH_DIR=/some/dir file_analysis_bench   # keep the trees there between runs
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "engine/core/json.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr int kDupFiles = 100'000;
constexpr int kLargeTreeFiles = 500'000;
constexpr std::uint64_t kLargeMin = 1 << 20;

struct Run {
  double seconds = 0;
  std::string out;
  int status = -1;
};

// Runs argv with HOME set and standard output captured (standard error to the null device).
Run run(const std::vector<std::string>& argv, const std::string& home, const std::string& cwd) {
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) != 0) env_store.emplace_back(*e);
  env_store.push_back("HOME=" + home);
  std::vector<char*> envp, args;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = argv;
  for (auto& s : argv_store) args.push_back(s.data());
  args.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) bench::die("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const std::string cd = cwd;
  Run r;
  const auto start = Clock::now();
  pid_t pid;
  // The reference tools may write report files into the working folder: give them their own.
  const std::string old_cwd = fs::current_path();
  fs::current_path(cd);
  const int spawned = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  fs::current_path(old_cwd);
  if (spawned != 0) {
    std::cerr << "cannot start " << argv[0] << "\n";
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

// Deterministic bytes for one file: `seed` picks the content, `from` the offset it starts at.
void write_content(const std::string& path, std::uint64_t size, std::uint64_t seed,
                   std::uint64_t tail_seed = 0, std::uint64_t tail_from = ~0ull) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) bench::die(path);
  std::vector<std::uint64_t> block(8192);
  std::uint64_t written = 0;
  std::mt19937_64 rng(seed), tail(tail_seed);
  while (written < size) {
    for (auto& w : block) w = written >= tail_from ? tail() : rng();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - written, block.size() * 8));
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) bench::die(path);
    written += n;
  }
  ::close(fd);
}

// 1,000 folders of 100 files. Sizes come from a small set so that many lengths are shared
// without equal content; every tenth file copies an earlier one; 40 pairs of 2 MiB files
// share their first MiB only. About 1.4 GB.
void build_duplicate_tree(const std::string& tree) {
  std::vector<std::string> folders;
  for (int a = 0; a < 100; ++a)
    for (int b = 0; b < 10; ++b) folders.push_back(tree + "/p" + std::to_string(a) + "/q" + std::to_string(b));
  for (const auto& f : folders) fs::create_directories(f);
  struct Plan {
    std::uint64_t size, seed, tail_seed = 0, tail_from = ~0ull;
  };
  std::vector<Plan> plan(kDupFiles);
  std::mt19937_64 rng(2024);
  for (int i = 0; i < kDupFiles; ++i) {
    const std::uint64_t kind = rng() % 1000;
    std::uint64_t size;
    if (kind < 850)
      size = 256 * (1 + rng() % 48);  // 256 B .. 12 KiB in 48 lengths
    else if (kind < 998)
      size = 12288 + 4096 * (1 + rng() % 8);  // 16 .. 44 KiB in 8 lengths
    else
      size = (1u << 20) + 65536 * (rng() % 16);  // 1 .. 2 MiB
    plan[static_cast<std::size_t>(i)] = {size, 1'000'000 + static_cast<std::uint64_t>(i)};
  }
  for (int i = 10; i < kDupFiles; i += 10) plan[static_cast<std::size_t>(i)] = plan[rng() % static_cast<std::size_t>(i)];
  for (int k = 0; k < 40; ++k) {
    const std::size_t a = 5 + 10 * static_cast<std::size_t>(k), b = a + 1;
    plan[a] = {2u << 20, 7'000'000 + static_cast<std::uint64_t>(k), 8'000'000 + 2 * static_cast<std::uint64_t>(k), 1u << 20};
    plan[b] = {2u << 20, 7'000'000 + static_cast<std::uint64_t>(k), 8'000'001 + 2 * static_cast<std::uint64_t>(k), 1u << 20};
  }
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w)
    workers.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < kDupFiles;) {
        const Plan& p = plan[static_cast<std::size_t>(i)];
        write_content(folders[static_cast<std::size_t>(i) % folders.size()] + "/f" + std::to_string(i), p.size,
                      p.seed, p.tail_seed, p.tail_from);
      }
    });
  for (auto& t : workers) t.join();
}

// 500,000 files, 2,500 folders: tiny files, and 300 of 1-3 MiB (allocated = length).
void build_large_tree(const std::string& tree) {
  std::vector<std::string> folders;
  for (int a = 0; a < 50; ++a)
    for (int b = 0; b < 50; ++b) folders.push_back(tree + "/a" + std::to_string(a) + "/b" + std::to_string(b));
  for (const auto& f : folders) fs::create_directories(f);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w)
    workers.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < kLargeTreeFiles;) {
        const std::string path = folders[static_cast<std::size_t>(i) % folders.size()] + "/f" + std::to_string(i);
        bench::write_file(path, i % 1667 == 0 ? (1 + i % 3) << 20 : static_cast<std::size_t>(i % 5000));
      }
    });
  for (auto& t : workers) t.join();
}

using Groups = std::set<std::vector<std::string>>;

// Blank-line separated groups of paths (jdupes, rmlint's fdupes format).
Groups blank_separated(const std::string& text) {
  Groups out;
  std::vector<std::string> group;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      if (group.size() > 1) std::sort(group.begin(), group.end()), out.insert(group);
      group.clear();
    } else {
      group.push_back(line);
    }
  }
  if (group.size() > 1) std::sort(group.begin(), group.end()), out.insert(group);
  return out;
}

Groups our_groups(const std::string& text) {
  Groups out;
  auto doc = nimbra::parse_json(text);
  if (!doc || !doc->is_array()) return out;
  for (const auto& g : *doc) {
    std::vector<std::string> paths = g["paths"].get<std::vector<std::string>>();
    std::sort(paths.begin(), paths.end());
    out.insert(paths);
  }
  return out;
}

std::set<std::string> lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.insert(line);
  return out;
}

std::set<std::string> our_paths(const std::string& text) {
  std::set<std::string> out;
  auto doc = nimbra::parse_json(text);
  if (doc && doc->is_array())
    for (const auto& f : *doc) out.insert(f["path"].get<std::string>());
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void line(const char* name, double ours, double reference) {
  std::printf("%-32s %14.4f %14.4f %8.3f\n", name, ours, reference, reference != 0 ? ours / reference : 0.0);
  std::fflush(stdout);
}

std::string nimbra_call() {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "host" / "nimbra-call").string();
}

}  // namespace

int main() {
  const char* keep_env = std::getenv("NIMBRA_BENCH_DIR");
  const std::string base = keep_env ? keep_env : (fs::temp_directory_path() / "nimbra-files-bench").string();
  const std::string home = fs::weakly_canonical(base).string() + "/home";
  const std::string dups = home + "/dups", large = home + "/large", work = base + "/work";
  if (!keep_env || !fs::exists(dups)) {
    fs::remove_all(base);
    const auto t0 = Clock::now();
    build_duplicate_tree(dups);
    build_large_tree(large);
    std::fprintf(stderr, "file_analysis_bench: trees built in %.1f s\n",
                 std::chrono::duration<double>(Clock::now() - t0).count());
  }
  fs::create_directories(work);
  for (const char* tool : {"/usr/bin/jdupes", "/usr/bin/rmlint", "/usr/bin/find"})
    if (!fs::exists(tool)) {
      std::cerr << "file_analysis_bench: " << tool << " is missing (scripts/setup installs it)\n";
      return 1;
    }

  const std::vector<std::string> ours_dups = {nimbra_call(), "find_duplicates",
                                              R"({"roots":[")" + dups + R"("],"maxHashBytes":1073741824})"};
  const std::vector<std::string> jdupes = {"/usr/bin/jdupes", "-r", "-q", dups};
  const std::vector<std::string> rmlint = {"/usr/bin/rmlint", "-T", "df", "-o", "fdupes", dups};
  const std::string min = std::to_string(kLargeMin);
  const std::vector<std::string> ours_large = {nimbra_call(), "find_large_files",
                                               R"({"roots":[")" + large + R"("],"minBytes":)" + min + "}"};
  const std::vector<std::string> find = {"/usr/bin/find", large, "-type", "f", "-size",
                                         "+" + std::to_string(kLargeMin - 1) + "c"};

  // Warm the cache and keep the answers for the check, then time interleaved; medians of three.
  const Run d_ours = run(ours_dups, home, work), d_jd = run(jdupes, home, work), d_rm = run(rmlint, home, work);
  const Run l_ours = run(ours_large, home, work), l_find = run(find, home, work);
  std::vector<double> t_ours, t_jd, t_rm, t_lo, t_find;
  for (int i = 0; i < 3; ++i) {
    t_ours.push_back(run(ours_dups, home, work).seconds);
    t_jd.push_back(run(jdupes, home, work).seconds);
    t_rm.push_back(run(rmlint, home, work).seconds);
    t_lo.push_back(run(ours_large, home, work).seconds);
    t_find.push_back(run(find, home, work).seconds);
  }
  std::printf("# find_duplicates walks and hashes on one thread (by design); rmlint uses several\n");
  line("find_duplicates_vs_jdupes_s", median(t_ours), median(t_jd));
  line("find_duplicates_vs_rmlint_s", median(t_ours), median(t_rm));
  line("find_large_files_vs_find_s", median(t_lo), median(t_find));

  bool equal = true;
  const Groups ours = our_groups(d_ours.out);
  if (d_ours.status != 0 || ours.empty()) equal = false, std::cerr << "find_duplicates failed: " << d_ours.out.substr(0, 300) << "\n";
  if (ours != blank_separated(d_jd.out)) equal = false, std::cerr << "find_duplicates and jdupes disagree\n";
  if (ours != blank_separated(d_rm.out)) equal = false, std::cerr << "find_duplicates and rmlint disagree\n";
  if (our_paths(l_ours.out) != lines(l_find.out) || lines(l_find.out).empty())
    equal = false, std::cerr << "find_large_files and find disagree\n";
  std::size_t copies = 0;
  for (const auto& g : ours) copies += g.size() - 1;
  std::printf("# %zu duplicate groups (%zu extra copies), %zu large files; answers %s\n", ours.size(), copies,
              our_paths(l_ours.out).size(), equal ? "equal" : "DIFFERENT");
  if (!keep_env) fs::remove_all(base);
  return equal ? 0 : 1;
}
