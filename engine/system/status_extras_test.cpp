#include "engine/system/status_extras.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

using testing::make_dirs;
using testing::write_file;

ProcessRow row(std::uint32_t pid, std::optional<float> cpu, std::uint64_t mem) {
  return ProcessRow{pid, "p" + std::to_string(pid), cpu, mem, 0, false};
}

std::vector<std::uint32_t> pids(const std::vector<ProcessRow>& rows) {
  std::vector<std::uint32_t> out;
  for (const auto& r : rows) out.push_back(r.pid);
  return out;
}

TEST(OrderProcessRows, BusiestFirstThenMemoryKeepingTies) {
  std::vector<ProcessRow> rows = {row(1, 1.0f, 10), row(2, 5.0f, 1), row(3, 1.0f, 30), row(4, 1.0f, 30),
                                  row(5, 0.0f, 99)};
  order_process_rows(rows);
  EXPECT_EQ(pids(rows), (std::vector<std::uint32_t>{2, 3, 4, 1, 5}));
}

TEST(OrderProcessRows, MissingFigureTiesWithEveryRow) {
  // The row without a figure is placed by memory against each neighbour; whatever order
  // comes out, every row is still there exactly once.
  std::vector<ProcessRow> rows = {row(1, 5.0f, 1), row(2, std::nullopt, 2), row(3, 3.0f, 3), row(4, std::nullopt, 0)};
  order_process_rows(rows);
  auto got = pids(rows);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // Two rows without figures order by memory.
  std::vector<ProcessRow> two = {row(1, std::nullopt, 1), row(2, std::nullopt, 2)};
  order_process_rows(two);
  EXPECT_EQ(pids(two), (std::vector<std::uint32_t>{2, 1}));
}

TEST(OrderProcessRows, CutToEightyBusiest) {
  for (std::size_t n : {std::size_t{79}, std::size_t{80}, std::size_t{81}, std::size_t{300}}) {
    std::vector<ProcessRow> rows;
    for (std::uint32_t i = 0; i < n; ++i) rows.push_back(row(i, static_cast<float>(i), 0));
    order_process_rows(rows);
    ASSERT_EQ(rows.size(), std::min<std::size_t>(n, kMaxProcessRows));
    EXPECT_EQ(rows.front().pid, n - 1);
    EXPECT_EQ(rows.back().pid, n - rows.size());
  }
}

TEST(CountsAsNetwork, LoopbackLeftOut) {
  const std::pair<std::string, bool> cases[] = {
      {"lo", false}, {"lo0", false}, {"loopback", false}, {"l", true}, {"", true}, {"en0", true}, {"eth0", true}, {"wlo1", true}};
  for (const auto& [name, counts] : cases) EXPECT_EQ(counts_as_network(name), counts) << name;
}

// A process's share is told over the window between two samples; a process met in only
// one of them gets no figure, and no figure goes above what every processor can give.
TEST(WindowCpuPercent, Table) {
  const auto sample = [](std::optional<std::uint64_t> cpu_us) {
    platform::ProcessSample p;
    p.pid = 7;
    p.cpu_time_us = cpu_us;
    return p;
  };
  const platform::ProcessSample at_1s = sample(1'000'000), at_1_1s = sample(1'100'000), at_3s = sample(3'000'000),
                                unknown = sample(std::nullopt);
  struct Case {
    const char* name;
    const platform::ProcessSample* before;
    const platform::ProcessSample* after;
    std::optional<float> tool;
    double window;
    std::uint64_t processors;
    std::optional<float> want;
  };
  const Case cases[] = {
      {"0.1 s used in 0.2 s", &at_1s, &at_1_1s, 150.0f, 0.2, 8, 50.0f},
      {"idle in both samples, whatever the tool said", &at_1s, &at_1s, 200.0f, 0.2, 8, 0.0f},
      {"started inside the window", nullptr, &at_1_1s, 150.0f, 0.2, 8, std::nullopt},
      {"ended inside the window", &at_1s, nullptr, 150.0f, 0.2, 8, std::nullopt},
      {"more than the processors can give", &at_1s, &at_3s, std::nullopt, 0.2, 4, 400.0f},
      {"a reused pid used less than before", &at_1_1s, &at_1s, std::nullopt, 0.2, 8, std::nullopt},
      {"no used time in a sample", &unknown, &at_1s, 3.0f, 0.2, 8, std::nullopt},
      {"no window", &at_1s, &at_1_1s, std::nullopt, 0.0, 8, std::nullopt},
      {"unknown to the table: the tool's figure", nullptr, nullptr, 12.5f, 0.2, 8, 12.5f},
      {"unknown to the table: the tool's figure capped", nullptr, nullptr, 950.0f, 0.2, 8, 800.0f},
      {"processor count unknown counts one", nullptr, nullptr, 150.0f, 0.2, 0, 100.0f},
      {"unknown to the table and to the tool", nullptr, nullptr, std::nullopt, 0.2, 8, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = window_cpu_percent(c.before, c.after, c.tool, c.window, c.processors);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) { EXPECT_NEAR(*got, *c.want, 0.01) << c.name; }
  }
}

