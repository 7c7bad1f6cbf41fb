/*
 * Decodes a photo file into 8-bit pixels within a byte limit and, when a DecodeBudget is given,
 * within its shared memory and image-tool time. load_image_scaled chooses the route: HEIC/HEIF
 * goes through the platform image tool, which writes a small JPEG that is decoded here; a .jpg or
 * .jpeg name decodes as JPEG; for other names a known signature overrides the extension before
 * decode_image dispatches to a format decoder. Each decoder checks dimensions with fits_limit and
 * reserves the pixel bytes before allocating. The reservation token rides on the returned image,
 * so the bytes come back when its last copy goes.
 */
#include "engine/analysis/photo_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>

#include "base/system_roots.h"
#include "engine/core/outside_file.h"
#include "engine/core/paths.h"
#include "engine/core/runner.h"
#include "engine/core/text.h"

namespace nimbra {

namespace {

// Includes heic and heif, which have no in-process decoder and go through the image tool instead.
constexpr std::string_view kPhotoExtensions[] = {"jpg", "jpeg", "png", "heic", "heif",
                                                 "webp", "gif", "bmp", "tif", "tiff"};

// An extension that is not valid UTF-8 gives the empty string, which matches no format and no
// known extension.
std::string lower_extension(std::string_view path) {
  std::string_view ext = extension(path);
  if (!is_valid_utf8(ext)) return {};
  return ascii_lower(ext);
}

// Both sides must be non-zero and fit 32 bits, and the pixel bytes must stay within limit.
bool fits_limit(std::uint64_t width, std::uint64_t height, std::uint64_t channels, std::uint64_t limit) {
  return width > 0 && height > 0 && width <= 0xFFFF'FFFFull && height <= 0xFFFF'FFFFull &&
         width * height * channels <= limit;
}

// The budget's share for `bytes`: an empty share without a budget, nothing when refused.
std::optional<std::shared_ptr<void>> reserve_in(DecodeBudget* budget, std::uint64_t bytes) {
  // Without a budget the share is an empty pointer; the outer optional keeps "no budget" apart
  // from "refused".
  if (!budget) return std::shared_ptr<void>();
  auto share = budget->reserve(bytes);
  if (!share) return std::nullopt;
  return share;
}

// Pixel size and reported size start equal; the scaled JPEG path overwrites width and height
// afterwards. The buffer is zero-filled, which the GIF canvas relies on for transparency.
LoadedImage make_image(std::uint32_t width, std::uint32_t height, std::uint8_t channels,
                       std::shared_ptr<void> share = {}) {
  LoadedImage image;
  image.reservation = std::move(share);
  image.width = image.pixel_width = width;
  image.height = image.pixel_height = height;
  image.channels = channels;
  image.pixels.resize(std::size_t{width} * height * channels);
  return image;
}

// --- JPEG: turbojpeg reports every libjpeg error as a return value (it never exits) ---

struct TjHandle {
  // A failed initialisation leaves h null, which decode_jpeg checks before use.
  tjhandle h = tjInitDecompress();
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

// `target_side` absent: decode at full size.
std::optional<LoadedImage> decode_jpeg(std::string_view bytes, std::optional<std::uint16_t> target_side,
                                       std::uint64_t limit, DecodeBudget* budget) {
  // turbojpeg takes the length as unsigned long; the bound keeps it within 32 bits.
  if (bytes.empty() || bytes.size() > 0xFFFF'FFFFul) return std::nullopt;
  TjHandle tj;
  if (!tj.h) return std::nullopt;
  auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, src, bytes.size(), &width, &height, &subsamp, &colorspace) != 0) return std::nullopt;
  if (width <= 0 || height <= 0) return std::nullopt;

