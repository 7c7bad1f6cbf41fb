#include "engine/system/system_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>

#include "base/testing/fixture.h"
#include "engine/core/clock.h"

namespace nimbra {
namespace {

using platform::ProcessorTimes;

std::string testdata(const std::string& rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/system/testdata/" + rel);
}

double now_seconds() { return static_cast<double>(now_millis()) / 1000; }

// A stand-in for the macOS sysctl: "sysctl NAME" prints the dump's "NAME: value" line,
// "sysctl -n NAME" the value alone; an unknown name fails as the real tool does.
void add_sysctl(testing::StandInTools& tools, const std::string& dump) {
  const std::string file = tools.root() + "/sysctl-dump.txt";
  testing::write_file(file, dump);
  tools.add_script(tools::sysctl,
                   "bare=; [ \"$1\" = -n ] && { bare=1; shift; }\n"
                   "while IFS= read -r line; do\n"
                   "  case \"$line\" in \"$1: \"*) if [ -n \"$bare\" ]; then echo \"${line#*: }\"; else echo \"$line\"; fi; exit 0;; esac\n"
                   "done < '" + file + "'\n"
                   "echo \"sysctl: unknown oid '$1'\" >&2; exit 1\n");
}

// A Linux machine's /proc tree (recorded figures where there are recordings).
void write_linux_tree(const std::string& root) {
  testing::write_file(root + "/proc/meminfo",
                      "MemTotal: 8000000 kB\nMemFree: 1000000 kB\nMemAvailable: 6000000 kB\nBuffers: 1000 kB\n"
                      "Cached: 500000 kB\nSwapTotal: 2000000 kB\nSwapFree: 1500000 kB\nShmem: 20000 kB\n"
                      "AnonPages: 1200000 kB\nKernelStack: 10000 kB\nPageTables: 20000 kB\nSReclaimable: 30000 kB\n"
                      "SUnreclaim: 40000 kB\n");
  testing::write_file(root + "/proc/pressure/memory",
                      "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  testing::write_file(root + "/proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC\n\nprocessor\t: 1\nmodel name\t: AMD EPYC\n");
  testing::write_file(root + "/proc/stat", "cpu  100 0 50 800 50 0 0 0 0 0\n");
  testing::write_file(root + "/proc/uptime", "7261.73 1000.00\n");
  testing::write_file(root + "/proc/sys/kernel/ostype", "Linux\n");
  testing::write_file(root + "/proc/sys/kernel/hostname", "buildbox\n");
  testing::write_file(root + "/etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  testing::write_file(root + "/proc/self/mounts", "/dev/vda / ext4 rw 0 0\ntmpfs /run tmpfs rw 0 0\n");
}

TEST(CpuUsagePercent, Table) {
  struct Case {
    std::optional<ProcessorTimes> before, after;
    std::optional<float> want;
  };
  const Case cases[] = {
      {ProcessorTimes{100, 1000}, ProcessorTimes{150, 1100}, 50.0f},
      {ProcessorTimes{0, 0}, ProcessorTimes{0, 800}, 0.0f},
      {ProcessorTimes{100, 1000}, ProcessorTimes{100, 1000}, std::nullopt},  // no time passed: no figure
      {ProcessorTimes{100, 1000}, ProcessorTimes{90, 900}, std::nullopt},    // counters went backwards
      {std::nullopt, ProcessorTimes{1, 2}, std::nullopt},
      {ProcessorTimes{1, 2}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cpu_usage_percent(c.before, c.after), c.want);
}

TEST(DiskInfo, CapacityQueryWinsAndNamesBecomeText) {
  platform::MountedDisk d{"/dev/disk3s1", "/Volumes/Caf\xe9", "apfs", 1000, 100, true};
  DiskInfo gone = disk_info(d, std::nullopt);  // the capacity query failed (a vanished volume)
  EXPECT_EQ(gone, (DiskInfo{"/dev/disk3s1", "/Volumes/Caf\xEF\xBF\xBD", "apfs", 1000, 100, true}));
  // Purgeable space counts as available, so the figure can exceed the table's.
  DiskInfo purgeable = disk_info(d, VolumeSpace{"/Volumes/Caf\xe9", 1000, 400, 100, 300});
  EXPECT_EQ(purgeable.available_bytes, 400u);
}

TEST(SystemStatusJson, FieldsInOrderWithNulls) {
  SystemStatus s;
  s.os_name = "Darwin";
  s.uptime_secs = 42;
  s.cpu_brand = "Apple M1 Pro";
  s.cpu_count = 8;
  s.cpu_usage_percent = 12.5f;
  s.disks.push_back({"Macintosh HD", "/", "apfs", 10, 5, false});
  s.memory = breakdown_from(100, 10, 20, 30, 5, std::nullopt);
  s.unread = {"osVersion", "hostName", "pressure"};
  EXPECT_EQ(to_json_text(to_json(s)),
            R"({"os_name":"Darwin","os_version":null,"host_name":null,"uptime_secs":42,"cpu_brand":"Apple M1 Pro",)"
            R"("cpu_count":8,"cpu_usage_percent":12.5,"mem_total_bytes":0,"mem_used_bytes":0,"swap_total_bytes":0,)"
            R"("swap_used_bytes":0,"disks":[{"name":"Macintosh HD","mount_point":"/","file_system":"apfs",)"
            R"("total_bytes":10,"available_bytes":5,"removable":false}],"memory":{"total_bytes":100,"app_bytes":10,)"
            R"("wired_bytes":20,"compressed_bytes":30,"cached_files_bytes":5,"used_bytes":60,"free_bytes":35,)"
            R"("pressure":null},"unread":["osVersion","hostName","pressure"]})");
  // A 32-bit figure is written by its shortest text, not its double expansion.
  s.cpu_usage_percent = cpu_usage_percent(ProcessorTimes{0, 0}, ProcessorTimes{212, 213});
  s.memory.reset();
  Json j = to_json(s);
  EXPECT_EQ(to_json_text(j["cpu_usage_percent"]), "99.53052");
  EXPECT_EQ(j["memory"], nullptr);
  s.cpu_usage_percent.reset();
  EXPECT_EQ(to_json(s)["cpu_usage_percent"], nullptr);
}

TEST(CollectSystemStatus, LinuxSourcesOfAFixtureTree) {
  testing::TempDir root;
  write_linux_tree(root.path());
  ScopedSystemRoot scope(root.path());
  const auto start = std::chrono::steady_clock::now();
  SystemStatus s = collect_system_status();
  EXPECT_GE(std::chrono::steady_clock::now() - start, kUsageWindow);
  EXPECT_EQ(s.os_name, "Linux");
  EXPECT_EQ(s.os_version, "12");
  EXPECT_EQ(s.host_name, "buildbox");
  EXPECT_EQ(s.uptime_secs, 7261u);
  EXPECT_EQ(s.cpu_brand, "AMD EPYC");
  EXPECT_EQ(s.cpu_count, 2u);
  EXPECT_EQ(s.cpu_usage_percent, std::nullopt);  // the fixture's counters do not move
  EXPECT_EQ(s.mem_total_bytes, 8000000ull * 1024);
  EXPECT_EQ(s.swap_total_bytes, 2000000ull * 1024);
  EXPECT_EQ(s.swap_used_bytes, 500000ull * 1024);
  ASSERT_TRUE(s.memory);
  EXPECT_EQ(s.memory->total_bytes, s.mem_total_bytes);
  EXPECT_EQ(s.memory->pressure, MemoryPressure::Normal);
  EXPECT_EQ(s.mem_used_bytes, s.memory->used_bytes);
  EXPECT_EQ(s.mem_used_bytes, (1200000ull + 20000 + 10000 + 20000 + 40000) * 1024);  // apps + wired
  ASSERT_EQ(s.disks.size(), 1u);
  EXPECT_EQ(s.disks[0].name, "/dev/vda");
  EXPECT_EQ(s.disks[0].mount_point, "/");
  EXPECT_EQ(s.disks[0].file_system, "ext4");
  EXPECT_GT(s.disks[0].total_bytes, 0u);
  EXPECT_EQ(s.unread, std::vector<std::string>{"cpuUsage"});
}

TEST(CollectSystemStatus, EmptyTreeLeavesTheFallbacks) {
  testing::TempDir root;
  ScopedSystemRoot scope(root.path());
  SystemStatus s = collect_system_status();
  EXPECT_EQ(s.os_name, "Darwin");
  EXPECT_EQ(s.os_version, std::nullopt);
  EXPECT_EQ(s.host_name, std::nullopt);
  EXPECT_EQ(s.uptime_secs, 0u);
  EXPECT_EQ(s.cpu_brand, "");
  EXPECT_EQ(s.cpu_count, 0u);
  EXPECT_EQ(s.cpu_usage_percent, std::nullopt);
  EXPECT_EQ(s.mem_total_bytes, 0u);
  EXPECT_TRUE(s.disks.empty());
  EXPECT_FALSE(s.memory);
  // Every fallback above is named as a reading not made.
  EXPECT_EQ(s.unread, std::vector<std::string>(std::begin(kStatusReadings), std::end(kStatusReadings)));
}

std::string mac_dump() {
  return "kern.ostype: Darwin\n"
         "kern.osproductversion: 12.6\n"
         "kern.hostname: studio.local\n" +
         testdata("sysctl/boottime-m2-monterey-named.txt") +
         testdata("sysctl/archspec-darwin-sequoia-m4max-hw-machdep.txt") +
         "vm.swapusage: total = 2048.00M  used = 1024.50M  free = 1023.50M  (encrypted)\n"
         "kern.memorystatus_vm_pressure_level: 2\n";
}

TEST(CollectSystemStatus, MacToolsWhenPresent) {
  testing::StandInTools tools;
  write_linux_tree(tools.root());  // present too, and not read where the tools answer
  add_sysctl(tools, mac_dump());
  tools.add(tools::vm_stat, testdata("vm_stat/intel-4096-full.txt"));
  const double boot = 1658702523.170494;
  const double before = now_seconds();
  SystemStatus s = collect_system_status();
  const double after = now_seconds();
  EXPECT_EQ(s.os_name, "Darwin");
  EXPECT_EQ(s.os_version, "12.6");
  EXPECT_EQ(s.host_name, "studio.local");
  // Read at some moment of the call: between the uptimes before and after it.
  EXPECT_GE(static_cast<double>(s.uptime_secs), before - boot - 1);
  EXPECT_LE(static_cast<double>(s.uptime_secs), after - boot);
  EXPECT_EQ(s.cpu_brand, "Apple M4 Max");
  EXPECT_EQ(s.cpu_count, 16u);
  EXPECT_EQ(s.mem_total_bytes, 68719476736u);
  EXPECT_EQ(s.swap_total_bytes, 2048u << 20);
  EXPECT_EQ(s.swap_used_bytes, 2048u * 1048576 - 1023u * 1048576 - 524288);
  ASSERT_TRUE(s.memory);
  EXPECT_EQ(s.memory->total_bytes, 68719476736u);
  EXPECT_EQ(s.memory->wired_bytes, 229107u * 4096);
  EXPECT_EQ(s.memory->pressure, MemoryPressure::Warn);
  EXPECT_EQ(s.mem_used_bytes, s.memory->used_bytes);
  EXPECT_EQ(s.unread, std::vector<std::string>{"cpuUsage"});
}

// The memory tool fails and the boot time cannot be read: no breakdown, the table's used
// memory, and an uptime of 0 rather than the seconds since 1970.
TEST(CollectSystemStatus, MacToolFailuresLeaveFallbacks) {
  testing::StandInTools tools;
  write_linux_tree(tools.root());
  add_sysctl(tools, "kern.ostype: Darwin\nhw.memsize: 17179869184\n");
  tools.add(tools::vm_stat, "", 1);
  SystemStatus s = collect_system_status();
  EXPECT_EQ(s.os_name, "Darwin");
  EXPECT_EQ(s.os_version, std::nullopt);
  EXPECT_EQ(s.host_name, std::nullopt);
  EXPECT_EQ(s.uptime_secs, 0u);
  EXPECT_EQ(s.cpu_count, 0u);
  EXPECT_EQ(s.cpu_brand, "");
  EXPECT_EQ(s.mem_total_bytes, 17179869184u);
  EXPECT_EQ(s.swap_total_bytes, 0u);
  EXPECT_FALSE(s.memory);
  EXPECT_EQ(s.mem_used_bytes, 2000000ull * 1024);  // the system table's: MemTotal - MemAvailable
  EXPECT_EQ(s.unread, (std::vector<std::string>{"osVersion", "hostName", "uptime", "cpu", "cpuUsage", "swap",
                                                "breakdown", "pressure"}));
}

// The macOS memory report there but not runnable is a breakdown not made, never the
// platform's figures in its place.
TEST(CollectSystemStatus, MemoryReportThereButNotRunnableIsUnread) {
  testing::StandInTools tools;
  write_linux_tree(tools.root());
  add_sysctl(tools, "kern.ostype: Darwin\nhw.memsize: 17179869184\n");
  tools.add(tools::vm_stat, "", 0);
  ::chmod(system_path(tools::vm_stat).c_str(), 0644);
  SystemStatus s = collect_system_status();
  EXPECT_FALSE(s.memory);
  EXPECT_NE(std::find(s.unread.begin(), s.unread.end(), "breakdown"), s.unread.end());
}

// A system name that is not UTF-8 is not shown at all (the type's "Darwin" is for an unreadable one).
TEST(CollectSystemStatus, NamesThatAreNotUtf8AreNull) {
  testing::StandInTools tools;
  add_sysctl(tools, "kern.ostype: Dar\xffwin\nkern.hostname: caf\xe9\nkern.osproductversion: 14.5\n");
  SystemStatus s = collect_system_status();
  EXPECT_EQ(s.os_name, std::nullopt);
  EXPECT_EQ(s.host_name, std::nullopt);
  EXPECT_EQ(s.os_version, "14.5");
}

// Linux has a sysctl at the same path that knows no macOS names: its own sources are read.
TEST(CollectSystemStatus, AnotherSystemsSysctlIsNotTheMacTool) {
  testing::StandInTools tools;
  write_linux_tree(tools.root());
  tools.add(tools::sysctl, "", 255, "sysctl: cannot stat /proc/sys/kern/ostype: No such file or directory\n");
  SystemStatus s = collect_system_status();
  EXPECT_EQ(s.os_name, "Linux");
  EXPECT_EQ(s.host_name, "buildbox");
  EXPECT_EQ(s.uptime_secs, 7261u);
  EXPECT_EQ(s.cpu_count, 2u);
  EXPECT_EQ(tools.calls(tools::sysctl), std::vector<std::string>{"kern.ostype\t"});
}

}  // namespace
}  // namespace nimbra