TEST(StatusExtrasJson, FieldOrderAndNulls) {
  StatusExtras x;
  x.net_rx_total = 5;
  x.load_avg = {1.5, std::numeric_limits<double>::quiet_NaN(), 0.25};
  x.gpu_percent = 12.5f;
  x.processes = {ProcessRow{7, "a", std::nullopt, 1024, 3, true}};
  x.unread = {"power", "thermal"};
  EXPECT_EQ(to_json_text(to_json(x)),
            R"({"net_rx_total":5,"net_tx_total":0,"disk_read_bytes":0,"disk_written_bytes":0,)"
            R"("load_avg":[1.5,null,0.25],"battery_percent":null,"on_battery":false,"thermal":null,)"
            R"("gpu_percent":12.5,"processes":[{"pid":7,"name":"a","cpu_percent":null,"mem_bytes":1024,)"
            R"("disk_bytes":3,"mine":true}],"unread":["power","thermal"]})");
}

// The macOS tools at their system paths answer every figure they cover.
TEST(CollectStatusExtras, FromTheMacTools) {
  testing::StandInTools tools;
  const std::string own = std::to_string(::getpid());
  tools.add_script(tools::ps,
                   "if [ \"$1\" = -o ]; then echo \"$4 501 0.0 100 nimbra-pro\"; exit 0; fi\n"
                   "echo '  10 501  2,5  2048 /Applications/Some App.app/Contents/MacOS/Some App'\n"
                   "echo '  11   0 12.0  4096 /usr/libexec/logd'\n"
                   "echo 'garbage line'\n"
                   "echo '  12 501  2.5  8192 /usr/bin/top'\n");
  tools.add_script(tools::pmset,
                   "if [ \"$2\" = batt ]; then printf \"Now drawing from 'Battery Power'\\n -InternalBattery-0 (id=1)\\t"
                   "42%%; discharging; 3:10 remaining present: true\\n\"; else printf '\\tCPU_Speed_Limit \\t= 70\\n'; fi\n");
  tools.add(tools::ioreg, R"("PerformanceStatistics" = {"Device Utilization %"=12,"Renderer Utilization %"=40})"
                          "\n" R"("PerformanceStatistics" = {"Device Utilization %"=37})" "\n");
  write_file(tools.root() + "/proc/net/dev",
             "Inter-|   Receive\n face |bytes packets errs drop fifo frame compressed multicast|bytes\n"
             "    lo: 1000 1 0 0 0 0 0 0 1000 1 0 0 0 0 0 0\n"
             "  eth0: 200 2 0 0 0 0 0 0 300 3 0 0 0 0 0 0\n"
             "     x: 5 0 0 0 0 0 0 0 7 0 0 0 0 0 0 0\n");
  write_file(tools.root() + "/proc/loadavg", "0.50 1.25 2.00 1/100 42\n");

  StatusExtras x = collect_status_extras();
  EXPECT_EQ(x.net_rx_total, 205u);
  EXPECT_EQ(x.net_tx_total, 307u);
  EXPECT_EQ(x.load_avg, (std::array<double, 3>{0.5, 1.25, 2.0}));
  EXPECT_TRUE(x.on_battery);
  EXPECT_EQ(x.battery_percent, 42);
  EXPECT_EQ(x.thermal, "throttled");
  EXPECT_EQ(x.gpu_percent, 37.0f);
  ASSERT_EQ(x.processes.size(), 3u);
  EXPECT_EQ(x.processes[0], (ProcessRow{11, "logd", 12.0f, 4096u * 1024, 0, false}));
  EXPECT_EQ(x.processes[1], (ProcessRow{12, "top", 2.5f, 8192u * 1024, 0, true}));  // more memory at equal %CPU
  EXPECT_EQ(x.processes[2], (ProcessRow{10, "Some App", 2.5f, 2048u * 1024, 0, true}));
  EXPECT_EQ(tools.calls(tools::ps).size(), 2u);
  EXPECT_EQ(x.unread, std::vector<std::string>{"diskIo"});  // the fixture's /proc lists no process
}

