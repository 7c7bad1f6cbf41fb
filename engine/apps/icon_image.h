// The small image toolbox of application icons: 8-bit RGBA pixels, PNG in and out
// (libpng) and a separable Lanczos-3 resampler.
//
//   auto img = decode_png_rgba(bytes, 128);         // nothing unless it is 128 x 128
//   auto png = encode_png_rgba(resize_lanczos3(*img, 64, 64));
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nimbra {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, rows top to bottom
};

bool has_png_signature(std::span<const std::uint8_t> bytes);

// A PNG of exactly `side` x `side` pixels as RGBA; nothing for other sizes or bad data.
// The size is checked before any pixel memory is taken.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes, std::uint32_t side);

// An 8-bit RGBA PNG (colour type 6, not interlaced); nothing when encoding fails.
std::optional<std::string> encode_png_rgba(const RgbaImage& image);

// Lanczos kernel of radius 3, widened by the reduction factor when shrinking; weights
// normalised. Both sizes must be above 0.
RgbaImage resize_lanczos3(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace nimbra
