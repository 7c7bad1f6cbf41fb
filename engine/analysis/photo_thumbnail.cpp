/*
 * Turns a photo path into a JPEG data URL. photo_thumbnail_worker first checks the path, then
 * takes a turn from the shared DecodeGate, loads the picture near the wanted side, resizes it with
 * fit_area_average and encodes it with encode_jpeg and base64_encode. The resize works one axis at
 * a time: area_spans computes the spans for each axis once, and sample reads them. DecodeGate
 * counts running decodes under a mutex and wakes one waiter on each release.
 */
#include "engine/analysis/photo_thumbnail.h"
#include "platform/file_reads.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <turbojpeg.h>

#include "engine/core/paths.h"

namespace nimbra {

namespace {


// For each output index: the source range [first, end) to average, or, when it holds no whole
// source pixel, the two neighbours `first`, `first + 1` mixed by `mix`.
struct Span {
  std::size_t first = 0;
  std::size_t end = 0;
  double mix = 0;
};

// Output o covers source interval [o·n/m, (o+1)·n/m), and it takes the whole pixels from ceil(lo)
// up to ceil(hi). Those ranges tile 0..n, so each source pixel belongs to exactly one span.
// Example: n=2, m=4 gives output 1 lo 0.5 and hi 1, an empty range, so it mixes pixels 0 and 1 at
// 0.5. The caller guarantees n ≥ 1.
std::vector<Span> area_spans(std::size_t n, std::size_t m) {
  double ratio = static_cast<double>(n) / static_cast<double>(m);
  std::vector<Span> spans(m);
  for (std::size_t o = 0; o < m; ++o) {
    double lo = static_cast<double>(o) * ratio, hi = static_cast<double>(o + 1) * ratio;
    std::size_t first = std::min(n, static_cast<std::size_t>(std::ceil(lo)));
    std::size_t end = std::min(n, static_cast<std::size_t>(std::ceil(hi)));
    if (end > first) {
      spans[o] = {first, end, 0};
    } else {
      // Clamping to n-1 keeps the last outputs in range when enlarging, where lo can reach the
      // final pixel.
      std::size_t left = std::min(n - 1, static_cast<std::size_t>(std::floor(lo)));
      spans[o] = {left, left, lo - std::floor(lo)};
    }
  }
  return spans;
}

// `stride` and `offset` let one routine read a channel along a row (stride c) or down a column of
// the intermediate buffer (stride tw·c).
double sample(const std::vector<double>& line, std::size_t n, std::size_t stride, std::size_t offset, const Span& s) {
  if (s.end > s.first) {
    double sum = 0;
    for (std::size_t i = s.first; i < s.end; ++i) sum += line[i * stride + offset];
    return sum / static_cast<double>(s.end - s.first);
  }
  // On the last source pixel the right neighbour clamps to itself, so the mix returns that pixel
  // unchanged.
  std::size_t right = std::min(n - 1, s.first + 1);
  return (1 - s.mix) * line[s.first * stride + offset] + s.mix * line[right * stride + offset];
}

}  // namespace

// hardware_concurrency may return 0, so the limit is raised to at least 1; otherwise acquire would
// wait forever.
DecodeGate::DecodeGate(unsigned limit) : limit_(std::max(1u, limit)) {}

void DecodeGate::acquire() {
  std::unique_lock lock(mutex_);
  free_.wait(lock, [&] { return running_ < limit_; });
  ++running_;
}

void DecodeGate::release() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // One freed turn wakes one waiter; the predicate in acquire makes it recheck the count.
  free_.notify_one();
}

DecodeGate& thumbnail_decode_gate() {
  static DecodeGate gate(std::thread::hardware_concurrency());
  return gate;
}

std::uint32_t thumbnail_side(std::optional<std::uint32_t> max_side) {
  if (!max_side) return kThumbnailDefaultSide;
  return std::clamp(*max_side, kThumbnailMinSide, kThumbnailMaxSide);
}