  // Takes the smallest of 1/8, 2/8 and 4/8 at which either side still reaches the target, else
  // full size. For 640 × 480 and target 64: (640 + 7) / 8 = 80 ≥ 64, so 1/8 and an 80 × 60 decode;
  // for 400 × 300, 1/8 gives 50 and 38, so 2/8 gives 100 × 75.
  int num = 8;  // scale num/8
  if (target_side) {
    for (int n : {1, 2, 4}) {
      // ceil(side × n / 8) ≥ target: the reduced decode still covers the target side
      if ((std::int64_t{width} * n + 7) / 8 >= *target_side || (std::int64_t{height} * n + 7) / 8 >= *target_side) {
        num = n;
        break;
      }
    }
  }
  tjscalingfactor factor{num, 8};
  int out_w = TJSCALED(width, factor), out_h = TJSCALED(height, factor);
  // Grey JPEGs decode to one channel; every other colour space is converted to RGB.
  bool grey = colorspace == TJCS_GRAY;
  std::uint8_t channels = grey ? 1 : 3;
  if (!fits_limit(out_w, out_h, channels, limit)) return std::nullopt;
  // Reserves the scaled size, which is all that is allocated.
  auto share = reserve_in(budget, std::uint64_t{static_cast<std::uint32_t>(out_w)} * out_h * channels);
  if (!share) return std::nullopt;
  LoadedImage image = make_image(out_w, out_h, channels, std::move(*share));
  // Reported size is the file's full size; pixel_width and pixel_height keep the scaled size.
  image.width = width;
  image.height = height;
  // Warnings (a truncated scan, bad data) fail too: a half-grey picture hashes wrongly.
  if (tjDecompress2(tj.h, src, bytes.size(), image.pixels.data(), out_w, 0, out_h, grey ? TJPF_GRAY : TJPF_RGB,
                    TJFLAG_LIMITSCANS) != 0)
    return std::nullopt;
  return image;
}

// --- PNG: the simplified API turns libpng's errors into a false return ---

std::optional<LoadedImage> decode_png(std::string_view bytes, std::uint64_t limit, DecodeBudget* budget) {
  // The simplified API needs a zeroed structure with its version set.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  // Frees libpng's read state on every return, including when finish_read fails.
  std::unique_ptr<png_image, void (*)(png_image*)> guard(&png, png_image_free);
  bool colour = png.format & PNG_FORMAT_FLAG_COLOR;
  bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
  std::uint8_t channels = static_cast<std::uint8_t>((colour ? 3 : 1) + (alpha ? 1 : 0));
  // Asks for 8 bits per channel while keeping whether colour and alpha are present, so palette and
  // 16-bit files are converted.
  png.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB) : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  if (!fits_limit(png.width, png.height, channels, limit)) return std::nullopt;
  auto share = reserve_in(budget, std::uint64_t{png.width} * png.height * channels);
  if (!share) return std::nullopt;
  LoadedImage image = make_image(png.width, png.height, channels, std::move(*share));
  // Row stride 0 lets libpng use packed rows, which is the layout make_image allocated.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return std::nullopt;
  return image;
}

// --- GIF: the first frame on the logical screen; transparent pixels get alpha 0 ---

struct GifSource {
  std::string_view bytes;
  std::size_t at = 0;
};

// Serves giflib from memory; a short count at the end tells giflib the data ran out.
int gif_read(GifFileType* gif, GifByteType* out, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (length <= 0) return 0;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), src->bytes.size() - src->at);
  std::memcpy(out, src->bytes.data() + src->at, n);
  src->at += n;
  return static_cast<int>(n);
}

