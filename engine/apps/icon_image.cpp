/*
 * Decodes PNG bytes of one fixed square size into 8-bit RGBA and encodes RGBA back to PNG, both
 * through libpng's simplified png_image interface, and resamples RGBA with a separable Lanczos-3
 * filter. The resampler has make_taps build a table of source ranges and normalised weights once
 * per axis. It then runs a horizontal pass into a buffer of doubles and a vertical pass that
 * rounds and clamps each channel to a byte.
 */
#include "engine/apps/icon_image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nimbra {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 3.0;

// Normalised sinc, sin(pi x) / (pi x); the zero case returns the limit 1 instead of dividing 0 by
// 0.
double sinc(double x) {
  if (x == 0.0) return 1.0;
  double px = kPi * x;
  return std::sin(px) / px;
}

// The kernel is zero at and beyond distance 3 on either side.
double lanczos3(double x) {
  x = std::fabs(x);
  return x < kRadius ? sinc(x) * sinc(x / kRadius) : 0.0;
}

struct Taps {
  std::size_t first = 0;
  std::vector<double> weights;
};

// For every output position, the source range it reads and the normalised weights.
std::vector<Taps> make_taps(std::uint32_t src, std::uint32_t dst) {
  // When shrinking, the ratio is above 1 and widens the kernel so it also acts as a low-pass
  // filter; when enlarging, scale stays 1. Example: src 128, dst 64 gives ratio 2, scale 2,
  // support 6; output 0 has center 1.0, lo floor(-5) clamped to 0, hi ceil(7) = 7, so source
  // pixels 0..6 with weights lanczos3((j - 0.5) / 2).
  const double ratio = static_cast<double>(src) / dst;
  const double scale = std::max(ratio, 1.0);
  const double support = kRadius * scale;
  std::vector<Taps> out(dst);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double center = (i + 0.5) * ratio;
    auto lo = static_cast<long>(std::floor(center - support));
    auto hi = static_cast<long>(std::ceil(center + support));
    lo = std::max(lo, 0L);
    hi = std::min(hi, static_cast<long>(src));
    Taps& t = out[i];
    t.first = static_cast<std::size_t>(lo);
    double sum = 0;
    for (long j = lo; j < hi; ++j) {
      double w = lanczos3((j + 0.5 - center) / scale);
      t.weights.push_back(w);
      sum += w;
    }
    // Dividing by the sum makes the weights add to 1 even where the range was clipped at an edge,
    // so a flat colour stays flat; a zero sum leaves them as they are.
    if (sum != 0)
      for (double& w : t.weights) w /= sum;
  }
  return out;
}

// The negative lobes of the kernel can push a sum below 0 or above 255, hence the clamp after
// rounding to nearest.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

bool has_png_signature(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSig, 8) == 0;
}

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes, std::uint32_t side) {
  if (!has_png_signature(bytes)) return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Only the header is read here, which fills width and height, so a wrong size is refused before
  // any pixel buffer is allocated.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  if (png.width != side || png.height != side) {
    png_image_free(&png);
    return std::nullopt;
  }
  // Set after the header is read so libpng converts whatever colour type is stored into RGBA;
  // PNG_IMAGE_SIZE depends on this format, so the order matters.
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image{side, side, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

std::optional<std::string> encode_png_rgba(const RgbaImage& image) {
  // The pixel buffer must hold exactly width * height * 4 bytes, because libpng reads it with no
  // length of its own.
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only measures the encoded size; the second writes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
  // The second call may report a smaller size than the estimate, so the string is cut to what was
  // actually written.
  out.resize(size);
  return out;
}

RgbaImage resize_lanczos3(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t sw = image.width, sh = image.height;
  // Horizontal pass into floating point, then the vertical pass into bytes.
  auto htaps = make_taps(sw, width);
  // mid holds width * source-height pixels as unclamped doubles, so overshoot from the first pass
  // is rounded only once, at the end.
  std::vector<double> mid(static_cast<std::size_t>(width) * sh * 4);
  for (std::uint32_t y = 0; y < sh; ++y) {
    const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * sw * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& t = htaps[x];
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const std::uint8_t* p = row + (t.first + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
      }
      double* out = mid.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      std::copy(acc, acc + 4, out);
    }
  }
  auto vtaps = make_taps(sh, height);
  RgbaImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& t = vtaps[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        // Rows of mid are already resampled to the output width, so width is the row stride here,
        // not the source width.
        const double* p = mid.data() + ((t.first + k) * width + x) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * p[c];
      }
      std::uint8_t* dst = out.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      for (int c = 0; c < 4; ++c) dst[c] = to_byte(acc[c]);
    }
  }
  return out;
}

}  // namespace nimbra
