// Measures moving many items to the Trash as one recorded action, at the sizes a real
// clean reaches: `trash_files` of 10,000 small files and a clean of a cache folder of
// 20,000 entries, each journaled and recorded as one session. Compared with renaming the
// same files into a folder with nothing checked or recorded (the floor any move stands on).
// NIMBRA_BENCH_REPS sets the repetitions (median taken; 5 by default).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "engine/clean/clean_run.h"
#include "engine/core/paths.h"
#include "engine/trash/trash_files.h"

namespace {

using bench::Clock;
using bench::die;
using bench::report;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die(path);
}

std::vector<std::string> make_files(const std::string& folder, int count) {
  make_folder(folder);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (int i = 0; i < count; ++i) {
    paths.push_back(folder + "/item-" + std::to_string(i) + ".txt");
    bench::write_file(paths.back(), 16);
  }
  return paths;
}

void remove_tree(const std::string& path) {
  std::system(("/bin/rm -rf '" + path + "'").c_str());
}

// The floor: each file renamed into another folder of the same volume.
double plain_renames(const std::string& home, int count) {
  auto paths = make_files(home + "/plain", count);
  make_folder(home + "/plain-dest");
  auto start = Clock::now();
  for (const auto& path : paths)
    if (::rename(path.c_str(), (home + "/plain-dest/" + std::string(nimbra::file_name(path))).c_str()) != 0)
      die(path);
  double took = seconds_since(start);
  remove_tree(home + "/plain");
  remove_tree(home + "/plain-dest");
  return took;
}

// The Trash and the history emptied between runs, so each run starts alike.
void reset_home(const std::string& home) {
  remove_tree(home + "/.Trash");
  remove_tree(home + "/Library");
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/nimbra-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  const std::string home = tmpl;
  ::setenv("HOME", home.c_str(), 1);
  int reps = 5;
  if (const char* r = std::getenv("NIMBRA_BENCH_REPS"); r && std::atoi(r) > 0) reps = std::atoi(r);

  constexpr int kFiles = 10000;
  constexpr int kCacheEntries = 20000;
  std::vector<double> files_ours, files_floor, clean_ours, clean_floor;
  for (int rep = 0; rep < reps; ++rep) {
    reset_home(home);
    auto paths = make_files(home + "/Picked", kFiles);
    ::sync();
    auto start = Clock::now();
    auto moved = nimbra::trash_files_worker(paths, false);
    files_ours.push_back(seconds_since(start));
    if (!moved || moved->trashed.size() != paths.size()) die("trash_files_worker");
    files_floor.push_back(plain_renames(home, kFiles));

    reset_home(home);
    make_folder(home + "/.npm");
    make_files(home + "/.npm/_cacache", kCacheEntries);
    ::sync();
    start = Clock::now();
    auto cleaned = nimbra::clean_selected_worker({"npm_cache"}, false, nimbra::Whitelist{});
    clean_ours.push_back(seconds_since(start));
    if (!cleaned || cleaned->items.empty() || cleaned->items[0].entries_removed != kCacheEntries)
      die("clean_selected_worker");
    clean_floor.push_back(plain_renames(home, kCacheEntries));
    remove_tree(home + "/.npm");
  }
  report("trash_files_10000_vs_plain_renames", median(files_ours), median(files_floor));
  report("clean_20000_cache_entries_vs_plain_renames", median(clean_ours), median(clean_floor));
  remove_tree(home);
  return 0;
}