std::optional<LoadedImage> decode_gif(std::string_view bytes, std::uint64_t limit, DecodeBudget* budget) {
  GifSource src{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, gif_read, &error);
  if (!gif) return std::nullopt;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(gif, [](GifFileType* g) { DGifCloseFile(g, nullptr); });

  // Comes from a graphics control extension read before the first image; -1 matches no index.
  int transparent = -1;
  GifRecordType record;
  while (true) {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return std::nullopt;
    // A file that ends before any image descriptor is refused.
    if (record == TERMINATE_RECORD_TYPE) return std::nullopt;  // no image at all
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return std::nullopt;
      // block[0] is the sub-block's length; a graphics control block needs at least four data
      // bytes.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // Every extension's remaining sub-blocks must be consumed before the next record can be
      // read.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return std::nullopt;
      }
      continue;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return std::nullopt;
  const GifImageDesc& desc = gif->Image;
  // The frame's own colour map wins over the global one; with neither, the file is refused.
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map || desc.Width <= 0 || desc.Height <= 0) return std::nullopt;
  // The canvas is the logical screen, or the frame when the screen is smaller.
  std::int64_t screen_w = std::max<std::int64_t>(gif->SWidth, std::int64_t{desc.Left} + desc.Width);
  std::int64_t screen_h = std::max<std::int64_t>(gif->SHeight, std::int64_t{desc.Top} + desc.Height);
  // The canvas (four bytes per pixel) and the one-byte index raster must both fit.
  if (!fits_limit(screen_w, screen_h, 4, limit) || !fits_limit(desc.Width, desc.Height, 1, limit)) return std::nullopt;
  // The frame's indices are held beside the canvas until it is painted.
  auto share = reserve_in(budget, std::uint64_t(screen_w) * screen_h * 4 + std::uint64_t(desc.Width) * desc.Height);
  if (!share) return std::nullopt;

  std::vector<GifPixelType> raster(std::size_t(desc.Width) * desc.Height);
  // Interlaced rows arrive in four passes, every 8th from row 0, every 8th from 4, every 4th from
  // 2, then every 2nd from 1, and each read lands on its true row.
  if (desc.Interlace) {
    static constexpr int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = offsets[pass]; y < desc.Height; y += steps[pass])
        if (DGifGetLine(gif, raster.data() + std::size_t(y) * desc.Width, desc.Width) == GIF_ERROR) return std::nullopt;
  } else {
    for (int y = 0; y < desc.Height; ++y)
      if (DGifGetLine(gif, raster.data() + std::size_t(y) * desc.Width, desc.Width) == GIF_ERROR) return std::nullopt;
  }

  // Made after the raster is fully read; zero-filled, so uncovered and transparent pixels stay (0,
  // 0, 0, 0).
  LoadedImage image =
      make_image(static_cast<std::uint32_t>(screen_w), static_cast<std::uint32_t>(screen_h), 4, std::move(*share));
  for (int y = 0; y < desc.Height; ++y) {
    for (int x = 0; x < desc.Width; ++x) {
      int index = raster[std::size_t(y) * desc.Width + x];
      std::uint8_t* px = &image.pixels[((std::size_t(desc.Top) + y) * screen_w + desc.Left + x) * 4];
      // An index past the colour map is also left transparent.
      if (index == transparent || index >= map->ColorCount) continue;  // stays transparent
      px[0] = map->Colors[index].Red;
      px[1] = map->Colors[index].Green;
      px[2] = map->Colors[index].Blue;
      px[3] = 255;
    }
  }
  return image;
}

// --- WebP ---

std::optional<LoadedImage> decode_webp(std::string_view bytes, std::uint64_t limit, DecodeBudget* budget) {
  auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  // Reads size and alpha without decoding the picture.
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  std::uint8_t channels = features.has_alpha ? 4 : 3;
  if (!fits_limit(features.width, features.height, channels, limit)) return std::nullopt;
  auto share = reserve_in(budget, std::uint64_t(features.width) * features.height * channels);
  if (!share) return std::nullopt;
  LoadedImage image = make_image(features.width, features.height, channels, std::move(*share));
  // Packed rows, matching the buffer make_image sized.
  int stride = features.width * channels;
  std::uint8_t* out = features.has_alpha
                          ? WebPDecodeRGBAInto(data, bytes.size(), image.pixels.data(), image.pixels.size(), stride)
                          : WebPDecodeRGBInto(data, bytes.size(), image.pixels.data(), image.pixels.size(), stride);
  if (!out) return std::nullopt;
  return image;
}