// Failing tools leave the neutral values; nothing fails.
TEST(CollectStatusExtras, FailingToolsLeaveNeutralValues) {
  testing::StandInTools tools;
  tools.add_script(tools::ps, "if [ \"$1\" = -o ]; then exit 1; fi\necho '  10 501 1.0 1 a'\n");
  tools.add(tools::pmset, "Now drawing from 'Battery Power'\n 50%;", 1);
  tools.add(tools::ioreg, "\"Device Utilization %\"=50", 2);
  StatusExtras x = collect_status_extras();
  EXPECT_FALSE(x.on_battery);
  EXPECT_EQ(x.battery_percent, std::nullopt);
  EXPECT_EQ(x.thermal, std::nullopt);
  EXPECT_EQ(x.gpu_percent, std::nullopt);
  EXPECT_EQ(x.load_avg, (std::array<double, 3>{0, 0, 0}));
  ASSERT_EQ(x.processes.size(), 1u);
  EXPECT_FALSE(x.processes[0].mine);  // own id unknown
  // Each neutral value is named as a reading not made (no /proc tree for the platform's).
  EXPECT_EQ(x.unread, (std::vector<std::string>{"network", "diskIo", "load", "power", "thermal", "gpu"}));
}

void write_process(const std::string& proc, int pid, const std::string& name, int uid, int rss_kib,
                   std::optional<std::pair<int, int>> io) {
  const std::string dir = proc + "/" + std::to_string(pid);
  make_dirs(dir);
  write_file(dir + "/status", "Name:\t" + name + "\nUid:\t" + std::to_string(uid) + "\t" + std::to_string(uid) +
                                  "\t0\t0\nVmRSS:\t  " + std::to_string(rss_kib) + " kB\n");
  // 100 ticks of processor time, started 100 ticks after boot.
  write_file(dir + "/stat", std::to_string(pid) + " (" + name + ") S 1 1 1 0 -1 0 0 0 0 0 60 40 0 0 20 0 1 0 100 0 0\n");
  if (io)
    write_file(dir + "/io", "rchar: 1\nwchar: 2\nread_bytes: " + std::to_string(io->first) +
                                "\nwrite_bytes: " + std::to_string(io->second) + "\ncancelled_write_bytes: 0\n");
}

