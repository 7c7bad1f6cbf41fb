/*
 * Checks the procfs text parsers against recorded and hand-written samples, then the figures that
 * are read through system_path. ScopedSystemRoot points those reads at a temporary folder, so a
 * test builds exactly the /proc files it needs. The volume and process-table tests read the real
 * machine instead.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/testing/fixture.h"
#include "platform/linux/procfs.h"
#include "platform/system_info.h"

namespace nimbra::platform {
namespace {

std::string testdata(const std::string& name) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/platform/linux/testdata/" + name);
}

TEST(Meminfo, RecordedSampleMapsOntoTheMemoryCategories) {
  auto f = procfs::parse_meminfo(testdata("meminfo.txt"));
  ASSERT_TRUE(f);
  constexpr std::uint64_t K = 1024;
  EXPECT_EQ(f->app_bytes, (821712 + 12128) * K);                       // AnonPages + Shmem
  EXPECT_EQ(f->wired_bytes, (3232 + 4456 + 35532) * K);                // KernelStack + PageTables + SUnreclaim
  EXPECT_EQ(f->compressed_bytes, 0u);                                   // Zswap
  EXPECT_EQ(f->cached_files_bytes, (6404 + 778552 - 12128 + 101604) * K);  // Buffers + Cached - Shmem + SReclaimable
  EXPECT_FALSE(f->pressure_level);
}

TEST(Meminfo, MissingTotalOrGarbageGivesNothing) {
  EXPECT_FALSE(procfs::parse_meminfo(""));
  EXPECT_FALSE(procfs::parse_meminfo("AnonPages: 12 kB\n"));
  // Unreadable lines are passed over. Cached minus Shmem is 10 - 50 kB, which comes out as 0, and
  // the missing AnonPages leaves app_bytes at Shmem's 50 kB.
  auto f = procfs::parse_meminfo("MemTotal: 100 kB\nShmem: 50 kB\nCached: 10 kB\nbroken line\nZswap: x kB\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->cached_files_bytes, 0u);  // never below zero
  EXPECT_EQ(f->app_bytes, 50u * 1024);
}

TEST(Psi, LevelsByShareOfTimeStalled) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> want;
  };
  // The cases put the step from level 1 to 2 at a some avg10 of 10.00, where 9.99 stays at 1. A
  // missing full line still gives a level, while empty or unreadable text gives none.
  const Case cases[] = {
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 1},
      {"some avg10=9.99 avg60=0.00 avg300=0.00 total=5\nfull avg10=9.99 avg60=0 avg300=0 total=1\n", 1},
      {"some avg10=10.00 avg60=3.00 avg300=1.00 total=5\nfull avg10=2.00 avg60=0 avg300=0 total=1\n", 2},
      {"some avg10=45.10 avg60=30.00 avg300=1.00 total=5\nfull avg10=12.50 avg60=0 avg300=0 total=1\n", 4},
      {"some avg10=3.00 avg60=0 avg300=0 total=5\n", 1},
      {"", std::nullopt},
      {"some avg10=abc avg60=0 avg300=0 total=5\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(procfs::pressure_level_from_psi(c.text), c.want) << c.text;
}

TEST(ProcessName, LongNamesComeFromTheExecutable) {
  // The cases expect a 15-character name, the kernel's limit, to be replaced by the executable's
  // base name when that base name starts with it. 'abcdefghijklmno' keeps its own name because
  // 'zzz' does not start with it.
  EXPECT_EQ(procfs::process_name("Google Chrome H", "/opt/Google Chrome Helper"), "Google Chrome Helper");
  EXPECT_EQ(procfs::process_name("bash", "/usr/bin/bash"), "bash");
  EXPECT_EQ(procfs::process_name("kworker/0:1", ""), "kworker/0:1");
  EXPECT_EQ(procfs::process_name("abcdefghijklmno", "/x/zzz"), "abcdefghijklmno");
  EXPECT_EQ(procfs::exe_path_from_link("/usr/bin/old (deleted)"), "/usr/bin/old");
}

TEST(MemoryFigures, ReadFromTheFixtureProcFolder) {
  testing::TempDir root;
  ScopedSystemRoot scope(root.path());
  EXPECT_FALSE(memory_figures());
  testing::write_file(root / "proc/meminfo", "MemTotal: 1000 kB\nAnonPages: 100 kB\n");
  auto f = memory_figures();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->app_bytes, 100u * 1024);
  EXPECT_FALSE(f->pressure_level);  // kernel without pressure figures
  testing::write_file(root / "proc/pressure/memory", "some avg10=20.00 avg60=0 avg300=0 total=1\n");
  EXPECT_EQ(memory_figures()->pressure_level, 2u);
}

TEST(VolumeFigures, RootHasATotalAndMissingPathHasNothing) {
  auto v = volume_figures("/");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->total_bytes);
  EXPECT_GT(*v->total_bytes, 0);
  EXPECT_LE(*v->available_bytes, *v->total_bytes);
  EXPECT_FALSE(v->important_usage_bytes);
  EXPECT_FALSE(volume_figures("/no/such/path/at/all"));
}

// A process known by its id and start: another start is another process that was given
// the same id; a table that cannot be read tells nothing.
TEST(ProcessRuns, ByIdAndStart) {
  testing::TempDir root;
  ScopedSystemRoot scope(root.path());
  // With no proc folder under the root, the table cannot be read, and the result is nothing rather
  // than false.
  EXPECT_EQ(process_runs(42, ""), std::nullopt);  // no process table
  // The name 'a b) c' holds a space and a ')', so the parse must end the name at the last ')'. 777
  // is the 22nd field, the start time in clock ticks.
  testing::write_file(root / "proc/42/stat", "42 (a b) c) S 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 777\n");
  EXPECT_EQ(process_start(42), "777");
  EXPECT_EQ(process_start(43), std::nullopt);
  EXPECT_EQ(process_runs(42, "777"), true);
  EXPECT_EQ(process_runs(42, ""), true);
  EXPECT_EQ(process_runs(42, "776"), false);
  // Process 43 has no folder beside 42's, so it has ended whatever start is asked.
  EXPECT_EQ(process_runs(43, ""), false);
  EXPECT_EQ(process_runs(43, "777"), false);
}

TEST(ProcessTable, RealTableHoldsThisProcess) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  ASSERT_GT(n, 0);
  std::string self(exe, static_cast<std::size_t>(n));
  auto table = process_table();
  // This process's own executable link is readable, so its entry carries exe_path rather than a
  // name taken from the command line.
  EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const ProcessEntry& p) { return p.exe_path == self; }));
}

}  // namespace
}  // namespace nimbra::platform