// --- BMP ---

std::uint32_t little_endian(std::string_view bytes, std::size_t at, int n) {
  std::uint32_t v = 0;
  // Assembles n bytes starting at `at`, lowest first; the caller must ensure they exist.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

// The decoder reads zeros past the end of its input, so a cut file would pass for a picture
// with a black band (and a few bytes could claim millions of pixels): the pixel rows must
// all be there.
bool bmp_pixels_complete(std::string_view bytes) {
  // 26 bytes cover the file header and the core header's fields; larger headers need 34.
  if (bytes.size() < 26) return false;
  std::uint64_t offset = little_endian(bytes, 10, 4), header = little_endian(bytes, 14, 4);
  std::uint64_t w = 0, h = 0, bpp = 0, compression = 0;
  if (header == 12) {
    w = little_endian(bytes, 18, 2);
    h = little_endian(bytes, 20, 2);
    bpp = little_endian(bytes, 24, 2);
  } else {
    if (bytes.size() < 34) return false;
    w = little_endian(bytes, 18, 4);
    // A negative height marks top-down rows; only its magnitude matters here.
    std::int32_t signed_h = static_cast<std::int32_t>(little_endian(bytes, 22, 4));
    h = signed_h < 0 ? -static_cast<std::int64_t>(signed_h) : signed_h;
    bpp = little_endian(bytes, 28, 2);
    compression = little_endian(bytes, 30, 4);
  }
  // Plain rows and bit-field rows only: the decoder has no run-length, JPEG or PNG payloads,
  // and would take an unknown kind for plain rows.
  if (compression != 0 && compression != 3 && compression != 6) return false;
  if (w > (1u << 24) || h > (1u << 24) || bpp > 64) return false;
  // Rows are padded to four bytes: width 3 at 24 bits gives (72 + 31) / 32 × 4 = 12 bytes.
  std::uint64_t row = (w * bpp + 31) / 32 * 4;
  // With sides of at most 2^24 and at most 64 bits per pixel, this sum stays within 64 bits.
  return offset + row * h <= bytes.size();
}

std::optional<LoadedImage> decode_bmp(std::string_view bytes, std::uint64_t limit, DecodeBudget* budget) {
  // The decoder takes an int length, hence the 31-bit bound.
  if (bytes.size() > 0x7FFF'FFFFul || !bmp_pixels_complete(bytes)) return std::nullopt;
  auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return std::nullopt;
  // Four components keep alpha; one to three are all asked for as RGB.
  std::uint8_t channels = comp == 4 ? 4 : 3;
  if (!fits_limit(w, h, channels, limit)) return std::nullopt;
  // The decoder's own buffer and our copy of it.
  auto share = reserve_in(budget, 2 * std::uint64_t(w) * h * channels);
  if (!share) return std::nullopt;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, len, &w, &h, &comp, channels),
                                                   stbi_image_free);
  if (!pixels) return std::nullopt;
  LoadedImage image = make_image(w, h, channels, std::move(*share));
  // The decoder's buffer is freed by its guard when the function returns, after this copy.
  std::memcpy(image.pixels.data(), pixels.get(), image.pixels.size());
  return image;
}

// --- TIFF: read from memory through client procedures; errors return, never exit ---

struct TiffSource {
  std::string_view bytes;
  toff_t at = 0;
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* src = static_cast<TiffSource*>(h);
  // A read at or past the end gives 0 bytes, which libtiff treats as the end of the data.
  if (n <= 0 || src->at >= src->bytes.size()) return 0;
  std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), src->bytes.size() - src->at);
  std::memcpy(out, src->bytes.data() + src->at, count);
  src->at += count;
  return static_cast<tmsize_t>(count);
}
// The source is read-only, so a write takes nothing.
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* src = static_cast<TiffSource*>(h);
  // Positions are relative to the start, the current position or the end, as with lseek.
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? src->at : src->bytes.size();
  src->at = base + off;
  return src->at;
}
// The bytes belong to the caller, so closing releases nothing.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
// Reports no mapping, so libtiff reads only through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