// The platform's own table under a fixture root: two processes, network, power, speed, graphics.
void write_platform_table(const testing::StandInTools& tools) {
  const std::string proc = tools.root() + "/proc";
  write_process(proc, 300, "worker", static_cast<int>(::geteuid()), 2048, std::pair{4096, 512});
  write_process(proc, 301, "other", static_cast<int>(::geteuid()) + 1, 100, std::nullopt);
  write_file(proc + "/uptime", "11.00 0.00\n");
  write_file(proc + "/net/dev", "  eth0: 10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n");
  make_dirs(tools.root() + "/sys/class/power_supply/AC");
  write_file(tools.root() + "/sys/class/power_supply/AC/type", "Mains\n");
  write_file(tools.root() + "/sys/class/power_supply/AC/online", "0\n");
  make_dirs(tools.root() + "/sys/class/power_supply/BAT0");
  write_file(tools.root() + "/sys/class/power_supply/BAT0/type", "Battery\n");
  write_file(tools.root() + "/sys/class/power_supply/BAT0/capacity", "64\n");
  make_dirs(tools.root() + "/sys/devices/system/cpu/cpu0/cpufreq");
  write_file(tools.root() + "/sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq", "1800000\n");
  write_file(tools.root() + "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
  make_dirs(tools.root() + "/sys/class/drm/card0/device");
  write_file(tools.root() + "/sys/class/drm/card0/device/gpu_busy_percent", "23\n");
}

// Without the macOS tools the platform's own table answers.
TEST(CollectStatusExtras, FromThePlatformTable) {
  testing::StandInTools tools;  // no tools at all under this root
  write_platform_table(tools);

  StatusExtras x = collect_status_extras();
  EXPECT_EQ(x.disk_read_bytes, 4096u);
  EXPECT_EQ(x.disk_written_bytes, 512u);
  EXPECT_EQ(x.net_rx_total, 10u);
  EXPECT_TRUE(x.on_battery);
  EXPECT_EQ(x.battery_percent, 64);
  EXPECT_EQ(x.thermal, "throttled");
  EXPECT_EQ(x.gpu_percent, 23.0f);
  ASSERT_EQ(x.processes.size(), 2u);
  // Both ran one second of processor time since they started, none of it inside the
  // window: the share shown is the window's, 0 %, not the lifetime's 10 %.
  ASSERT_TRUE(x.processes[0].cpu_percent);
  EXPECT_FLOAT_EQ(*x.processes[0].cpu_percent, 0.0f);
  EXPECT_EQ(x.processes[0].name, "worker");  // more memory at equal %CPU
  EXPECT_EQ(x.processes[0].mem_bytes, 2048u * 1024);
  EXPECT_EQ(x.processes[0].disk_bytes, 0u);  // the counters did not move inside the window
  EXPECT_TRUE(x.processes[0].mine);
  EXPECT_FALSE(x.processes[1].mine);
  EXPECT_EQ(x.unread, std::vector<std::string>{"load"});  // no /proc/loadavg in the fixture
}

// A macOS tool that is there but cannot run (no execute permission, a damaged program) is a
// reading not made, never a cue to read the platform's table instead.
TEST(CollectStatusExtras, MacToolsThereButNotRunnableAreUnreadNotReplaced) {
  for (const char* how : {"mode 644", "damaged"}) {
    SCOPED_TRACE(how);
    testing::StandInTools tools;
    write_platform_table(tools);
    for (std::string_view tool : {tools::ps, tools::pmset, tools::ioreg}) {
      const std::string path = system_path(tool);
      if (std::string_view(how) == "mode 644") {
        tools.add(tool, "", 0);
        ::chmod(path.c_str(), 0644);
      } else {
        write_file(path, std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0", 20));
        ::chmod(path.c_str(), 0755);
      }
    }
    StatusExtras x = collect_status_extras();
    EXPECT_TRUE(x.processes.empty());
    EXPECT_EQ(x.battery_percent, std::nullopt);
    EXPECT_EQ(x.thermal, std::nullopt);
    EXPECT_EQ(x.gpu_percent, std::nullopt);
    EXPECT_EQ(x.unread, (std::vector<std::string>{"load", "power", "thermal", "gpu", "processes"}));
  }
}

// The counters the status screen turns into rates, and the load, come from the platform
// alone: their answer never starts a tool, so one that hangs never holds them back. They
// read as the extras read them and name the same readings not made.
TEST(CollectStatusCounters, FromThePlatformWithoutStartingAnyTool) {
  testing::StandInTools tools;
  for (std::string_view tool : {tools::ps, tools::pmset, tools::ioreg, tools::sysctl}) tools.add_hanging(tool);
  StatusCounters none = collect_status_counters();  // no /proc tree under this root
  EXPECT_EQ(to_json_text(to_json(none)),
            R"({"net_rx_total":0,"net_tx_total":0,"disk_read_bytes":0,"disk_written_bytes":0,"load_avg":[0.0,0.0,0.0],)"
            R"("unread":["network","diskIo","load"]})");

  const std::string proc = tools.root() + "/proc";
  write_process(proc, 300, "worker", static_cast<int>(::geteuid()), 2048, std::pair{4096, 512});
  write_process(proc, 301, "other", 0, 100, std::nullopt);
  write_file(proc + "/net/dev", "    lo: 1000 1 0 0 0 0 0 0 1000 1 0 0 0 0 0 0\n  eth0: 10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n");
  write_file(proc + "/loadavg", "0.50 1.25 2.00 1/100 42\n");
  StatusCounters c = collect_status_counters();
  EXPECT_EQ(to_json_text(to_json(c)),
            R"({"net_rx_total":10,"net_tx_total":20,"disk_read_bytes":4096,"disk_written_bytes":512,)"
            R"("load_avg":[0.5,1.25,2.0],"unread":[]})");
  for (std::string_view tool : {tools::ps, tools::pmset, tools::ioreg, tools::sysctl})
    EXPECT_EQ(tools.calls(tool), std::vector<std::string>{}) << tool;
}

// The real machine: figures that exist here, and two readings 200 ms apart.
TEST(CollectStatusExtras, ThisMachine) {
  const auto start = std::chrono::steady_clock::now();
  StatusExtras x = collect_status_extras();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(x.processes.empty());
  EXPECT_LE(x.processes.size(), kMaxProcessRows);
  EXPECT_EQ(current_uid(), static_cast<std::uint32_t>(::geteuid()));
  const float ceiling = 100.0f * static_cast<float>(std::max<std::uint64_t>(platform::processors()->count, 1));
  for (const auto& p : x.processes)
    if (p.cpu_percent) { EXPECT_LE(*p.cpu_percent, ceiling) << p.name; }
}

}  // namespace
}  // namespace nimbra
