// Disk map speed and memory beside gdu and du on one large tree (>= 500,000 files, 50,000
// folders, mixed sizes, hard links and symbolic links), warm cache: `build_disk_map` runs
// through nimbra-call as the window would call it. Prints one line per figure: name, ours,
// reference, ratio. Fails when the map's root size disagrees with du.
//
// The map counts a file once per name it is met under (as on_disk_size does); du counts
// an inode once. So the check is against `du -l` (every name counted), and the plain du
// total plus the blocks of the extra in-tree names must give the same figure. Hard links
// whose other name lies outside the tree count once in both.
//
//   diskmap_bench                 # the whole run
//   diskmap_bench --scan DIR      # one build_disk_map of DIR (HOME must hold DIR), JSON out
//   diskmap_bench --tree DIR OUT  # builds the tree; prints the extra in-tree link bytes
//
// Peak RSS comes from wait4, which also counts the parent's size at spawn time, so the
// tree is built in a child and the timing parent stays small.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/diskmap_jobs.h"
#include "engine/core/json.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTop = 50, kMid = 20, kLeaf = 50;  // 51,050 folders
constexpr int kFiles = 500'000;
constexpr int kInTreeLinks = 2'000, kOutsideLinks = 500, kSymlinks = 5'000;
constexpr std::uint32_t kDepth = 4;

struct Run {
  double seconds = 0;
  long max_rss_kb = 0;
  std::string out;
  int status = -1;
};

// Runs argv with HOME set, capturing standard output; peak RSS from wait4.
Run run(const std::vector<std::string>& argv, const std::string& home) {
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
  if (::pipe(fds) != 0) std::abort();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  Run r;
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) {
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
  struct rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.max_rss_kb = ru.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

void write_file(const std::string& path, std::uint64_t bytes, bool allocate) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  static const std::string chunk(4096, 'x');
  if (allocate) {
    if (::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) != 0) std::exit(2);
  } else if (bytes) {
    if (::write(fd, chunk.data(), std::min<std::uint64_t>(bytes, chunk.size())) < 0) std::exit(2);
  }
  ::close(fd);
}

std::uint64_t allocated(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

// The tree: tree/tNN/mNN/lNN folders, files spread over them, then links. Answers the
// allocated bytes that the extra in-tree hard-link names add for the map.
std::uint64_t build_tree(const std::string& tree, const std::string& outside) {
  fs::create_directories(outside);
  std::vector<std::string> folders;
  for (int t = 0; t < kTop; ++t)
    for (int m = 0; m < kMid; ++m)
      for (int l = 0; l < kLeaf; ++l)
        folders.push_back(tree + "/t" + std::to_string(t) + "/m" + std::to_string(m) + "/l" + std::to_string(l));
  for (const auto& f : folders) fs::create_directories(f);

  std::vector<std::string> files(kFiles);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&, w] {
      std::mt19937_64 rng(42 + w);
      for (int i; (i = next.fetch_add(1)) < kFiles;) {
        std::string dir = folders[static_cast<std::size_t>(i) % folders.size()];
        if (i % 7 == 0) dir = dir.substr(0, dir.rfind('/'));  // some files in the middle folders
        files[static_cast<std::size_t>(i)] = dir + "/f" + std::to_string(i) + ".dat";
        const std::uint64_t kind = rng() % 1000;
        if (kind < 300)
          write_file(files[static_cast<std::size_t>(i)], 0, false);
        else if (kind < 968)
          write_file(files[static_cast<std::size_t>(i)], 1 + rng() % 4096, false);
        else if (kind < 998)
          write_file(files[static_cast<std::size_t>(i)], 8192 + rng() % 57344, true);
        else
          write_file(files[static_cast<std::size_t>(i)], 262144 + rng() % (2u << 20), true);
      }
    });
  }
  for (auto& t : workers) t.join();

  std::uint64_t extra = 0;
  std::mt19937_64 rng(7);
  for (int i = 0; i < kInTreeLinks; ++i) {
    const std::string& target = files[rng() % files.size()];
    const std::string name = folders[rng() % folders.size()] + "/hl" + std::to_string(i);
    if (::link(target.c_str(), name.c_str()) == 0) extra += allocated(target);
  }
  for (int i = 0; i < kOutsideLinks; ++i) {
    const std::string out = outside + "/o" + std::to_string(i);
    write_file(out, 300'000, true);
    const std::string name = folders[rng() % folders.size()] + "/ol" + std::to_string(i);
    if (::link(out.c_str(), name.c_str()) != 0) std::exit(2);
  }
  for (int i = 0; i < kSymlinks; ++i) {
    const std::string name = folders[rng() % folders.size()] + "/sl" + std::to_string(i);
    const std::string target = i % 2 ? files[rng() % files.size()] : folders[rng() % folders.size()];
    if (::symlink(target.c_str(), name.c_str()) != 0) std::exit(2);
  }
  return extra;
}

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

// build_disk_map through the command runner when it is built, else the engine directly.
std::vector<std::string> ours_argv(const std::string& dir) {
  const fs::path runner = fs::path(self_path()).parent_path().parent_path() / "host" / "nimbra-call";
  if (fs::exists(runner)) {
    nimbra::Json args = nimbra::Json::object();
    args["root"] = dir;
    args["maxDepth"] = kDepth;
    args["wl"] = nimbra::Json::parse(R"({"excluded_target_ids":[],"excluded_rel_paths":[]})");
    args["force"] = true;
    return {runner.string(), "build_disk_map", nimbra::to_json_text(args)};
  }
  return {self_path(), "--scan", dir};
}