std::optional<LoadedImage> decode_tiff(std::string_view bytes, std::uint64_t limit, DecodeBudget* budget) {
  // The handlers are process-wide; the function-local static sets them once, on the first TIFF
  // decode, and null handlers silence libtiff's messages.
  static const bool quiet = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)quiet;
  TiffSource src{bytes};
  // "r" opens for reading and "m" turns off memory mapping.
  TIFF* tif = TIFFClientOpen("memory", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                             tiff_map, tiff_unmap);
  if (!tif) return std::nullopt;
  std::unique_ptr<TIFF, void (*)(TIFF*)> guard(tif, TIFFClose);
  std::uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) return std::nullopt;
  // The RGBA raster always has four bytes per pixel, whatever the file holds.
  if (!fits_limit(w, h, 4, limit)) return std::nullopt;
  char reason[1024];
  // Refuses layouts libtiff cannot convert to RGBA; the reason text is not used.
  if (!TIFFRGBAImageOK(tif, reason)) return std::nullopt;
  auto share = reserve_in(budget, std::uint64_t{w} * h * 4);
  if (!share) return std::nullopt;
  LoadedImage image = make_image(w, h, 4, std::move(*share));
  // Top-left orientation gives rows from the top, like the other decoders; the final 1 stops at
  // the first error.
  if (!TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<std::uint32_t*>(image.pixels.data()), ORIENTATION_TOPLEFT,
                                 1))
    return std::nullopt;
  // The raster holds ABGR words: on a little-endian machine the bytes are R, G, B, A already.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) std::reverse(&image.pixels[i], &image.pixels[i + 4]);
  }
  return image;
}

// --- files ---

std::optional<std::string> read_whole_file(const std::string& path) {
  // The read fails, rather than truncating, past the allocation limit.
  auto bytes = read_outside_file(path, kImageAllocationLimit);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string temp_folder() {
  // TMPDIR when it is set and non-empty.
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) return tmp;
  return "/tmp";
}

// Together with the process id, keeps name prefixes distinct across threads and processes;
// mkstemps adds the random part.
std::atomic<std::uint64_t> heic_counter{0};

// One image's size or conversion: far above what a photo takes, short of holding a
// hashing thread for good.
constexpr std::chrono::seconds kImageToolLimit{60};

// The image tool's runs for one photo and what they took, spent from the search's time
// once the photo is done (see DecodeBudget).
class ToolRuns {
 public:
  // Charges the recorded runs on destruction, so every return from load_heic, early or not, spends
  // the time used.
  explicit ToolRuns(DecodeBudget* budget) : budget_(budget) {}
  ToolRuns(const ToolRuns&) = delete;
  ToolRuns& operator=(const ToolRuns&) = delete;
  ~ToolRuns() {
    if (budget_) budget_->spend_image_tool_runs(took_, photo_read_);
  }

  // One run within what is left of the search's time for the tool; nothing, without a run,
  // once that time is spent.
  std::optional<ProcessExit> run(std::vector<std::string> args) {
    // The smaller of 60 seconds and the search's remaining tool time; without a budget, 60
    // seconds.
    const auto limit =
        budget_ ? budget_->image_tool_limit(kImageToolLimit) : std::chrono::milliseconds(kImageToolLimit);
    if (limit.count() <= 0) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    auto exit = run_to_exit({system_path(tools::sips), std::move(args), {}, {}}, limit);
    // Recorded even when the run fails or runs out of time, so failed runs are charged too.
    took_.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
    if (!exit) return std::nullopt;
    return std::move(*exit);
  }
  // Changes how the runs are charged; see spend_image_tool_runs.
  void photo_read() { photo_read_ = true; }

 private:
  DecodeBudget* budget_;
  std::vector<std::chrono::milliseconds> took_;
  bool photo_read_ = false;
};

