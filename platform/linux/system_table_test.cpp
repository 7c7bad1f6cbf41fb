#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/testing/fixture.h"
#include "platform/file_reads.h"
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
  auto t = procfs::memory_totals_from_meminfo(
      "MemTotal:       1000 kB\nMemAvailable:    250 kB\nSwapTotal:       400 kB\nSwapFree:        100 kB\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->total_bytes, 1000u * 1024);
  EXPECT_EQ(t->used_bytes, 750u * 1024);
  EXPECT_EQ(t->swap_total_bytes, 400u * 1024);
  EXPECT_EQ(t->swap_free_bytes, 100u * 1024);
  // No MemAvailable (kernels before 3.14) or one above the total: used is unknown, not 0;
  // no swap lines: the swap is unknown, not empty.
  auto bare = procfs::memory_totals_from_meminfo("MemTotal: 10 kB\n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->used_bytes, std::nullopt);
  EXPECT_EQ(bare->swap_total_bytes, std::nullopt);
  EXPECT_EQ(procfs::memory_totals_from_meminfo("MemTotal: 10 kB\nMemAvailable: 20 kB\n")->used_bytes, std::nullopt);
  // Without the physical memory's size nothing is told.
  EXPECT_FALSE(procfs::memory_totals_from_meminfo("MemAvailable: 20 kB\nSwapTotal: 0 kB\n"));
  auto recorded = procfs::memory_totals_from_meminfo(testdata("meminfo.txt"));
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->total_bytes, 24682156ull * 1024);
  EXPECT_EQ(recorded->used_bytes, (24682156ull - 23325256ull) * 1024);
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

  auto m = memory_totals();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->total_bytes, 2048u * 1024);
  EXPECT_EQ(m->used_bytes, 1536u * 1024);
  EXPECT_EQ(m->swap_total_bytes, 100u * 1024);
  EXPECT_EQ(m->swap_free_bytes, 40u * 1024);
  EXPECT_EQ(processors()->count, 8u);
  EXPECT_EQ(processor_times(), procfs::parse_stat_times(testdata("stat-busy-8cpu-1.txt")));
  EXPECT_EQ(uptime_seconds(), 3600u);
  SystemNames names = system_names();
  EXPECT_EQ(names.os_type, "Linux");
  EXPECT_EQ(names.host_name, "studio");
  EXPECT_EQ(names.os_version, "12");

  std::vector<MountedDisk> disks = mounted_disks().value_or(std::vector<MountedDisk>{});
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

// Sources that cannot be read tell nothing, rather than zeros or empty lists that would
// read as a machine without memory, processors, disks, processes or network.
TEST(SystemTable, UnreadableSourcesTellNothing) {
  for (const char* unreadable : {"", "proc", "sys"}) {
    testing::TempDir root;
    // A file where the folder should be: nothing under it can be opened.
    if (*unreadable) testing::write_file(root / unreadable, "");
    ScopedSystemRoot scope(root.path());
    EXPECT_FALSE(memory_totals()) << unreadable;
    EXPECT_FALSE(processors()) << unreadable;
    EXPECT_FALSE(processor_times()) << unreadable;
    EXPECT_FALSE(uptime_seconds()) << unreadable;
    SystemNames names = system_names();
    EXPECT_FALSE(names.os_type || names.os_version || names.host_name) << unreadable;
    EXPECT_FALSE(mounted_disks()) << unreadable;
    EXPECT_FALSE(process_samples()) << unreadable;
    EXPECT_FALSE(network_interfaces()) << unreadable;
    EXPECT_FALSE(load_average()) << unreadable;
    EXPECT_FALSE(power_supply()) << unreadable;
    EXPECT_FALSE(cpu_speed_limit_percent()) << unreadable;
    EXPECT_FALSE(gpu_busy_percent()) << unreadable;
  }
}

// The power supplies that can be listed but hold neither battery nor mains (a desktop, a
// virtual machine): the machine runs from the mains.
TEST(SystemTable, NoSupplyListedIsTheMains) {
  testing::TempDir root;
  testing::make_dirs(root / "sys/class/power_supply");
  ScopedSystemRoot scope(root.path());
  EXPECT_EQ(power_supply(), (PowerSupply{false, std::nullopt}));
  testing::write_file(root / "sys/class/power_supply/BAT0/type", "Battery\n");
  testing::write_file(root / "sys/class/power_supply/BAT0/capacity", "64\n");
  testing::write_file(root / "sys/class/power_supply/BAT0/status", "Discharging\n");
  EXPECT_EQ(power_supply(), (PowerSupply{true, 64}));
}

// A supply whose folder or files are there but cannot be read (a folder that cannot be
// entered, a file that loops or fails) leaves the power unread: never the mains, which would
// let a task run on a battery that is nearly empty. A file a supply does not have is fine.
TEST(SystemTable, ASupplyNotReadLeavesThePowerUnread) {
  struct FailBeneath : reads::ReadHook {
    std::string below;
    int errnum = 0;
    int on_read(reads::Read, const std::string& path) override {
      return path == below || path.starts_with(below + "/") ? errnum : 0;
    }
  };
  struct Case {
    const char* beneath;  // within the supplies' folder
    int errnum;
    bool read;
  };
  const Case cases[] = {
      {"BAT0", EACCES, false},         {"BAT0", EIO, false},           {"BAT0/capacity", ELOOP, false},
      {"BAT0/status", EIO, false},     {"AC/online", EACCES, false},   {"AC/type", EIO, false},
      {"", EACCES, false},             {"BAT0/online", ENOENT, true},  {"AC/capacity", ENOENT, true},
  };
  testing::TempDir root;
  const std::string supplies = root / "sys/class/power_supply";
  testing::write_file(supplies + "/AC/type", "Mains\n");
  testing::write_file(supplies + "/AC/online", "0\n");
  testing::write_file(supplies + "/BAT0/type", "Battery\n");
  testing::write_file(supplies + "/BAT0/capacity", "3\n");
  testing::write_file(supplies + "/BAT0/status", "Discharging\n");
  ScopedSystemRoot scope(root.path());
  ASSERT_EQ(power_supply(), (PowerSupply{true, 3}));
  for (const auto& c : cases) {
    FailBeneath hook;
    hook.below = *c.beneath ? supplies + "/" + c.beneath : supplies;
    hook.errnum = c.errnum;
    reads::set_read_hook_for_tests(&hook);
    const auto power = power_supply();
    reads::set_read_hook_for_tests(nullptr);
    if (c.read)
      EXPECT_EQ(power, (PowerSupply{true, 3})) << c.beneath;
    else
      EXPECT_FALSE(power) << c.beneath << ": " << std::strerror(c.errnum);
  }
}

}  // namespace
}  // namespace nimbra::platform
