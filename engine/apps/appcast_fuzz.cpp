// Update feeds as fetched from the network: the item search, element texts, attributes and
// the version order that picks the best item.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/apps/appcast.h"
#include "engine/core/version_order.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)read_appcast(text);
  (void)tag_attribute(text, "sparkle:version");
  const auto half = text.substr(0, size / 2);
  const auto rest = text.substr(size / 2);
  // An order: antisymmetric and reflexive on any pair of texts.
  if ((compare_versions(half, rest) < 0) != (compare_versions(rest, half) > 0)) std::abort();
  if (compare_versions(half, half) != 0) std::abort();
  return 0;
}
