// File flags from an entry's own metadata (the BSD `st_flags` word: dataless, hidden,
// immutable...). macOS reads them from the stat record; Linux has no such word and reads 0.
//
//   if (platform::file_flags(st) & 0x40000000) ...   // SF_DATALESS: cloud placeholder, not on disk
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace nimbra::platform {

std::uint32_t file_flags(const struct stat& st);

}  // namespace nimbra::platform