// HEIC/HEIF: the image tool reports the full size, then writes a small JPEG that we decode.
std::optional<LoadedImage> load_heic(const std::string& path, std::uint16_t target_side, DecodeBudget* budget) {
  // The image tool would wait on a pipe put in the photo's place.
  if (!OutsideFile::open(path, kImageAllocationLimit)) return std::nullopt;
  ToolRuns tool(budget);
  // The first run only reports the full pixel size, parsed by sips_dimension.
  auto probe = tool.run({"-g", "pixelWidth", "-g", "pixelHeight", path});
  if (!probe) return std::nullopt;
  std::string out = lossy_utf8(probe->out);
  auto width = sips_dimension(out, "pixelWidth");
  auto height = sips_dimension(out, "pixelHeight");
  if (!width || !height) return std::nullopt;

  // An exclusive, private file: nobody can plant a link at a name we would write through.
  std::string name = join_path(temp_folder(), "nimbra-heic-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(heic_counter.fetch_add(1)) + "-XXXXXX.jpg");
  // Replaces the XXXXXX while keeping the four-character ".jpg" suffix; the descriptor is closed
  // at once because the tool writes by name.
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  // The converted copy gets a side of at least 64, whatever smaller target is asked for.
  std::uint16_t side = std::max<std::uint16_t>(target_side, 64);
  auto convert = tool.run({"-s", "format", "jpeg", "-Z", std::to_string(side), path, "--out", name});
  std::optional<LoadedImage> image;
  if (convert && convert->success()) {
    // The copy is already small, so it is decoded at its own full size.
    if (auto bytes = read_whole_file(name)) image = decode_jpeg(*bytes, std::nullopt, kImageAllocationLimit, budget);
  }
  ::unlink(name.c_str());
  if (!image) return std::nullopt;
  tool.photo_read();
  // Reports the probed full size while the pixels are the small copy.
  image->width = *width;
  image->height = *height;
  return image;
}

std::optional<ImageFormat> format_of_extension(std::string_view ext) {
  if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpeg;
  if (ext == "png") return ImageFormat::Png;
  if (ext == "gif") return ImageFormat::Gif;
  if (ext == "webp") return ImageFormat::WebP;
  if (ext == "bmp") return ImageFormat::Bmp;
  if (ext == "tif" || ext == "tiff") return ImageFormat::Tiff;
  return std::nullopt;
}

}  // namespace

// A request larger than the whole budget could never be met, so it is refused at once instead of
// waiting forever.
std::shared_ptr<void> DecodeBudget::reserve(std::uint64_t bytes) {
  if (bytes > total_) return nullptr;
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return free_ >= bytes; });
  free_ -= bytes;
  // A token whose deleter gives the bytes back, however many copies of the image exist.
  return std::shared_ptr<void>(static_cast<void*>(this), [this, bytes](void*) { give_back(bytes); });
}

void DecodeBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    free_ += bytes;
  }
  // notify_all, because several waiters needing different amounts may now fit.
  freed_.notify_all();
}

std::chrono::milliseconds DecodeBudget::image_tool_limit(std::chrono::milliseconds cap) const {
  // The time left can fall below zero; min then gives zero or less, which ToolRuns::run treats as
  // spent.
  return std::min(cap, std::chrono::milliseconds(tool_time_left_ms_.load()));
}

// Once the photo is read, each run costs its time minus free_run_ms_, never less than 0; otherwise
// each run costs at least 1 ms. With free_run_ms_ 500, runs of 300 and 800 ms cost 0 + 300 = 300.
void DecodeBudget::spend_image_tool_runs(const std::vector<std::chrono::milliseconds>& took, bool photo_read) {
  std::int64_t spent = 0;
  for (auto run : took)
    spent += photo_read ? std::max<std::int64_t>(run.count() - free_run_ms_, 0)
                        : std::max<std::int64_t>(run.count(), 1);
  if (spent > 0) tool_time_left_ms_.fetch_sub(spent);
}

