// The JSON reader on arbitrary bytes: both forms must answer a value or a reason, never
// crash, and what they accept must write out again.
#include <cstdint>
#include <string_view>

#include "engine/core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto doc = nimbra::parse_json(text)) {
    (void)nimbra::to_json_text(*doc);
    (void)nimbra::to_pretty_json(*doc);
  }
  (void)nimbra::parse_json(text, [](const std::vector<std::string>& where, const std::string&) { return where.size() < 2; });
  return 0;
}
