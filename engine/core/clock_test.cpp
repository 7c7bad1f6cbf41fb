/*
 * Checks the millisecond conversion against fixed points, and checks that the two clocks, read one
 * after the other, agree within two seconds.
 */
#include "engine/core/clock.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

TEST(NowMillis, Table) {
  using namespace std::chrono;
  const std::pair<system_clock::time_point, std::uint64_t> cases[] = {
      {system_clock::time_point{}, 0},
      {system_clock::time_point{milliseconds(1'700'000'000'123)}, 1'700'000'000'123},
      {system_clock::time_point{microseconds(1'999)}, 1},
      {system_clock::time_point{seconds(-5)}, 0},
  };
  // Includes 1999 µs truncating to 1 ms and five seconds before 1970 clamping to 0.
  for (auto [t, want] : cases) EXPECT_EQ(millis_since_epoch(t), want);
  EXPECT_GT(now_millis(), 1'600'000'000'000u);
}

TEST(NowUnixSeconds, AgreesWithTheMillisecondClock) {
  std::int64_t secs = now_unix_seconds();
  std::uint64_t millis = now_millis();
  // Seconds are read first, so they should not pass the later millisecond reading divided down to
  // seconds.
  EXPECT_LE(static_cast<std::uint64_t>(secs), millis / 1000);
  EXPECT_GE(static_cast<std::uint64_t>(secs) + 2, millis / 1000);
}

}  // namespace
}  // namespace nimbra