int scan_mode(const std::string& dir) {
  nimbra::DiskMapReporter reporter;
  reporter.emit = [](const std::string&, const nimbra::Json&) {};
  auto map = nimbra::build_disk_map_worker(dir, kDepth, {}, true, reporter);
  if (!map) {
    std::cerr << nimbra::fmt_core_error(map.error()) << "\n";
    return 1;
  }
  std::cout << nimbra::to_json_text(nimbra::serialize_disk_map_node(*map)) << "\n";
  return 0;
}

std::uint64_t du_bytes(const std::string& out) { return std::strtoull(out.c_str(), nullptr, 10) * 512; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void line(const char* name, double ours, double reference) {
  std::printf("%-32s %14.4f %14.4f %8.3f\n", name, ours, reference, reference != 0 ? ours / reference : 0.0);
}

// The JSON answer may come bare or wrapped by the runner; find the root record.
nimbra::Json root_record(const std::string& out) {
  auto doc = nimbra::parse_json(out);
  if (!doc) return nimbra::Json::object();
  nimbra::Json j = *doc;
  if (j.contains("ok") && j["ok"].is_object()) j = j["ok"];
  if (j.contains("result") && j["result"].is_object()) j = j["result"];
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--scan") return scan_mode(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--tree") {
    std::cout << build_tree(argv[2], argv[3]) << "\n";
    return 0;
  }

  const char* keep_env = std::getenv("NIMBRA_BENCH_DIR");
  const std::string base = keep_env ? keep_env : (fs::temp_directory_path() / "nimbra-diskmap-bench").string();
  const std::string home = base + "/home", tree = home + "/tree", empty = home + "/empty", outside = base + "/outside";
  const std::string stamp = base + "/extra-link-bytes";
  std::uint64_t extra = 0;
  if (keep_env && fs::exists(stamp)) {
    std::ifstream(stamp) >> extra;  // a tree kept from an earlier run
  } else {
    fs::remove_all(base);
    fs::create_directories(empty);
    const auto t0 = Clock::now();
    const Run built = run({self_path(), "--tree", tree, outside}, home);
    if (built.status != 0) return 1;
    extra = std::stoull(built.out);
    std::fprintf(stderr, "diskmap_bench: tree built in %.1f s\n",
                 std::chrono::duration<double>(Clock::now() - t0).count());
    std::ofstream(stamp) << extra << "\n";
  }

  const std::vector<std::string> gdu = {"/usr/bin/gdu", "-n", "-p", tree};
  const std::vector<std::string> du = {"/usr/bin/du", "-s", "-B512", tree};
  const std::vector<std::string> du_links = {"/usr/bin/du", "-s", "-l", "-B512", tree};

  // Warm the cache, then time the three tools interleaved; medians of five.
  Run ours = run(ours_argv(tree), home);
  run(gdu, home);
  const Run du_run = run(du, home), du_l_run = run(du_links, home);
  std::vector<double> t_ours, t_gdu, t_du;
  long rss = 0;
  for (int i = 0; i < 5; ++i) {
    ours = run(ours_argv(tree), home);
    t_ours.push_back(ours.seconds);
    rss = std::max(rss, ours.max_rss_kb);
    t_gdu.push_back(run(gdu, home).seconds);
    t_du.push_back(run(du, home).seconds);
  }
  const Run baseline = run(ours_argv(empty), home);

  const nimbra::Json map = root_record(ours.out);
  if (ours.status != 0 || !map.contains("size_bytes")) {
    std::cerr << "diskmap_bench: build_disk_map failed: " << ours.out.substr(0, 400) << "\n";
    return 1;
  }
  const std::uint64_t root_bytes = map["size_bytes"];
  const std::uint64_t entries = map.value("scanned", std::uint64_t{0});
  const double per_entry = entries ? (static_cast<double>(rss - baseline.max_rss_kb) * 1024.0) / entries : 0;

  line("diskmap_vs_gdu_seconds", median(t_ours), median(t_gdu));
  line("diskmap_vs_du_seconds", median(t_ours), median(t_du));
  line("diskmap_rss_bytes_per_entry", per_entry, 120);
  line("diskmap_root_bytes_vs_du_l", static_cast<double>(root_bytes), static_cast<double>(du_bytes(du_l_run.out)));
  line("diskmap_root_bytes_vs_du_links", static_cast<double>(root_bytes),
       static_cast<double>(du_bytes(du_run.out) + extra));
  std::fflush(stdout);
  std::printf("# %llu entries, peak RSS %ld KiB, baseline %ld KiB, %s\n", static_cast<unsigned long long>(entries),
              rss, baseline.max_rss_kb, ours_argv(tree)[0].c_str());

  if (!keep_env) fs::remove_all(base);
  const bool sizes_agree = root_bytes == du_bytes(du_l_run.out) && root_bytes == du_bytes(du_run.out) + extra;
  if (!sizes_agree) std::cerr << "diskmap_bench: the map's root size disagrees with du\n";
  return sizes_agree ? 0 : 1;
}
