/*
 * Checks the sysctl readers against recorded tool output and hand-written values. Recorded dumps
 * are loaded from testdata and run through sysctl_value, and the boot-time files then through
 * parse_boottime. Table cases cover malformed boot times, unknown and future boot times in
 * uptime_secs, and swap sizes in several units.
 */
#include "engine/system/sysctl_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "base/testing/fixture.h"

namespace nimbra {
namespace {

// With NIMBRA_SOURCE_DIR unset, paths resolve from the working directory, so the tests then have
// to run from the source root.
std::string testdata(const std::string& rel) {
  const char* src = std::getenv("NIMBRA_SOURCE_DIR");
  return testing::read_file(std::string(src ? src : ".") + "/engine/system/testdata/" + rel);
}

TEST(SysctlValue, RecordedDumps) {
  struct Case {
    const char* file;
    const char* name;
    std::optional<std::string> want;
  };
  // Each case gives a dump file, the name to look up and the expected value; nothing means the
  // name must be absent or appear only as a prefix of longer names.
  const Case cases[] = {
      {"sysctl/archspec-darwin-mojave-skylake-machdep.txt", "machdep.cpu.brand_string",
       "Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz"},
      {"sysctl/archspec-darwin-sequoia-m4max-hw-machdep.txt", "machdep.cpu.brand_string", "Apple M4 Max"},
      {"sysctl/archspec-darwin-sequoia-m4max-hw-machdep.txt", "hw.memsize", "68719476736"},
      // Not the per-cluster counts of the same name, nor the _max figure.
      {"sysctl/archspec-darwin-sequoia-m4max-hw-machdep.txt", "hw.logicalcpu", "16"},
      {"sysctl/archspec-darwin-sequoia-m4max-hw-machdep.txt", "kern.hostname", std::nullopt},
      {"sysctl/machdep-cpu-m1pro-monterey.txt", "machdep.cpu.brand_string", "Apple M1 Pro"},
      {"sysctl/machdep-cpu-m1pro-monterey.txt", "machdep.cpu", std::nullopt},
      {"sysctl/boottime-m2-monterey-named.txt", "kern.boottime",
       "{ sec = 1658702523, usec = 170494 } Sun Jul 24 18:42:03 2022"},
  };
  for (const auto& c : cases) {
    const std::string dump = testdata(c.file);
    auto got = sysctl_value(dump, c.name);
    // The view is copied into a string so it compares with the expected optional, and nothing
    // stays nothing.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.want) << c.file << " " << c.name;
  }
  // The explicit length 19 keeps the embedded NUL and leaves out the newline; the value is cut at
  // the NUL, giving "mac".
  EXPECT_EQ(sysctl_value(std::string_view("kern.hostname: mac\0\n", 19), "kern.hostname"), "mac");
  // A name with an empty value is still found and gives "", not nothing.
  EXPECT_EQ(sysctl_value("kern.hostname:\n", "kern.hostname"), "");
}

TEST(ParseBoottime, RecordedOutputs) {
  struct Case {
    const char* file;
    BootTime want;
  };
  const Case cases[] = {
      {"sysctl/boottime-2009-named.txt", {1232765114, 823118}},
      {"sysctl/boottime-2021-named.txt", {1634047554, 237429}},
      {"sysctl/boottime-m1-bigsur-named.txt", {1606436959, 440093}},
      {"sysctl/boottime-m2-monterey-named.txt", {1658702523, 170494}},
  };
  for (const auto& c : cases) {
    const std::string named = testdata(c.file);
    // The file goes through sysctl_value first, so parse_boottime sees only the text after
    // "kern.boottime:".
    auto value = sysctl_value(named, "kern.boottime");
    ASSERT_TRUE(value) << c.file;
    EXPECT_EQ(parse_boottime(*value), c.want) << c.file;
  }
}

TEST(ParseBoottime, MalformedValues) {
  // An empty sec, a missing sec or usec, the zero time, a negative sec, a sec beyond int64, a usec
  // of a whole second and text without fields must all give nothing.
  for (const char* value : {"", "{ sec = , usec = 1 }", "{ usec = 5 }", "{ sec = 12 }", "{ sec = 0, usec = 0 }",
                            "{ sec = -40, usec = 0 }", "{ sec = 99999999999999999999, usec = 0 }",
                            "{ sec = 1634047554, usec = 1000000 }", "garbage"})
    EXPECT_EQ(parse_boottime(value), std::nullopt) << value;
  // The -n form, without the name.
  EXPECT_EQ(parse_boottime("{ sec = 1634047554, usec = 237429 } Tue Oct 12 08:05:54 2021"),
            (BootTime{1634047554, 237429}));
}

// An unreadable boot time is no uptime at all, not the seconds since 1970.
TEST(UptimeSecs, UnknownOrFutureBootIsZero) {
  // Now is three days and 0.5 s after the boot second; with the boot's 0.170494 s fraction the
  // difference is 259200.33, truncated to 259200.
  const double now = 1658702523.0 + 3 * 86400 + 0.5;
  EXPECT_EQ(uptime_secs(now, BootTime{1658702523, 170494}), 3u * 86400);
  EXPECT_EQ(uptime_secs(now, std::nullopt), 0u);
  // A boot time after now gives 0 instead of wrapping.
  EXPECT_EQ(uptime_secs(now, BootTime{1758702523, 0}), 0u);
  // The zero boot time is rejected by parse_boottime, so uptime_secs sees nothing and answers 0
  // rather than the seconds since 1970.
  auto boot = parse_boottime(*sysctl_value("kern.boottime: { sec = 0, usec = 0 } Thu Jan  1 00:00:00 1970", "kern.boottime"));
  EXPECT_EQ(uptime_secs(now, boot), 0u);
}

TEST(ParseSwapusage, Table) {
  // One binary megabyte, 1048576 bytes.
  constexpr std::uint64_t M = 1024 * 1024;
  struct Case {
    const char* value;
    std::optional<SwapUsage> want;
  };
  // 259.75M is written as 259M plus 3M/4 so the case needs no floating point; 2.00G must equal
  // 2048M, a missing free field fails the whole reading, and a negative or nan number is expected
  // to be rejected.
  const Case cases[] = {
      {"total = 1024.00M  used = 259.75M  free = 764.25M  (encrypted)", SwapUsage{1024 * M, 259 * M + 3 * M / 4, 764 * M + M / 4}},
      {"total = 0.00M  used = 0.00M  free = 0.00M  (encrypted)", SwapUsage{0, 0, 0}},
      {"total = 2.00G  used = 1536.00M  free = 512.00M", SwapUsage{2048 * M, 1536 * M, 512 * M}},
      {"total = 1024.00M  used = 259.75M", std::nullopt},
      {"total = -1.00M  used = 0.00M  free = 0.00M", std::nullopt},
      {"total = nanM  used = 0.00M  free = 0.00M", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_swapusage(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace nimbra
