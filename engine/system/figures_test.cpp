#include "engine/system/figures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

// Uses NIMBRA_SOURCE_DIR when set, else the current folder, so tests run from the source root also
// work without it.
std::string testdata(const std::string& rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/system/testdata/" + rel);
}

// There are two units because the inputs are signed optionals and the expected results are
// unsigned.
constexpr std::uint64_t GB = 1'000'000'000;
constexpr std::int64_t iGB = 1'000'000'000;

TEST(VolumeSpaceFrom, Table) {
  struct Case {
    std::optional<std::int64_t> total, available, important;
    std::optional<VolumeSpace> want;
  };
  // Reading the rows: with available -5 and important 20 GB, free is 0, available is 20 and
  // purgeable is 20. With available 700 GB and important 900 GB on a 500 GB volume, all three are
  // capped at 500.
  const Case cases[] = {
      {500 * iGB, 100 * iGB, 150 * iGB, VolumeSpace{"/", 500 * GB, 150 * GB, 100 * GB, 50 * GB}},
      {500 * iGB, 100 * iGB, std::nullopt, VolumeSpace{"/", 500 * GB, 100 * GB, 100 * GB, 0}},
      {500 * iGB, 100 * iGB, -1, VolumeSpace{"/", 500 * GB, 100 * GB, 100 * GB, 0}},
      {500 * iGB, 100 * iGB, 50 * iGB, VolumeSpace{"/", 500 * GB, 100 * GB, 100 * GB, 0}},     // free is the floor
      {500 * iGB, 700 * iGB, 900 * iGB, VolumeSpace{"/", 500 * GB, 500 * GB, 500 * GB, 0}},    // capped at the total
      {500 * iGB, std::nullopt, std::nullopt, VolumeSpace{"/", 500 * GB, 0, 0, 0}},
      {500 * iGB, -5, 20 * iGB, VolumeSpace{"/", 500 * GB, 20 * GB, 0, 20 * GB}},
      {-1, 1, 1, std::nullopt},
      {std::nullopt, 1, 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(volume_space_from("/", c.total, c.available, c.important), c.want);
}

// Uses this machine's real root volume, so only relations between the figures are checked, not
// their values.
TEST(VolumeCapacity, RealRootAndMissingPath) {
  auto v = volume_capacity("/");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->mount_point, "/");
  EXPECT_GT(v->total_bytes, 0u);
  EXPECT_LE(v->free_bytes, v->total_bytes);
  EXPECT_EQ(v->purgeable_bytes, v->available_bytes - v->free_bytes);
  EXPECT_FALSE(volume_capacity("/no/such/volume/path"));
}

TEST(ParseVmStat, QuotedKeysAndAppleSiliconPageSize) {
  // The object cache line has a colon but no plain number, so it must not become a key.
  auto t = parse_vm_stat(
      "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n"
      "Anonymous pages:   1000.\n"
      "Pages purgeable:    200.\n"
      "\"Translation faults\":  77.\n"
      "no colon here\n"
      "Object cache: 14 hits of 797355 lookups (0% hit rate)\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->page_size, 16384u);
  EXPECT_EQ(t->pages.at("Translation faults"), 77u);
  EXPECT_FALSE(t->pages.count("Object cache"));
  // No file-backed line is given, so app is (1000 - 200) pages and cached files are just the 200
  // purgeable pages.
  auto m = breakdown_from_vm_stat(64 * GB, *t, std::nullopt);
  EXPECT_EQ(m.app_bytes, 800u * 16384);
  EXPECT_EQ(m.cached_files_bytes, 200u * 16384);
}

TEST(ParseVmStat, RecordedIntelReport) {
  auto t = parse_vm_stat(testdata("vm_stat/intel-4096-full.txt"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->page_size, 4096u);
  EXPECT_EQ(t->pages.at("Translation faults"), 1615966019u);
  // 16 GiB, as a whole number of bytes.
  const std::uint64_t total = 16ull << 30;
  auto m = breakdown_from_vm_stat(total, *t, MemoryPressure::Normal);
  const std::uint64_t P = 4096;
  EXPECT_EQ(m.app_bytes, (515660 - 31460) * P);
  EXPECT_EQ(m.wired_bytes, 229107 * P);
  EXPECT_EQ(m.compressed_bytes, 116378 * P);
  // The 31460 purgeable pages leave the app figure and join the file-backed pages.
  EXPECT_EQ(m.cached_files_bytes, (103234 + 31460) * P);
  EXPECT_EQ(m.used_bytes, m.app_bytes + m.wired_bytes + m.compressed_bytes);
  EXPECT_EQ(m.free_bytes, total - m.used_bytes - m.cached_files_bytes);
  EXPECT_EQ(m.total_bytes, total);
}

TEST(ParseVmStat, OldAndPartialReports) {
  auto old = parse_vm_stat(testdata("vm_stat/intel-4096-snowleopard-objectcache.txt"));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->pages.at("Pages wired down"), 61009u);
  // An absent key gives 0 bytes, not an error.
  EXPECT_EQ(vm_stat_bytes(*old, "Anonymous pages"), 0u);  // absent key
  auto header = parse_vm_stat(testdata("vm_stat/applesilicon-m1-16384-header-only-partial.txt"));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->page_size, 16384u);
  // A report with only its header still parses, with no pages.
  EXPECT_TRUE(header->pages.empty());
}

TEST(ParseVmStat, FirstLineMustStateAReadablePageSize) {
  // In order: empty input, no marker on the first line, a word for the size, a negative size, an
  // overflowing size, and the marker only on the second line.
  for (const char* bad : {"", "Pages free: 12.\n", "Mach (page size of lots bytes)\nPages free: 1.\n",
                          "page size of -4096\n", "page size of 99999999999999999999999 bytes\n",
                          "Pages free: 1.\n(page size of 4096 bytes)\n"})
    EXPECT_FALSE(parse_vm_stat(bad)) << bad;
  // A leading plus is accepted.
  EXPECT_EQ(parse_vm_stat("page size of +4096\n")->page_size, 4096u);
}

TEST(VmStatBytes, SaturatesAndClampsSubtractions) {
  VmStatTable t;
  t.page_size = 16384;
  // Half the maximum times 16384 would overflow, so the result saturates.
  t.pages["huge"] = std::numeric_limits<std::uint64_t>::max() / 2;
  EXPECT_EQ(vm_stat_bytes(t, "huge"), std::numeric_limits<std::uint64_t>::max());
  t.pages = {{"Anonymous pages", 100}, {"Pages purgeable", 300}};
  auto m = breakdown_from_vm_stat(1 * GB, t, std::nullopt);
  EXPECT_EQ(m.app_bytes, 0u);  // purgeable larger than anonymous
  // Used is 60 + 30 + 0 = 90. Free is 100 - 90 = 10, then 10 - 50 stops at 0.
  auto small = breakdown_from(100, 60, 30, 0, 50, std::nullopt);
  EXPECT_EQ(small.used_bytes, 90u);
  EXPECT_EQ(small.free_bytes, 0u);  // total smaller than used plus cached
}

TEST(PressureLevel, Table) {
  // Only 1, 2 and 4 are kernel levels. 4294967300 exceeds 32 bits, and -1 is not an unsigned
  // number.
  const std::pair<const char*, std::optional<MemoryPressure>> cases[] = {
      {"1\n", MemoryPressure::Normal}, {" 2 ", MemoryPressure::Warn}, {"4", MemoryPressure::Critical},
      {"0", std::nullopt},             {"3", std::nullopt},           {"5", std::nullopt},
      {"", std::nullopt},              {"abc", std::nullopt},         {"4294967300", std::nullopt},
      {"-1", std::nullopt},
  };
  for (auto [text, want] : cases) EXPECT_EQ(parse_pressure_level(text), want) << text;
  // The recorded reports are the named form; the value after the name is what "-n" prints.
  for (auto [file, want] : {std::pair{"sysctl/pressure-level-1-named-yosemite.txt", MemoryPressure::Normal},
                            std::pair{"sysctl/pressure-level-4-named-yosemite.txt", MemoryPressure::Critical}}) {
    std::string named = testdata(file);
    // The named form is "name: value". Only the part after the colon parses; the whole text is
    // refused.
    EXPECT_EQ(parse_pressure_level(named.substr(named.find(':') + 1)), want);
    EXPECT_EQ(parse_pressure_level(named), std::nullopt);
  }
  EXPECT_STREQ(pressure_name(MemoryPressure::Warn), "warn");
}

TEST(MemoryBreakdown, RunsTheTwoTools) {
  testing::StandInTools tools;
  tools.add(tools::vm_stat, testdata("vm_stat/intel-4096-full.txt"));
  tools.add(tools::sysctl, "2\n");
  auto m = memory_breakdown(16ull << 30);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->wired_bytes, 229107u * 4096);
  EXPECT_EQ(m->pressure, MemoryPressure::Warn);
  // Each recorded call is its arguments, each followed by a tab. vm_stat's call, with no
  // arguments, is recorded as an empty string.
  EXPECT_EQ(tools.calls(tools::sysctl), std::vector<std::string>{"-n\tkern.memorystatus_vm_pressure_level\t"});
  EXPECT_EQ(tools.calls(tools::vm_stat), std::vector<std::string>{""});
}

