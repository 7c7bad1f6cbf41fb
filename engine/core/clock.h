// The wall clock, read in the units the engine stamps with: milliseconds for trash
// sessions and set-aside files, whole seconds for ages compared with tool output.
//
//   std::uint64_t stamp = now_millis();
//   std::int64_t now = now_unix_seconds();
#pragma once

#include <chrono>
#include <cstdint>

namespace nimbra {

// Milliseconds since the Unix epoch; 0 for a clock set before 1970.
std::uint64_t now_millis();
std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point t);

// Whole seconds since the Unix epoch (negative before 1970).
std::int64_t now_unix_seconds();

}  // namespace nimbra
