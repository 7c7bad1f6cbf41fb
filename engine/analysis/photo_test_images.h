// Synthetic photos for the tests, benchmarks and fuzz seeds: smooth textured pictures
// (so their difference hashes have many bits), written in each format through the image
// libraries.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "engine/analysis/photo_loader.h"
#include "engine/analysis/photo_thumbnail.h"

namespace nimbra::testing {

// An RGB picture of waves; `variant` picks another picture, `shift` moves it right.
inline LoadedImage wave_image(std::uint32_t w, std::uint32_t h, int variant = 0, double shift = 0) {
  // Fills every pixel from two crossed sine waves, so neighbouring pixels change smoothly and a
  // downscaled copy keeps visible structure.
  LoadedImage img;
  img.width = img.pixel_width = w;
  img.height = img.pixel_height = h;
  img.channels = 3;
  img.pixels.resize(std::size_t{w} * h * 3);
  // Variant 0 uses fixed frequencies. Any other variant derives them linearly, e.g. variant 1
  // gives fx 3.8 and fy 5.3, and variant 2 gives 5.5 and 4.4.
  double fx = variant == 0 ? 5.3 : 2.1 + variant * 1.7, fy = variant == 0 ? 3.7 : 6.2 - variant * 0.9;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Subtracting `shift` from x samples the picture as if it were moved right by that many
      // pixels; a fractional shift works because u is a double.
      double u = (x - shift) / w, v = static_cast<double>(y) / h;
      // A little fixed grain keeps the files above the walk's minimum size.
      double grain = static_cast<double>((x * 73856093u ^ y * 19349663u ^ variant * 83492791u) % 13) - 6;
      // With grain in -6..6, red stays within 2..254, so its clamp never cuts it. Green and blue
      // derive from the same base, so the channels stay correlated.
      double base = 128 + 70 * std::sin(u * fx * 3.1 + v * 2.0 + variant) + 50 * std::cos(v * fy * 3.1 - u * 1.3) + grain;
      std::uint8_t* px = &img.pixels[(std::size_t{y} * w + x) * 3];
      px[0] = static_cast<std::uint8_t>(std::clamp(base, 0.0, 255.0));
      px[1] = static_cast<std::uint8_t>(std::clamp(base * 0.8 + 30 * v, 0.0, 255.0));
      px[2] = static_cast<std::uint8_t>(std::clamp(255 - base * 0.6, 0.0, 255.0));
    }
  }
  return img;
}

inline LoadedImage flat_image(std::uint32_t w, std::uint32_t h, std::uint8_t grey) {
  LoadedImage img;
  img.width = img.pixel_width = w;
  img.height = img.pixel_height = h;
  img.channels = 3;
  img.pixels.assign(std::size_t{w} * h * 3, grey);
  return img;
}

// The same picture with an alpha channel (alpha varying across).
inline LoadedImage with_alpha(const LoadedImage& rgb) {
  // The loop reads only from `rgb`, so rewriting img.pixels at four bytes per pixel cannot
  // overwrite source values.
  LoadedImage img = rgb;
  img.channels = 4;
  img.pixels.resize(std::size_t{rgb.pixel_width} * rgb.pixel_height * 4);
  for (std::size_t i = 0; i < std::size_t{rgb.pixel_width} * rgb.pixel_height; ++i) {
    for (int c = 0; c < 3; ++c) img.pixels[i * 4 + c] = rgb.pixels[i * 3 + c];
    // Alpha is the pixel index modulo 256, so it wraps every 256 pixels. Example: in a 40-wide
    // image, pixel (0,6) gets 240 and pixel (16,6) wraps to 0.
    img.pixels[i * 4 + 3] = static_cast<std::uint8_t>(i % 256);
  }
  return img;
}

inline void save_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::string jpeg_bytes(const LoadedImage& img, int quality = 90) {
  // Uses the engine's own encoder, so test JPEGs come from the same code as thumbnails; an encoder
  // error becomes an exception.
  auto out = encode_jpeg(img, quality);
  if (!out) throw std::runtime_error(out.error());
  return *out;
}

inline std::string png_bytes(const LoadedImage& img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = img.pixel_width;
  png.height = img.pixel_height;
  // Any channel count other than 3 or 4 is written as grey.
  png.format = img.channels == 4 ? PNG_FORMAT_RGBA : img.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the size needed. The second writes into a
  // buffer of that size, and size then holds the bytes written. A row stride of 0 lets libpng
  // derive it from width and format.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, img.pixels.data(), 0, nullptr)) throw std::runtime_error("png");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, img.pixels.data(), 0, nullptr)) throw std::runtime_error("png");
  out.resize(size);
  return out;
}