LoadedImage fit_area_average(const LoadedImage& image, std::uint32_t side) {
  const std::size_t w = image.pixel_width, h = image.pixel_height, c = image.channels;
  LoadedImage out;
  // The logical width and height are copied unchanged; only the pixel dimensions change.
  out.width = image.width;
  out.height = image.height;
  out.channels = image.channels;
  // Returning early here also ensures that area_spans and sample never see n = 0.
  if (w == 0 || h == 0 || c == 0) return out;
  double ratio = std::min(static_cast<double>(side) / w, static_cast<double>(side) / h);
  // The tighter ratio fits the longer side to `side`. Example: 800×600 into 256 gives ratio 0.32,
  // so 256×192. Each side is at least 1.
  std::size_t tw = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(w * ratio)));
  std::size_t th = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(h * ratio)));
  out.pixel_width = static_cast<std::uint32_t>(tw);
  out.pixel_height = static_cast<std::uint32_t>(th);
  out.pixels.resize(tw * th * c);

  // Columns first (each source row to tw columns), then rows, in floating point.
  std::vector<Span> cols = area_spans(w, tw), rows = area_spans(h, th);
  // `across` holds h rows of tw resized columns as doubles, so rounding happens once, at the final
  // store.
  std::vector<double> src(w * c), across(tw * c * h);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < w * c; ++i) src[i] = image.pixels[y * w * c + i];
    for (std::size_t x = 0; x < tw; ++x)
      for (std::size_t ch = 0; ch < c; ++ch) across[(y * tw + x) * c + ch] = sample(src, w, c, ch, cols[x]);
  }
  for (std::size_t x = 0; x < tw; ++x) {
    for (std::size_t ch = 0; ch < c; ++ch) {
      for (std::size_t y = 0; y < th; ++y) {
        double v = sample(across, h, tw * c, x * c + ch, rows[y]);
        out.pixels[(y * tw + x) * c + ch] = static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
      }
    }
  }
  return out;
}

Result<std::string, std::string> encode_jpeg(const LoadedImage& image, int quality) {
  const std::size_t w = image.pixel_width, h = image.pixel_height, c = image.channels;
  // Short pixel buffers are refused before any indexing.
  if (w == 0 || h == 0 || c == 0 || image.pixels.size() < w * h * c) return err(std::string("empty image"));
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (std::size_t i = 0; i < w * h; ++i) {
    const std::uint8_t* px = &image.pixels[i * c];
    // With fewer than three channels the first is copied to all three; a fourth channel is
    // skipped.
    bool colour = c >= 3;
    rgb[i * 3] = px[0];
    rgb[i * 3 + 1] = colour ? px[1] : px[0];
    rgb[i * 3 + 2] = colour ? px[2] : px[0];
  }
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
  if (!tj) return err(std::string(tjGetErrorStr2(nullptr)));
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // libjpeg's quality scaling: 78 scales the Annex K tables to 44 %, clamped to 1..255.
  int rc = tjCompress2(tj.get(), rgb.data(), static_cast<int>(w), 0, static_cast<int>(h), TJPF_RGB, &jpeg, &size,
                       TJSAMP_420, quality, 0);
  // Taking ownership before the rc check frees the output buffer on the error path too.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
  if (rc != 0) return err(std::string(tjGetErrorStr2(tj.get())));
  return std::string(reinterpret_cast<const char*>(jpeg), size);
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  // One or two leftover bytes give two or three characters plus padding, e.g. "fo" gives "Zm8=".
  if (std::size_t rest = bytes.size() - i) {
    std::uint32_t v = std::uint8_t(bytes[i]) << 16;
    if (rest == 2) v |= std::uint8_t(bytes[i + 1]) << 8;
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += rest == 2 ? table[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

CoreResult<std::string> photo_thumbnail_worker(const std::string& path, std::optional<std::uint32_t> max_side) {
  auto home = home_dir();
  if (!home) return err(CoreError::no_home());
  struct stat st{};
  // lstat does not follow links, so a symbolic link is caught here before canonicalisation could
  // resolve it. A missing file fails with its errno.
  if (reads::lstat(path.c_str(), &st) != 0) return err(CoreError::io_errno(errno));
  if (S_ISLNK(st.st_mode)) return err(CoreError::from_api(err_symlink_unsupported(path)));
  if (!S_ISREG(st.st_mode) || !is_photo_extension(path)) return err(CoreError::unsafe_path(path));
  auto canonical = canonical_path(path);
  if (!canonical) return err(std::move(canonical).error());
  auto canonical_home = canonical_path(*home);
  if (!canonical_home) return err(std::move(canonical_home).error());
  // Both paths are canonicalised so the containment test compares resolved paths.
  if (!path_is_inside(*canonical, *canonical_home)) return err(CoreError::from_api(err_outside_home(path)));

  std::uint32_t side = thumbnail_side(max_side);
  // The turn is held until return, so it covers loading, resizing and encoding.
  DecodeTurn turn(thumbnail_decode_gate());
  // The resolved path is the one checked above.
  auto image = load_image_scaled(*canonical, static_cast<std::uint16_t>(side));
  // Every load failure becomes the same I/O error, with kUnreadableImage as its text.
  if (!image) return err(CoreError::io(kUnreadableImage));
  auto jpeg = encode_jpeg(fit_area_average(*image, side), kThumbnailQuality);
  if (!jpeg) return err(CoreError::io(jpeg.error()));
  return "data:image/jpeg;base64," + base64_encode(*jpeg);
}

}  // namespace nimbra
