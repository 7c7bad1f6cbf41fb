// Thumbnails of photos for the similar-photos grid: the photo is checked (inside the home
// folder, a regular photo file, not a link), loaded at about the side asked for, fitted
// into a square by area averaging and sent inline as a JPEG data URL.
//
//   auto url = photo_thumbnail_worker("/Users/me/Pictures/a.jpg", 256);
//   // "data:image/jpeg;base64,/9j/4AAQ..."
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/analysis/photo_loader.h"
#include "engine/core/error.h"

namespace nimbra {

inline constexpr std::uint32_t kThumbnailDefaultSide = 256;
inline constexpr std::uint32_t kThumbnailMinSide = 32;
inline constexpr std::uint32_t kThumbnailMaxSide = 512;
inline constexpr int kThumbnailQuality = 78;
inline constexpr const char* kUnreadableImage = "imagem ilegível";

// Bounds how many decodes run at once: a grid of photos asks for all its thumbnails
// together, and one full-size decode can take hundreds of megabytes.
class DecodeGate {
 public:
  explicit DecodeGate(unsigned limit);  // at least 1
  void acquire();                       // waits for a free turn
  void release();

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  unsigned limit_;
  unsigned running_ = 0;
};

// Holds one turn of a gate for its lifetime.
class DecodeTurn {
 public:
  explicit DecodeTurn(DecodeGate& gate) : gate_(gate) { gate_.acquire(); }
  ~DecodeTurn() { gate_.release(); }
  DecodeTurn(const DecodeTurn&) = delete;
  DecodeTurn& operator=(const DecodeTurn&) = delete;

 private:
  DecodeGate& gate_;
};

// The gate of the thumbnails: as many turns as processors.
DecodeGate& thumbnail_decode_gate();

// 256 when absent, else clamped to 32..512.
std::uint32_t thumbnail_side(std::optional<std::uint32_t> max_side);

// The pixels fitted into side × side keeping the aspect ratio (smaller images grow), by an
// area average in which each source pixel falls into exactly one target pixel.
LoadedImage fit_area_average(const LoadedImage& image, std::uint32_t side);

// Baseline JPEG of the pixels as 8-bit RGB (alpha dropped, not blended), or the encoder's text.
Result<std::string, std::string> encode_jpeg(const LoadedImage& image, int quality);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

// The thumbnail of the photo at `path` (used as given) as "data:image/jpeg;base64,...".
// No more decodes run at once than there are processors; the others wait their turn.
CoreResult<std::string> photo_thumbnail_worker(const std::string& path, std::optional<std::uint32_t> max_side);

}  // namespace nimbra