inline std::string webp_bytes(const LoadedImage& img) {
  std::uint8_t* out = nullptr;
  // libwebp allocates the output; it is copied into a string before WebPFree releases it.
  std::size_t size = WebPEncodeLosslessRGB(img.pixels.data(), img.pixel_width, img.pixel_height,
                                           img.pixel_width * 3, &out);
  if (!size) throw std::runtime_error("webp");
  std::string bytes(reinterpret_cast<char*>(out), size);
  WebPFree(out);
  return bytes;
}

// 24-bit bottom-up BMP.
inline std::string bmp_bytes(const LoadedImage& img) {
  // Each BMP row is padded to a multiple of four bytes, e.g. width 5 gives 15 bytes, rounded up to
  // 16.
  std::uint32_t w = img.pixel_width, h = img.pixel_height, row = (w * 3 + 3) & ~3u;
  std::uint32_t data = row * h, total = 54 + data;
  std::string out(total, '\0');
  // Writes `n` bytes of `v` little-endian at offset `at`. Fields never written, such as
  // compression, stay zero.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, total, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, data, 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // File row y holds image row h-1-y, with bytes in blue, green, red order. Padding keeps the
      // zeros the string started with.
      const std::uint8_t* px = &img.pixels[(std::size_t{h - 1 - y} * w + x) * 3];
      std::size_t at = 54 + std::size_t{y} * row + x * 3;
      out[at] = static_cast<char>(px[2]);
      out[at + 1] = static_cast<char>(px[1]);
      out[at + 2] = static_cast<char>(px[0]);
    }
  return out;
}

// Quantised to a 6×6×6 colour cube.
inline std::string gif_bytes(const LoadedImage& img) {
  struct Sink {
    std::string bytes;
  } sink;
  int error = 0;
  // giflib hands each chunk of output to the lambda, which appends it to the Sink found through
  // UserData, so the whole file builds up in memory.
  GifFileType* gif = EGifOpen(&sink, [](GifFileType* g, const GifByteType* b, int n) {
    static_cast<Sink*>(g->UserData)->bytes.append(reinterpret_cast<const char*>(b), n);
    return n;
  }, &error);
  if (!gif) throw std::runtime_error("gif");
  GifColorType colours[256] = {};
  // Entry i holds red i/36, green i/6%6 and blue i%6, in steps of 51; entries 216..255 stay black.
  for (int i = 0; i < 216; ++i) colours[i] = {GifByteType(i / 36 * 51), GifByteType(i / 6 % 6 * 51), GifByteType(i % 6 * 51)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  int w = img.pixel_width, h = img.pixel_height;
  EGifPutScreenDesc(gif, w, h, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* px = &img.pixels[(std::size_t(y) * w + x) * img.channels];
      // Each channel rounds to the nearest cube step, e.g. (200+25)/51 = 4, giving an index
      // r*36+g*6+b that matches the palette. Stepping by img.channels lets RGBA input through,
      // with alpha ignored.
      line[x] = GifPixelType((px[0] + 25) / 51 * 36 + (px[1] + 25) / 51 * 6 + (px[2] + 25) / 51);
    }
    EGifPutLine(gif, line.data(), w);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return sink.bytes;
}

inline std::string tiff_bytes(const LoadedImage& img, const std::string& scratch_path) {
  // libtiff writes to a named file here, so the picture is encoded into `scratch_path`, read back
  // into memory and the file removed.
  TIFF* tif = TIFFOpen(scratch_path.c_str(), "w");
  if (!tif) throw std::runtime_error("tiff");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, img.pixel_width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, img.pixel_height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  for (std::uint32_t y = 0; y < img.pixel_height; ++y)
    TIFFWriteScanline(tif, const_cast<std::uint8_t*>(&img.pixels[std::size_t{y} * img.pixel_width * 3]), y, 0);
  TIFFClose(tif);
  std::FILE* f = std::fopen(scratch_path.c_str(), "rb");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  std::remove(scratch_path.c_str());
  return out;
}

// The picture in the format of `extension` ("jpg", "png", "gif", "webp", "bmp", "tif").
inline std::string image_bytes(const LoadedImage& img, const std::string& extension, const std::string& scratch_dir) {
  // Both spellings reach the JPEG and TIFF writers. Unknown extensions throw.
  if (extension == "jpg" || extension == "jpeg") return jpeg_bytes(img);
  if (extension == "png") return png_bytes(img);
  if (extension == "gif") return gif_bytes(img);
  if (extension == "webp") return webp_bytes(img);
  if (extension == "bmp") return bmp_bytes(img);
  if (extension == "tif" || extension == "tiff") return tiff_bytes(img, scratch_dir + "/scratch.tif");
  throw std::runtime_error("no writer for " + extension);
}

}  // namespace nimbra::testing
