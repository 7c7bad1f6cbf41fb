// The assistant preferences file on arbitrary bytes: the JSON reader with its rule on
// repeated keys, then the record's reader.
#include <cstdint>
#include <string_view>

#include "engine/assistant/assistant_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  if (auto prefs = assistant_prefs_from_text(std::string_view(reinterpret_cast<const char*>(data), size)))
    (void)to_json(*prefs);
  return 0;
}
