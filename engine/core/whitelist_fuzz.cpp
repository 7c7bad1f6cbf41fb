// The whitelist file reader on arbitrary bytes.
#include <cstdint>
#include <string_view>

#include "engine/core/whitelist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto wl = nimbra::read_whitelist_text(std::string_view(reinterpret_cast<const char*>(data), size));
  // Only bytes the reader accepts reach is_whitelisted, with a fixed target and path; the answer
  // is discarded.
  if (wl) (void)nimbra::is_whitelisted(*wl, "system_caches", "Library/Caches/x");
  return 0;
}
