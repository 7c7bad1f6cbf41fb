// Privacy ids as the interface sends them, on arbitrary bytes: only the exact ids parse,
// and a parsed id names its owner and kind again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/clean/privacy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto info = parse_privacy_id(text);
  if (info && info->owner + ":" + std::string(privacy_kind_name(info->kind)) != text) std::abort();
  return 0;
}
