// The property-list reader of bundles on arbitrary bytes (XML or binary form), and the text
// lookups made on what it gives.
#include <cstdint>
#include <vector>


#include "engine/clean/app_index.h"
#include "engine/core/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::vector<char> bytes(data, data + size);
  if (auto dict = parse_plist_dictionary(bytes, kInfoPlistSizeLimit)) {
    for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "CFBundleIconFile",
                            "CFBundleShortVersionString"})
      (void)plist_string(*dict, key);
  }
  return 0;
}
