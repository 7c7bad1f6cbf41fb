#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/testing/fixture.h"
#include "platform/linux/procfs.h"
#include "platform/system_table.h"

namespace nimbra::platform {
namespace {

std::string testdata(const std::string& name) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/platform/linux/testdata/" + name);
}

TEST(StatTimes, TwoRecordedSamplesOfABusyMachine) {
  auto before = procfs::parse_stat_times(testdata("stat-busy-8cpu-1.txt"));
  auto after = procfs::parse_stat_times(testdata("stat-busy-8cpu-2.txt"));
  ASSERT_TRUE(before && after);
  // cpu  332032 882 118761 232927 887 0 1555 0 0 0
  EXPECT_EQ(before->busy, 332032u + 882 + 118761 + 0 + 1555 + 0);
  EXPECT_EQ(before->total, before->busy + 232927 + 887);
  // 212 busy ticks of 213 in the window.
  EXPECT_EQ(after->busy - before->busy, 212u);
  EXPECT_EQ(after->total - before->total, 213u);
}

TEST(StatTimes, Table) {
  struct Case {
    const char* text;
    std::optional<ProcessorTimes> want;
  };
  const Case cases[] = {
      {"cpu  10 1 5 100 4 2 3 7 50 0\ncpu0 10 1 5 100 4 2 3 7 50 0\n", ProcessorTimes{28, 132}},  // guest inside user
      {"cpu0 1 2 3 4\ncpu  1 2 3 4\n", ProcessorTimes{6, 10}},  // the total line wherever it is; 2.4 kernels: 4 columns
      {"cpu  1 2 3\n", std::nullopt},
      {"cpu  1 x 3 4\n", std::nullopt},
      {"cpu0 1 2 3 4\n", std::nullopt},
      {"", std::nullopt},
      {"cpu  18446744073709551615 18446744073709551615 0 0\n", ProcessorTimes{UINT64_MAX, UINT64_MAX}},
  };
  for (const auto& c : cases) EXPECT_EQ(procfs::parse_stat_times(c.text), c.want) << c.text;
}

TEST(Cpuinfo, RecordedAndArchitectureVariants) {
  Processors epyc = procfs::parse_cpuinfo(testdata("cpuinfo-amd-epyc-8cpu.txt"));
  EXPECT_EQ(epyc.count, 8u);
  EXPECT_EQ(epyc.brand, "AMD EPYC");

  // arm64 kernels print no model name.
  Processors arm = procfs::parse_cpuinfo("processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n\n"
                                         "processor\t: 1\nBogoMIPS\t: 48.00\n");
  EXPECT_EQ(arm.count, 2u);
  EXPECT_EQ(arm.brand, "");
  Processors none = procfs::parse_cpuinfo("model name\t: Ghost\n");
  EXPECT_EQ(none.count, 0u);
  EXPECT_EQ(none.brand, "");
}

TEST(Uptime, Table) {
  EXPECT_EQ(procfs::parse_uptime(testdata("uptime.txt")), 865u);
  EXPECT_EQ(procfs::parse_uptime("12 34\n"), 12u);
  EXPECT_EQ(procfs::parse_uptime("0.99 1.00\n"), 0u);
  EXPECT_EQ(procfs::parse_uptime(""), std::nullopt);
  EXPECT_EQ(procfs::parse_uptime("-5.00 1.00"), std::nullopt);
  EXPECT_EQ(procfs::parse_uptime("5.x 1.00"), std::nullopt);
  EXPECT_EQ(procfs::parse_uptime(".5 1"), std::nullopt);
}

TEST(Meminfo, TotalsWithSwap) {
  MemoryTotals t = procfs::memory_totals_from_meminfo(
      "MemTotal:       1000 kB\nMemAvailable:    250 kB\nSwapTotal:       400 kB\nSwapFree:        100 kB\n");
  EXPECT_EQ(t.total_bytes, 1000u * 1024);
  EXPECT_EQ(t.used_bytes, 750u * 1024);
  EXPECT_EQ(t.swap_total_bytes, 400u * 1024);
  EXPECT_EQ(t.swap_free_bytes, 100u * 1024);
  // No MemAvailable (kernels before 3.14) or one above the total: used is unknown, not negative.
  EXPECT_EQ(procfs::memory_totals_from_meminfo("MemTotal: 10 kB\n").used_bytes, 0u);
  EXPECT_EQ(procfs::memory_totals_from_meminfo("MemTotal: 10 kB\nMemAvailable: 20 kB\n").used_bytes, 0u);
  MemoryTotals recorded = procfs::memory_totals_from_meminfo(testdata("meminfo.txt"));
  EXPECT_EQ(recorded.total_bytes, 24682156ull * 1024);
  EXPECT_EQ(recorded.used_bytes, (24682156ull - 23325256ull) * 1024);
}

TEST(OsRelease, VersionId) {
  EXPECT_EQ(procfs::os_release_version(testdata("os-release-debian12.txt")), "12");
  EXPECT_EQ(procfs::os_release_version("NAME=Fedora\nVERSION_ID=40\n"), "40");
  EXPECT_EQ(procfs::os_release_version("VERSION_ID='3.19.1'\n"), "3.19.1");
  EXPECT_EQ(procfs::os_release_version("PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\n"), std::nullopt);
  EXPECT_EQ(procfs::os_release_version("VERSION_ID=\"\"\n"), std::nullopt);
}

TEST(KernelText, LineEndAndNul) {
  EXPECT_EQ(procfs::kernel_text("vm\n"), "vm");
  EXPECT_EQ(procfs::kernel_text(std::string_view("mac\0junk", 8)), "mac");
  EXPECT_EQ(procfs::kernel_text("\n"), std::nullopt);
}

// The whole table read from a fixture /proc, /sys and /etc tree.
TEST(SystemTable, ReadsAFixtureTree) {
  testing::TempDir root;
  testing::TempDir usb;  // a real folder, so statvfs answers for it
  testing::write_file(root / "proc/meminfo", "MemTotal: 2048 kB\nMemAvailable: 512 kB\nSwapTotal: 100 kB\nSwapFree: 40 kB\n");
  testing::write_file(root / "proc/cpuinfo", testdata("cpuinfo-amd-epyc-8cpu.txt"));
  testing::write_file(root / "proc/stat", testdata("stat-busy-8cpu-1.txt"));
  testing::write_file(root / "proc/uptime", "3600.25 100.00\n");
  testing::write_file(root / "proc/sys/kernel/ostype", "Linux\n");
  testing::write_file(root / "proc/sys/kernel/hostname", "studio\n");
  testing::write_file(root / "usr/lib/os-release", "VERSION_ID=\"12\"\n");
  testing::write_file(root / "proc/self/mounts",
                      "proc /proc proc rw 0 0\n"
                      "/dev/vda / ext4 rw 0 0\n"
                      "tmpfs /tmp tmpfs rw 0 0\n"
                      "/dev/sdb1 " + usb.path() + " vfat rw 0 0\n"
                      "/dev/sdc1 /no/such/mount\\040point exfat rw 0 0\n");
  // The USB stick's partition has no flag of its own: its disk's entry has it.
  testing::make_dirs(root / "sys/devices/usb1/block/sdb/sdb1");
  testing::write_file(root / "sys/devices/usb1/block/sdb/removable", "1\n");
  testing::make_dirs(root / "sys/class/block");
  ASSERT_EQ(::symlink((root / "sys/devices/usb1/block/sdb/sdb1").c_str(), (root / "sys/class/block/sdb1").c_str()), 0);
  testing::write_file(root / "sys/class/block/vda/removable", "0\n");
  ScopedSystemRoot scope(root.path());

  MemoryTotals m = memory_totals();
  EXPECT_EQ(m.total_bytes, 2048u * 1024);
  EXPECT_EQ(m.used_bytes, 1536u * 1024);
  EXPECT_EQ(m.swap_total_bytes, 100u * 1024);
  EXPECT_EQ(m.swap_free_bytes, 40u * 1024);
  EXPECT_EQ(processors().count, 8u);
  EXPECT_EQ(processor_times(), procfs::parse_stat_times(testdata("stat-busy-8cpu-1.txt")));
  EXPECT_EQ(uptime_seconds(), 3600u);
  SystemNames names = system_names();
  EXPECT_EQ(names.os_type, "Linux");
  EXPECT_EQ(names.host_name, "studio");
  EXPECT_EQ(names.os_version, "12");

  std::vector<MountedDisk> disks = mounted_disks();
  ASSERT_EQ(disks.size(), 2u);  // the vanished mount point has no figures to show
  EXPECT_EQ(disks[0].name, "/dev/vda");
  EXPECT_EQ(disks[0].mount_point, "/");
  EXPECT_EQ(disks[0].file_system, "ext4");
  EXPECT_FALSE(disks[0].removable);
  EXPECT_GT(disks[0].total_bytes, 0u);
  EXPECT_LE(disks[0].available_bytes, disks[0].total_bytes);
  EXPECT_EQ(disks[1].name, "/dev/sdb1");
  EXPECT_EQ(disks[1].mount_point, usb.path());
  EXPECT_EQ(disks[1].file_system, "vfat");
  EXPECT_TRUE(disks[1].removable);
}

TEST(SystemTable, EmptyTreeGivesZerosAndNothing) {
  testing::TempDir root;
  ScopedSystemRoot scope(root.path());
  EXPECT_EQ(memory_totals().total_bytes, 0u);
  EXPECT_EQ(processors().count, 0u);
  EXPECT_FALSE(processor_times());
  EXPECT_FALSE(uptime_seconds());
  SystemNames names = system_names();
  EXPECT_FALSE(names.os_type || names.os_version || names.host_name);
  EXPECT_TRUE(mounted_disks().empty());
}

}  // namespace
}  // namespace nimbra::platform
