// Runs find_similar_photos over generated 12-megapixel JPEGs (a temporary HOME) beside
// Debian's `findimagedupes` on the same files, then once more from the hash cache.
// Rows: the first search against findimagedupes, the cached search against the first.
// NIMBRA_PHOTO_BENCH_COUNT sets how many photos (default 2,000; each takes ~1 MB on disk).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_files.h"
#include "engine/analysis/photo_test_images.h"
#include "engine/analysis/similar_photos.h"

namespace {

using bench::Clock;
using bench::die;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const char* env = std::getenv("NIMBRA_PHOTO_BENCH_COUNT");
  int count = env ? std::atoi(env) : 2000;
  const std::string reference = "/usr/bin/findimagedupes";
  if (::access(reference.c_str(), X_OK) != 0) die(reference + " is missing (scripts/setup installs it)");

  char tmpl[] = "/tmp/nimbra-photo-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) die("mkdtemp");
  std::string home = tmpl, pictures = home + "/Pictures";
  std::filesystem::create_directories(pictures);
  ::setenv("HOME", home.c_str(), 1);

  // Twenty pictures, each saved count / 20 times at slightly different qualities: re-saved
  // copies that must group.
  for (int i = 0; i < count; ++i) {
    static nimbra::LoadedImage base;
    if (i % (count / 20 > 0 ? count / 20 : 1) == 0) base = nimbra::testing::wave_image(4000, 3000, i % 7, i % 13);
    nimbra::testing::save_bytes(pictures + "/IMG_" + std::to_string(i) + ".jpg",
                                nimbra::testing::jpeg_bytes(base, 70 + i % 25));
  }

  auto start = Clock::now();
  auto first = nimbra::find_similar_photos_core({"~/Pictures"}, std::nullopt);
  double ours = seconds_since(start);
  if (!first) die("find_similar_photos failed");
  start = Clock::now();
  auto again = nimbra::find_similar_photos_core({"~/Pictures"}, std::nullopt);
  double cached = seconds_since(start);
  if (!again || again->groups.size() != first->groups.size()) die("the cached search differs");

  start = Clock::now();
  std::string command = reference + " -q -R " + pictures + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) die("findimagedupes failed");
  double theirs = seconds_since(start);

  std::printf("similar_photos_%d_12mp %.3f %.3f %.4f\n", count, ours, theirs, ours / theirs);
  std::printf("similar_photos_cached_%d %.3f %.3f %.4f\n", count, cached, ours, cached / ours);
  std::filesystem::remove_all(home);
  return 0;
}
