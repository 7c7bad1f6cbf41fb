// The decisions that rest on which applications run, on a machine with many of both: a
// system root whose process table holds 2,000 processes (most of them another user's, whose
// executable is not shown: started by a full path, by a relative path, or daemons) and whose
// Applications hold 1,000 applications inside 250 suite folders, each with a cache folder of
// its own under a temporary HOME. Times, in processor seconds (every thread), the cache scan,
// the dry run of a clean of 10 cache groups and the dry run of one uninstall, each beside
// the plain reads any such decision makes at least: the process table's executable links and
// names, and every application's Info.plist read whole.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/system_roots.h"
#include "bench/bench_files.h"
#include "engine/apps/uninstall.h"
#include "engine/clean/cache_scan.h"
#include "engine/clean/clean_run.h"
#include "engine/core/removal.h"

namespace {

using bench::die;
using bench::mkdir_p;

constexpr int kSuites = 250;
constexpr int kAppsPerSuite = 4;
constexpr int kProcesses = 2000;
constexpr int kShown = 196;  // processes of this user: the executable is shown

void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) die(path);
  std::fclose(f);
}

std::string app_name(int i) { return "Bench App " + std::to_string(i); }
std::string app_id(int i) { return "com.bench.app" + std::to_string(i); }

struct Fixture {
  std::string root, home;
  std::vector<std::string> programs;  // each application's program
  std::vector<std::string> bundles;
  std::string target;  // the application uninstalled
};

Fixture build(const std::string& top) {
  Fixture f{top + "/sys", top + "/home", {}, {}, {}};
  for (int i = 0; i < kSuites * kAppsPerSuite; ++i) {
    const std::string bundle = f.root + "/Applications/Suite " + std::to_string(i / kAppsPerSuite) + "/" +
                               app_name(i) + ".app";
    mkdir_p(bundle + "/Contents/MacOS");
    write_text(bundle + "/Contents/Info.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>" + app_id(i) + "</string>"
               "<key>CFBundleExecutable</key><string>" + app_name(i) + "</string>"
               "<key>CFBundleName</key><string>" + app_name(i) + "</string>"
               "<key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>");
    const std::string program = bundle + "/Contents/MacOS/" + app_name(i);
    bench::write_file(program, 64);
    f.programs.push_back(program);
    f.bundles.push_back(bundle);
    const std::string cache = f.home + "/Library/Caches/" + app_id(i);
    mkdir_p(cache);
    // Every hundredth one is a group of its own (above 5 MB); the others go to the small ones.
    bench::write_file(cache + "/data", i % 100 == 0 ? 6'000'000 : 4096);
  }
  // The application uninstalled lies in Applications itself, as uninstalling asks.
  f.target = f.root + "/Applications/Bench Target.app";
  mkdir_p(f.target + "/Contents/MacOS");
  write_text(f.target + "/Contents/Info.plist",
             "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bench.target</string></dict></plist>");
  bench::write_file(f.target + "/Contents/MacOS/Bench Target", 64);
  for (int pid = 1000; pid < 1000 + kProcesses; ++pid) {
    const std::string proc = f.root + "/proc/" + std::to_string(pid);
    mkdir_p(proc);
    const int n = pid - 1000;
    // Programs of the applications from the second half, so that the one uninstalled runs not.
    const std::string& program = f.programs[f.programs.size() / 2 + n % (f.programs.size() / 2)];
    const std::string file = program.substr(program.rfind('/') + 1);
    if (n < kShown) {
      write_text(proc + "/comm", file.substr(0, 15) + "\n");
      if (::symlink(program.c_str(), (proc + "/exe").c_str()) != 0) die(proc);
      write_text(proc + "/cmdline", program + '\0');
    } else if (n % 3 == 0) {  // another user's, started by its full path
      write_text(proc + "/comm", file.substr(0, 15) + "\n");
      write_text(proc + "/cmdline", program + '\0' + "--background" + '\0');
    } else if (n % 3 == 1) {  // another user's, started by a relative path
      write_text(proc + "/comm", file.substr(0, 15) + "\n");
      write_text(proc + "/cmdline", "./" + file + '\0');
    } else {  // a daemon
      write_text(proc + "/comm", "benchd" + std::to_string(n) + "\n");
      write_text(proc + "/cmdline", "benchd" + std::to_string(n) + '\0' + "-l" + '\0');
    }
  }
  return f;
}

double cpu_seconds() {
  struct rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The least processor time of five runs.
double best_of(const std::function<void()>& fn) {
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const double t = cpu_seconds();
    fn();
    best = std::min(best, cpu_seconds() - t);
  }
  return best;
}

std::string whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reads no such decision goes without, done plainly.
void plain_reads(const Fixture& f) {
  std::size_t bytes = 0;
  const std::string proc = f.root + "/proc";
  DIR* dir = ::opendir(proc.c_str());
  if (!dir) die(proc);
  while (struct dirent* e = ::readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string base = proc + "/" + e->d_name;
    char link[4096];
    if (::readlink((base + "/exe").c_str(), link, sizeof link) < 0) bytes += whole(base + "/cmdline").size();
    bytes += whole(base + "/comm").size();
  }
  ::closedir(dir);
  for (const auto& bundle : f.bundles) bytes += whole(bundle + "/Contents/Info.plist").size();
  if (bytes == 0) die("plain reads");
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-running-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const Fixture f = build(tmpl);
  ::setenv("HOME", f.home.c_str(), 1);
  nimbra::set_system_root(f.root);

  const double floor = best_of([&] { plain_reads(f); });
  std::vector<std::string> groups;
  for (int i = 0; i < kSuites * kAppsPerSuite; i += 100) groups.push_back("user_caches/" + app_id(i));

  const double scan = best_of([] {
    if (!nimbra::scan_caches()) die("scan_caches");
  });
  bench::report("running_apps_cache_scan_vs_plain_reads", scan, floor);
  const double clean = best_of([&] {
    if (!nimbra::clean_targets(f.home, groups, true, {})) die("clean dry run");
  });
  bench::report("running_apps_clean_dry_run_vs_plain_reads", clean, floor);
  nimbra::UninstallOptions options;
  options.dry_run = true;
  const double uninstall = best_of([&] {
    auto report = nimbra::uninstall_with_options(f.target, options);
    if (!report || report->plan.app_running) die("uninstall dry run");
  });
  bench::report("running_apps_uninstall_dry_run_vs_plain_reads", uninstall, floor);

  if (auto r = nimbra::remove_path_permanently(tmpl); !r) std::fprintf(stderr, "running_apps_bench: cleanup failed\n");
  return 0;
}
