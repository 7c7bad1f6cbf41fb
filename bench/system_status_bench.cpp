// Times system_status's engine call, 20 calls each way:
//  - on this machine: the median must stay within the 200 ms usage window plus 20 ms;
//  - with stand-ins for the macOS tools (sysctl asked one name at a time, vm_stat), which
//    puts the program runner's own cost on top of the window: the median against the
//    figure of the runner that checked its children every 25 ms, measured on the build
//    machine before it changed.
//  - with a sysctl that never answers, its limit cut to one second: one call against the
//    two limits it cost when the type query and the pressure query each waited one out.
// Prints "name ours reference ratio" for each.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/system_roots.h"
#include "engine/core/runner.h"
#include "engine/system/system_status.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 20;
// The stand-in median of the runner that checked its children every 25 ms, on the build
// machine (Release, 8 cores, shared: load average 30 to 45 while measured).
constexpr double kPollingRunnerStandInMedian = 0.655;

double median_of_calls(std::size_t& disks) {
  std::vector<double> times;
  for (int i = 0; i < kCalls; ++i) {
    auto t = Clock::now();
    nimbra::SystemStatus s = nimbra::collect_system_status();
    times.push_back(std::chrono::duration<double>(Clock::now() - t).count());
    disks = s.disks.size();
  }
  std::sort(times.begin(), times.end());
  return (times[kCalls / 2 - 1] + times[kCalls / 2]) / 2;
}

void write_tool(const std::string& path, const std::string& body) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0755);
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// A macOS sysctl answering from a dump ("sysctl NAME", "sysctl -n NAME") and a vm_stat.
std::string stand_in_tools() {
  char root_template[] = "/tmp/nimbra-status-bench-XXXXXX";
  std::string root = ::mkdtemp(root_template);
  const std::string dump = root + "/sysctl-dump.txt";
  std::ofstream(dump) << "kern.ostype: Darwin\nkern.osproductversion: 15.1\nkern.hostname: studio.local\n"
                         "kern.boottime: { sec = 1658702523, usec = 170494 } Sun Jul 24 22:42:03 2022\n"
                         "hw.logicalcpu: 16\nhw.memsize: 68719476736\n"
                         "machdep.cpu.brand_string: Apple M4 Max\n"
                         "vm.swapusage: total = 2048.00M  used = 1024.50M  free = 1023.50M  (encrypted)\n"
                         "kern.memorystatus_vm_pressure_level: 1\n";
  write_tool(root + std::string(nimbra::tools::sysctl),
             "bare=; [ \"$1\" = -n ] && { bare=1; shift; }\n"
             "while IFS= read -r line; do\n"
             "  case \"$line\" in \"$1: \"*) if [ -n \"$bare\" ]; then echo \"${line#*: }\"; else echo \"$line\"; fi; exit 0;; esac\n"
             "done < '" + dump + "'\n"
             "echo \"sysctl: unknown oid '$1'\" >&2; exit 1\n");
  write_tool(root + std::string(nimbra::tools::vm_stat),
             "cat <<'END'\nMach Virtual Memory Statistics: (page size of 16384 bytes)\nPages free: 100000.\n"
             "Anonymous pages: 900000.\nPages purgeable: 20000.\nFile-backed pages: 300000.\n"
             "Pages wired down: 200000.\nPages occupied by compressor: 50000.\nEND\n");
  return root;
}

// One call's time with a sysctl that never answers, its limit cut to `limit`.
double hung_sysctl_call(const std::string& root, std::chrono::milliseconds limit) {
  const std::string sysctl = root + std::string(nimbra::tools::sysctl);
  write_tool(sysctl, "exec sleep 600\n");
  nimbra::ScopedSystemRoot scope(root);
  nimbra::cap_time_limit_for_tests(sysctl, limit);
  auto t = Clock::now();
  (void)nimbra::collect_system_status();
  const double took = std::chrono::duration<double>(Clock::now() - t).count();
  nimbra::cap_time_limit_for_tests(sysctl, std::nullopt);
  return took;
}

}  // namespace

int main() {
  const double budget = std::chrono::duration<double>(nimbra::kUsageWindow).count() + 0.020;
  std::size_t disks = 0;
  const double median = median_of_calls(disks);
  std::fprintf(stderr, "system_status_bench: %d calls, %zu disks\n", kCalls, disks);
  std::printf("system_status_median %.4f %.4f %.3f\n", median, budget, median / budget);

  const std::string root = stand_in_tools();
  double stand_in = 0;
  {
    nimbra::ScopedSystemRoot scope(root);
    stand_in = median_of_calls(disks);
  }
  std::printf("system_status_stand_in_tools_median %.4f %.4f %.3f\n", stand_in, kPollingRunnerStandInMedian,
              stand_in / kPollingRunnerStandInMedian);
  const auto limit = std::chrono::seconds(1);
  const double hung = hung_sysctl_call(root, limit);
  const double two_limits = 2 * std::chrono::duration<double>(limit).count();
  std::printf("system_status_hung_sysctl %.4f %.4f %.3f\n", hung, two_limits, hung / two_limits);
  std::fflush(stdout);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (median > budget) {
    std::fprintf(stderr, "system_status_bench: median %.4fs is over the %.4fs budget\n", median, budget);
    return 1;
  }
  return 0;
}