std::uint64_t DecodeBudget::free_bytes() const {
  std::lock_guard lock(mutex_);
  return free_;
}

bool is_photo_extension(std::string_view path) {
  std::string ext = lower_extension(path);
  if (ext.empty()) return false;
  for (auto known : kPhotoExtensions)
    if (ext == known) return true;
  return false;
}

// Checks the leading bytes against each format's signature; WebP also needs a marker at offset 8.
std::optional<ImageFormat> sniff_image_format(std::string_view head) {
  auto has = [&](std::size_t at, std::string_view magic) {
    return head.size() >= at + magic.size() && head.substr(at, magic.size()) == magic;
  };
  if (has(0, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (has(0, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (has(0, "GIF87a") || has(0, "GIF89a")) return ImageFormat::Gif;
  if (has(0, "RIFF") && has(8, "WEBP")) return ImageFormat::WebP;
  if (has(0, "BM")) return ImageFormat::Bmp;
  // The TIFF signatures contain NUL bytes, so their length is given explicitly.
  if (has(0, std::string_view("II*\0", 4)) || has(0, std::string_view("MM\0*", 4))) return ImageFormat::Tiff;
  return std::nullopt;
}

std::optional<LoadedImage> decode_image(std::string_view bytes, ImageFormat format, std::uint16_t target_side,
                                        std::uint64_t limit, DecodeBudget* budget) {
  switch (format) {
    case ImageFormat::Jpeg: return decode_jpeg(bytes, target_side, limit, budget);
    case ImageFormat::Png: return decode_png(bytes, limit, budget);
    case ImageFormat::Gif: return decode_gif(bytes, limit, budget);
    case ImageFormat::WebP: return decode_webp(bytes, limit, budget);
    case ImageFormat::Bmp: return decode_bmp(bytes, limit, budget);
    case ImageFormat::Tiff: return decode_tiff(bytes, limit, budget);
  }
  // Reached only for a value outside the enumeration.
  return std::nullopt;
}

std::optional<LoadedImage> load_image_scaled(const std::string& path, std::uint16_t target_side,
                                             DecodeBudget* budget) {
  std::string ext = lower_extension(path);
  if (ext == "heic" || ext == "heif") return load_heic(path, target_side, budget);
  auto bytes = read_whole_file(path);
  if (!bytes) return std::nullopt;
  // A JPEG is taken by its name alone; other names let a known signature decide.
  if (ext == "jpg" || ext == "jpeg") return decode_jpeg(*bytes, target_side, kImageAllocationLimit, budget);
  std::optional<ImageFormat> format = format_of_extension(ext);
  // A signature beats the name: a PNG named .gif decodes as PNG, and an unknown extension with a
  // known signature still decodes.
  if (auto sniffed = sniff_image_format(std::string_view(*bytes).substr(0, 16))) format = sniffed;
  if (!format) return std::nullopt;
  // A JPEG found only by its signature is decoded at full size, without the scaled decode.
  if (*format == ImageFormat::Jpeg) return decode_jpeg(*bytes, std::nullopt, kImageAllocationLimit, budget);
  return decode_image(*bytes, *format, target_side, kImageAllocationLimit, budget);
}

// The first line that, after leading white space, starts with key decides. Its value is the text
// between the first and second colon, trimmed, and it must fit 32 bits: "  pixelWidth: 4032" gives
// 4032. A matching line without a colon gives nothing.
std::optional<std::uint32_t> sips_dimension(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::size_t start = line.find_first_not_of(" \t\r\f\v");
    if (start == std::string_view::npos) continue;
    line = line.substr(start);
    if (!starts_with(line, key)) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(colon + 1);
    value = value.substr(0, value.find(':'));
    auto number = parse_u64(trim(value));
    if (!number || *number > 0xFFFF'FFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
  }
  return std::nullopt;
}

}  // namespace nimbra
