// The photo-hash cache reader on arbitrary bytes: refuse or accept, never crash, and what it
// accepts writes out compactly and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/analysis/photo_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entries = read_photo_hash_cache(text);
  if (!entries) return 0;
  std::string written = photo_hash_cache_text(*entries);
  auto again = read_photo_hash_cache(written);
  if (!again) std::abort();
  if (*again != *entries) std::abort();
  return 0;
}
