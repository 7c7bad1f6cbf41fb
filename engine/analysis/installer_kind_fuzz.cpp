// The central-directory scan of a zip's tail on arbitrary bytes, and the extension test on
// the same bytes taken as a name.
#include <cstdint>
#include <string_view>

#include "engine/analysis/installer_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)nimbra::zip_tail_names_installer(bytes);
  (void)nimbra::has_installer_extension(bytes);
  return 0;
}
