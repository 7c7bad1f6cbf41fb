/*
 * Shrinks decoded pixels with a separable triangle filter and turns a 9 × 8 grey copy into a
 * 64-bit difference hash. tent_taps precomputes, for every output index of one axis, the first
 * contributing input and its normalised weights. resize_tent applies these taps over rows into a
 * buffer of doubles, then over columns into bytes. dhash_of_pixels resizes, greys and compares
 * neighbours; photo_dhash feeds it an image loaded for a 64-pixel side and passes on the loader's
 * full-size dimensions.
 */
#include "engine/analysis/photo_hash.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nimbra {

namespace {

// The contributing inputs and their normalised weights for each output index of one axis.
struct Taps {
  std::size_t first = 0;
  std::vector<double> weights;
};

// Maps n inputs to m outputs. When shrinking, scale widens the tent to the ratio so each output
// covers every input it stands for; when enlarging, it stays at 1. For n = 6, m = 3: ratio 2,
// output 0 centred at 1.0, window 0..2, weights 0.75, 0.75, 0.25.
std::vector<Taps> tent_taps(std::size_t n, std::size_t m) {
  double ratio = static_cast<double>(n) / static_cast<double>(m);
  double scale = std::max(ratio, 1.0);
  std::vector<Taps> taps(m);
  for (std::size_t o = 0; o < m; ++o) {
    // The centre is in edge coordinates, while input i sits at i + 0.5; that offset is why the
    // weight below measures from centre - 0.5.
    double centre = (static_cast<double>(o) + 0.5) * ratio;
    double lo = std::floor(centre - scale);
    std::size_t first = static_cast<std::size_t>(std::clamp(lo, 0.0, static_cast<double>(n - 1)));
    double hi = std::ceil(centre + scale);
    // end is at least first + 1, so every output has one tap even at the edges; clamping first to
    // n - 1 needs n ≥ 1, which resize_tent ensures before calling.
    std::size_t end = static_cast<std::size_t>(std::clamp(hi, static_cast<double>(first + 1), static_cast<double>(n)));
    Taps& t = taps[o];
    t.first = first;
    double sum = 0;
    for (std::size_t i = first; i < end; ++i) {
      double w = std::max(0.0, 1.0 - std::abs((static_cast<double>(i) - (centre - 0.5)) / scale));
      t.weights.push_back(w);
      sum += w;
    }
    // After normalising, the weights sum to 1, so a flat input comes out unchanged.
    if (sum > 0)
      for (double& w : t.weights) w /= sum;
  }
  return taps;
}

}  // namespace

LoadedImage resize_tent(const LoadedImage& image, std::uint32_t out_w, std::uint32_t out_h) {
  const std::size_t w = image.pixel_width, h = image.pixel_height, c = image.channels;
  // Returns a copy, so a 9 × 8 image is hashed from its own pixels without any filtering.
  if (w == out_w && h == out_h) return image;
  LoadedImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixel_width = out_w;
  out.pixel_height = out_h;
  out.channels = image.channels;
  // Sized before the zero check, so an empty source gives zero pixels of the requested size.
  out.pixels.resize(std::size_t{out_w} * out_h * c);
  if (w == 0 || h == 0 || out_w == 0 || out_h == 0) return out;

  // Along the rows' direction first: h rows to out_h rows, kept in floating point.
  std::vector<Taps> vertical = tent_taps(h, out_h);
  // Intermediate image: full width, output height, not rounded.
  std::vector<double> middle(w * out_h * c, 0.0);
  for (std::size_t y = 0; y < out_h; ++y) {
    const Taps& t = vertical[y];
    double* dst = &middle[y * w * c];
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      const std::uint8_t* src = &image.pixels[(t.first + k) * w * c];
      double wt = t.weights[k];
      for (std::size_t i = 0; i < w * c; ++i) dst[i] += wt * src[i];
    }
  }
  // Then along the columns' direction: w columns to out_w, rounded and clamped at the end.
  std::vector<Taps> horizontal = tent_taps(w, out_w);
  for (std::size_t y = 0; y < out_h; ++y) {
    for (std::size_t x = 0; x < out_w; ++x) {
      const Taps& t = horizontal[x];
      for (std::size_t ch = 0; ch < c; ++ch) {
        double v = 0;
        for (std::size_t k = 0; k < t.weights.size(); ++k) v += t.weights[k] * middle[(y * w + t.first + k) * c + ch];
        // Rounding happens only here, once, so the first pass adds no rounding error.
        out.pixels[(y * out_w + x) * c + ch] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
      }
    }
  }
  return out;
}

std::uint64_t dhash_of_pixels(const LoadedImage& image) {
  LoadedImage small = resize_tent(image, 9, 8);
  const std::size_t c = small.channels;
  // With no channels there is nothing to read; an empty source resizes to zeros and hashes to 0
  // anyway.
  if (small.pixels.size() < 9 * 8 * c || c == 0) return 0;
  std::uint8_t grey[8][9];
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 9; ++x) {
      const std::uint8_t* px = &small.pixels[(y * 9 + x) * c];
      // Integer Rec. 709 weights, floored: (255, 50, 0) gives (542130 + 357600) / 10000 = 89. A
      // 4-channel image takes its first three as RGB and ignores alpha.
      if (c >= 3)
        grey[y][x] = static_cast<std::uint8_t>((2126u * px[0] + 7152u * px[1] + 722u * px[2]) / 10000u);
      else
        grey[y][x] = px[0];  // grey keeps its channel; alpha is ignored
    }
  }
  std::uint64_t hash = 0;
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) hash = (hash << 1) | (grey[y][x + 1] < grey[y][x] ? 1u : 0u);
  return hash;
}

std::optional<PhotoHash> photo_dhash(const std::string& path, DecodeBudget* budget) {
  // The loader's width and height stay the file's full size, even though the pixels are reduced.
  auto image = load_image_scaled(path, 64, budget);
  if (!image) return std::nullopt;
  return PhotoHash{dhash_of_pixels(*image), image->width, image->height};
}

}  // namespace nimbra
