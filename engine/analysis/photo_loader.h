// The engine's one way of turning a photo file into pixels at roughly the size needed:
// JPEG decoded at a reduced scale, HEIC/HEIF converted to a small JPEG by the system's
// image tool, PNG, GIF, WebP, BMP and TIFF decoded whole within a memory limit.
//
//   auto image = load_image_scaled(path, 64);   // nothing when unreadable, for any reason
//   if (image) hash_pixels(*image);             // image->width: the full-size width
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

// Decoded pixels, 8 bits per sample, rows top to bottom without padding.
struct LoadedImage {
  std::uint32_t width = 0;         // the full-size image
  std::uint32_t height = 0;
  std::uint32_t pixel_width = 0;   // the pixels delivered (a reduced decode is smaller)
  std::uint32_t pixel_height = 0;
  std::uint8_t channels = 0;       // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
  std::vector<std::uint8_t> pixels;
  std::shared_ptr<void> reservation;  // its share of a DecodeBudget, given back with the pixels
};

enum class ImageFormat : std::uint8_t { Jpeg, Png, Gif, WebP, Bmp, Tiff };

// The image tool's time across one search (see DecodeBudget).
inline constexpr std::chrono::seconds kImageToolBudget{30};
// What a run of the image tool takes on a real photo, at most, and costs nothing when it
// gives one.
inline constexpr std::chrono::seconds kImageToolFreeRun{2};

// A decode never allocates more than this for its pixels.
inline constexpr std::uint64_t kImageAllocationLimit = 512ull << 20;

// The bytes that decodes running side by side may hold at once: each reserves what it is
// about to allocate (its pixels and working copies) and waits while the others hold the
// rest, so eight threads meeting eight huge images take turns instead of adding up. A
// decode needing more than the whole budget is refused at once.
//
// It also holds the image tool's time (HEIC photos): every run of the tool is taken from it,
// whole when the photo could not be read in the end (the tool failed, was killed at its
// limit, or exited well with nothing usable), beyond a real photo's time when it was read.
// Each run is limited to what is left, and once it is spent the photos that need the tool
// are passed over without a run. A tool that hangs or answers slowly thus costs a search
// about this once, however many photos wait.
class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t bytes, std::chrono::milliseconds image_tool_time = kImageToolBudget,
                        std::chrono::milliseconds free_run_time = kImageToolFreeRun)
      : total_(bytes),
        free_(bytes),
        free_run_ms_(free_run_time.count()),
        tool_time_left_ms_(image_tool_time.count()) {}
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;
  // Held until the last copy goes; empty (at once) when `bytes` exceeds the whole budget.
  std::shared_ptr<void> reserve(std::uint64_t bytes);
  std::uint64_t free_bytes() const;
  // The limit of the image tool's next run: what is left of its time, at most `cap`;
  // zero (or less) once spent.
  std::chrono::milliseconds image_tool_limit(std::chrono::milliseconds cap) const;
  // One photo's runs took `took`: all of it is spent, or when the photo was read what each
  // run took beyond `free_run_time`.
  void spend_image_tool_runs(const std::vector<std::chrono::milliseconds>& took, bool photo_read);

 private:
  void give_back(std::uint64_t bytes);
  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t free_;
  const std::int64_t free_run_ms_;
  std::atomic<std::int64_t> tool_time_left_ms_;
};

// What the hashing threads of one search share: room for two images of the largest size.
inline constexpr std::uint64_t kPhotoDecodeBudget = 2 * kImageAllocationLimit;

// "jpg", "jpeg", "png", "heic", "heif", "webp", "gif", "bmp", "tif", "tiff", compared
// after lower-casing; a name without an extension, or one that is not UTF-8, is no photo.
bool is_photo_extension(std::string_view path);

// The format named by the first bytes of a file (16 are enough), if any.
std::optional<ImageFormat> sniff_image_format(std::string_view head);

// Decodes a whole file's bytes. JPEG is decoded at the smallest of 1/8, 2/8, 4/8 whose
// side reaches `target_side`, else at full size; the others at full size. Corrupt,
// truncated data, or pixels above `limit` bytes, answer nothing.
// With a budget, the decode first reserves its allocation there (waiting for it).
std::optional<LoadedImage> decode_image(std::string_view bytes, ImageFormat format, std::uint16_t target_side,
                                        std::uint64_t limit = kImageAllocationLimit, DecodeBudget* budget = nullptr);

// Loads the photo at `path` for a target side of `target_side` pixels. Nothing for any
// failure: missing file, unknown format, corrupt data, a failed conversion.
std::optional<LoadedImage> load_image_scaled(const std::string& path, std::uint16_t target_side,
                                             DecodeBudget* budget = nullptr);

// The number on the first line of the image tool's output that names `key`
// ("  pixelWidth: 4032"), or nothing (a line that does not parse ends the search).
std::optional<std::uint32_t> sips_dimension(std::string_view text, std::string_view key);

}  // namespace nimbra
