// Group ids as the interface sends them, on arbitrary bytes: a parsed id always names one
// of the three buckets and a key that stays inside its folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/clean/clean_group.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto id = parse_breakdown_id(text);
  if (!id) return 0;
  if (id->key.empty() || id->key == "." || id->key == ".." || id->key.find('/') != std::string::npos ||
      id->key.find('\0') != std::string::npos || id->bucket + "/" + id->key != text)
    std::abort();
  return 0;
}
