// The ICNS reader on arbitrary bytes: the index, the element choice, the decoding, and for
// small results the resampling and PNG encoding an icon goes through.
#include <cstdint>

#include "engine/apps/icns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  MemoryBytes bytes({data, size});
  if (auto image = decode_icns_icon(bytes); image && image->width <= 128)
    (void)encode_png_rgba(resize_lanczos3(*image, 64, 64));
  (void)unpack_icns_rgb({data, size}, 16 * 16);
  return 0;
}
