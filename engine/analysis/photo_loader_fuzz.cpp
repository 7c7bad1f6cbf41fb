// Every image decoder on arbitrary bytes (each rejects what is not its format), plus the
// signature check and the image tool's size reader: an answer or nothing, never a crash,
// and decoded pixels always match the size they claim.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/analysis/photo_hash.h"
#include "engine/analysis/photo_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbra;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)sniff_image_format(bytes.substr(0, 16));
  for (ImageFormat format : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Gif, ImageFormat::WebP,
                             ImageFormat::Bmp, ImageFormat::Tiff}) {
    // A small limit: a few header bytes may honestly claim hundreds of megabytes, which only
    // slows the search down.
    auto image = decode_image(bytes, format, 64, 16u << 20);
    if (!image) continue;
    if (image->pixels.size() != std::size_t{image->pixel_width} * image->pixel_height * image->channels) std::abort();
    (void)dhash_of_pixels(*image);
  }
  (void)sips_dimension(bytes, "pixelWidth");
  return 0;
}
