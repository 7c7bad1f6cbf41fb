// The application-support folder ("~/Library/Application Support/Nimbra Pro") where the
// engine keeps its JSON files, and the wall-clock time in milliseconds that stamps
// trash sessions.
//
//   auto dir = app_data_dir();   // created on every call when missing
//   std::string file = join_path(*dir, "whitelist.json");
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/core/error.h"

namespace nimbra {

// Looked up and created anew on every call; no home folder gives the `io` error
// "Cannot find app support dir".
CoreResult<std::string> app_data_dir();

// Milliseconds since the Unix epoch; 0 for a clock set before 1970.
std::uint64_t now_millis();
std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point t);

}  // namespace nimbra
