// The property-list reader on arbitrary bytes: the encoding marks, the nesting scan with
// its keys given again, the walk of a binary list's references and what they build (also
// under small limits, so the fuzzer reaches them), then libplist on whatever passes.
#include <plist/plist.h>

#include <cstdint>
#include <string_view>

#include "engine/core/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)xml_elements_within(bytes, 8, 64, 4096, 2);
  (void)binary_property_list_within(bytes, 8, 64, 4096);
  (void)property_list_xml_text(bytes);
  if (PlistNode root = parse_property_list(bytes, kPreferencesSizeLimit)) {
    plist_t copy = plist_copy(static_cast<plist_t>(root.get()));
    plist_free(copy);
  }
  return 0;
}
