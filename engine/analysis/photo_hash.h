// The difference hash (dHash) of a photo: a tent-filtered 9 × 8 grey copy, one bit per
// horizontal neighbour pair, so re-saved, resized and slightly edited copies land a few
// bits apart while different pictures land far apart.
//
//   auto h = photo_dhash(path);                    // nothing when the photo is unreadable
//   if (h && hamming_distance(h->hash, other) <= 8) ...
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/analysis/photo_loader.h"

namespace nimbra {

struct PhotoHash {
  std::uint64_t hash = 0;
  std::uint32_t width = 0;   // the full-size image, as the loader reports it
  std::uint32_t height = 0;
};

// The pixels resized to `out_w` × `out_h` with a separable triangle filter (rows' direction
// first, into floating point, then columns'), rounded and clamped at the end; the channel
// layout is kept. An image already of that size comes back unchanged.
LoadedImage resize_tent(const LoadedImage& image, std::uint32_t out_w, std::uint32_t out_h);

// The hash of decoded pixels: 9 × 8 tent resize, Rec. 709 grey, bit set when the right
// neighbour is strictly darker; the top-left pair is the most significant bit.
std::uint64_t dhash_of_pixels(const LoadedImage& image);

// Loads the photo for a side of 64 pixels (within `budget` when given) and hashes it.
std::optional<PhotoHash> photo_dhash(const std::string& path, DecodeBudget* budget = nullptr);

inline std::uint32_t hamming_distance(std::uint64_t a, std::uint64_t b) {
  return static_cast<std::uint32_t>(std::popcount(a ^ b));
}

}  // namespace nimbra
