// Readers of the Linux kernel's text files under /proc, as pure functions so they can be
// tested on recorded samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_info.h"

namespace nimbra::platform::procfs {

// /proc/meminfo mapped onto the macOS memory categories; nothing without a MemTotal line.
std::optional<MemoryFigures> parse_meminfo(std::string_view text);

// /proc/pressure/memory mapped onto the macOS pressure levels (1, 2, 4); nothing when
// the text has no readable "some" line.
std::optional<std::uint32_t> pressure_level_from_psi(std::string_view text);

// The process name: the kernel's name, or the executable's file name when the kernel's
// is its 15-byte truncation.
std::string process_name(std::string_view comm, std::string_view exe_path);

// The executable path as the exe link reads, without the kernel's " (deleted)" mark.
std::string_view exe_path_from_link(std::string_view link);

}  // namespace nimbra::platform::procfs