TEST(MemoryBreakdown, MissingOrFailingToolsAreHandled) {
  testing::StandInTools tools;
  tools.add(tools::vm_stat, testdata("vm_stat/intel-4096-full.txt"));
  auto m = memory_breakdown(16ull << 30);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->pressure);  // missing sysctl: no pressure, still a breakdown
  // sysctl is now present but replaced by one that fails, and the breakdown must survive it.
  tools.add(tools::sysctl, "4", 1);
  m = memory_breakdown(16ull << 30);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->pressure);  // failing sysctl
  tools.add(tools::vm_stat, testdata("vm_stat/intel-4096-full.txt"), 1);
  EXPECT_FALSE(memory_breakdown(16ull << 30));  // failing vm_stat
  // Output without the page-size header makes parsing, and so the breakdown, fail.
  tools.add(tools::vm_stat, "no header\n");
  EXPECT_FALSE(memory_breakdown(16ull << 30));
}

TEST(MemoryBreakdown, WithoutTheMacToolsTheKernelFiguresAreUsed) {
  testing::TempDir root;
  // Under the empty root no vm_stat is found, so the platform's kernel figures are read, and at
  // first there are none.
  ScopedSystemRoot scope(root.path());
  EXPECT_FALSE(memory_breakdown(1 * GB));  // neither tools nor kernel figures
  testing::write_file(root / "proc/meminfo",
                      "MemTotal: 1000000 kB\nAnonPages: 100000 kB\nShmem: 0 kB\nCached: 200000 kB\n"
                      "KernelStack: 1000 kB\nPageTables: 1000 kB\nSUnreclaim: 8000 kB\n");
  testing::write_file(root / "proc/pressure/memory",
                      "some avg10=50.00 avg60=0 avg300=0 total=1\nfull avg10=20.00 avg60=0 avg300=0 total=1\n");
  // The kB figures are multiplied by 1024. AnonPages 100000 kB gives 102,400,000. KernelStack,
  // PageTables and SUnreclaim sum to 10000 kB, giving 10,240,000 wired. Cached 200000 kB gives
  // 204,800,000.
  auto m = memory_breakdown(1'024'000'000);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->app_bytes, 102'400'000u);
  EXPECT_EQ(m->wired_bytes, 10'240'000u);
  EXPECT_EQ(m->cached_files_bytes, 204'800'000u);
  EXPECT_EQ(m->used_bytes, 112'640'000u);
  EXPECT_EQ(m->free_bytes, 1'024'000'000u - 112'640'000u - 204'800'000u);
  // These pressure figures are expected to map to critical.
  EXPECT_EQ(m->pressure, MemoryPressure::Critical);
}

}  // namespace
}  // namespace nimbra
