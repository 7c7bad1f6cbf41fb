// Times system_status's engine call on this machine, 20 calls: the median must stay within
// the 200 ms usage window plus 20 ms. Prints the median against that budget.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/system/system_status.h"

int main() {
  using Clock = std::chrono::steady_clock;
  constexpr int kCalls = 20;
  const double budget = std::chrono::duration<double>(nimbra::kUsageWindow).count() + 0.020;
  std::vector<double> times;
  std::size_t disks = 0;
  for (int i = 0; i < kCalls; ++i) {
    auto t = Clock::now();
    nimbra::SystemStatus s = nimbra::collect_system_status();
    times.push_back(std::chrono::duration<double>(Clock::now() - t).count());
    disks = s.disks.size();
  }
  std::sort(times.begin(), times.end());
  const double median = (times[kCalls / 2 - 1] + times[kCalls / 2]) / 2;
  std::fprintf(stderr, "system_status_bench: %d calls, %zu disks, fastest %.4fs, slowest %.4fs\n", kCalls, disks,
               times.front(), times.back());
  std::printf("system_status_median %.4f %.4f %.3f\n", median, budget, median / budget);
  std::fflush(stdout);
  if (median > budget) {
    std::fprintf(stderr, "system_status_bench: median %.4fs is over the %.4fs budget\n", median, budget);
    return 1;
  }
  return 0;
}
