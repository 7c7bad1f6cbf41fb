/*
 * Reads the system wall clock as milliseconds since 1970, clamped to zero before then, or as
 * signed whole seconds; duration_cast truncates, so 1999 µs gives 1 ms.
 */
#include "engine/core/clock.h"

namespace nimbra {

std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint64_t now_millis() { return millis_since_epoch(std::chrono::system_clock::now()); }

std::int64_t now_unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace nimbra
