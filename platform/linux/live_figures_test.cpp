// The /proc and /sys readers behind the live figures, on recorded samples of this machine
// and on tables of the forms the kernel prints.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing/fixture.h"
#include "platform/linux/procfs.h"

namespace nimbra::platform {
namespace {

std::string testdata(const std::string& name) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/platform/linux/testdata/" + name);
}

TEST(NetDev, RecordedAndVariants) {
  auto recorded = procfs::parse_net_dev(testdata("net-dev.txt"));
  ASSERT_EQ(recorded.size(), 3u);  // the two header lines are skipped
  EXPECT_EQ(recorded[0], (InterfaceCounters{"lo", 199016239, 199016239}));
  EXPECT_EQ(recorded[1].name, "ifb0");

  const std::string text =
      "eth0:1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"   // old kernels: no blank after the colon
      "  wlan0: 18446744073709551615 0 0 0 0 0 0 0 7 0\n"
      "  bad: 1 2 3\n"
      "  neg: -1 0 0 0 0 0 0 0 1 0\n"
      "  : 1 2 3 4 5 6 7 8 9\n";
  EXPECT_EQ(procfs::parse_net_dev(text), (std::vector<InterfaceCounters>{{"eth0", 1, 9}, {"wlan0", UINT64_MAX, 7}}));
}

TEST(ProcessFiles, RecordedSamples) {
  auto io = procfs::parse_process_io(testdata("pid-io.txt"));
  ASSERT_TRUE(io);
  EXPECT_EQ(io->read_bytes, 0u);
  auto status = procfs::parse_process_status(testdata("pid-status.txt"));
  EXPECT_EQ(status.name, "cat");
  EXPECT_EQ(status.uid, 0u);
  EXPECT_EQ(status.rss_kib, 1756u);
  auto times = procfs::parse_process_stat(testdata("pid-stat.txt"));
  ASSERT_TRUE(times);
  EXPECT_EQ(times->cpu_ticks, 1u);  // utime 0 + stime 1
  EXPECT_EQ(times->start_ticks, 1121632u);
  EXPECT_EQ(procfs::parse_loadavg(testdata("loadavg.txt")).has_value(), true);
}

TEST(ProcessFiles, Variants) {
  EXPECT_FALSE(procfs::parse_process_io("read_bytes: 5\n"));  // no write_bytes
  EXPECT_FALSE(procfs::parse_process_io("read_bytes: x\nwrite_bytes: 1\n"));
  // A name with blanks and parentheses: the fields follow the last ")".
  auto t = procfs::parse_process_stat("7 (a) b (c)) S 1 1 1 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 77 0");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->cpu_ticks, 11u);
  EXPECT_EQ(t->start_ticks, 77u);
  EXPECT_FALSE(procfs::parse_process_stat("7 (a) S 1 1"));
  EXPECT_FALSE(procfs::parse_process_stat("no parenthesis"));
  auto kernel_thread = procfs::parse_process_status("Name:\tkthreadd\nUid:\t0\t0\t0\t0\n");
  EXPECT_EQ(kernel_thread.rss_kib, 0u);
  EXPECT_EQ(procfs::parse_process_status("Uid:\t4294967296\n").uid, std::nullopt);
}

TEST(LifetimeCpuPercent, Table) {
  struct Case {
    std::uint64_t cpu, start;
    double uptime;
    std::uint64_t hz;
    std::optional<float> want;
  };
  const Case cases[] = {
      {100, 100, 11.0, 100, 10.0f},  // 1 s of processor over 10 s
      {800, 0, 2.0, 100, 400.0f},    // several processors
      {5, 1000, 10.0, 100, std::nullopt},  // started "now"
      {5, 0, 10.0, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(procfs::lifetime_cpu_percent({c.cpu, c.start}, c.uptime, c.hz), c.want);
}

TEST(Loadavg, Table) {
  EXPECT_EQ(procfs::parse_loadavg("6.05 4.82 12.47 3/283 1569\n"), (std::array<double, 3>{6.05, 4.82, 12.47}));
  EXPECT_FALSE(procfs::parse_loadavg("1.0 2.0"));
  EXPECT_FALSE(procfs::parse_loadavg("1.0 nan 2.0"));
  EXPECT_FALSE(procfs::parse_loadavg("-1 0 0"));
  EXPECT_FALSE(procfs::parse_loadavg(""));
}

TEST(PowerSupplies, Table) {
  using F = procfs::SupplyFiles;
  struct Case {
    std::vector<F> supplies;
    std::optional<PowerSupply> want;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"Mains", "1", "", ""}}, PowerSupply{false, std::nullopt}},            // a desktop
      {{{"Mains", "0", "", ""}, {"Battery", "", "64", "Discharging"}}, PowerSupply{true, 64}},
      {{{"Mains", "1", "", ""}, {"Battery", "", "97", "Charging"}}, PowerSupply{false, 97}},
      {{{"Battery", "", "30", "Discharging"}}, PowerSupply{true, 30}},          // no mains entry
      {{{"Battery", "", "100", "Full"}}, PowerSupply{false, 100}},
      {{{"USB", "0", "", ""}, {"Mains", "1", "", ""}, {"Battery", "", "x", "Discharging"}},
       PowerSupply{false, std::nullopt}},
      {{{"Battery", "", "300", "Discharging"}, {"Battery", "", "40", "Discharging"}}, PowerSupply{true, 40}},
      {{{"UPS", "1", "50", ""}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(procfs::power_from_supplies(c.supplies), c.want);
}

}  // namespace
}  // namespace nimbra::platform
