/*
 * Tests the thumbnail code: side clamping, base64 against known strings, the area-average spans on
 * one-row grey pictures, whole thumbnails decoded back to check their size, which refusal each bad
 * path gets, and the DecodeGate bound. Fixture files live under a TempHome so the home-folder
 * check passes; one file goes to a TempDir outside it to trip that check.
 */
#include "engine/analysis/photo_thumbnail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "base/testing/fixture.h"
#include "engine/analysis/photo_test_images.h"
#include "engine/core/paths.h"

namespace nimbra {
namespace {

using testing::TempHome;

TEST(ThumbnailSide, DefaultAndClamp) {
  EXPECT_EQ(thumbnail_side(std::nullopt), 256u);
  EXPECT_EQ(thumbnail_side(10), 32u);
  EXPECT_EQ(thumbnail_side(100), 100u);
  EXPECT_EQ(thumbnail_side(2000), 512u);
}

// The bytes FB FF exercise the last two alphabet characters, '+' and '/'.
TEST(Base64Encode, StandardAlphabetWithPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"\xFB\xFF", "+/8="}};
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.in;
}

// The number of `values` must equal w·h, since there is one channel.
LoadedImage grey_row(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> values) {
  LoadedImage img;
  img.width = img.pixel_width = w;
  img.height = img.pixel_height = h;
  img.channels = 1;
  img.pixels = std::move(values);
  return img;
}

TEST(FitAreaAverage, EachSourcePixelInOneTargetPixel) {
  // 6 × 1 into a box of 3: pairs averaged (sizes 3 × 1 after keeping the aspect).
  LoadedImage down = fit_area_average(grey_row(6, 1, {0, 10, 20, 30, 40, 50}), 3);
  EXPECT_EQ(down.pixel_width, 3u);
  EXPECT_EQ(down.pixel_height, 1u);
  EXPECT_EQ(down.pixels, (std::vector<std::uint8_t>{5, 25, 45}));
  // 4 × 1 into 3: ratio 4/3, so the spans are [0,2), [2,3), [3,4).
  LoadedImage uneven = fit_area_average(grey_row(4, 1, {0, 30, 60, 90}), 3);
  EXPECT_EQ(uneven.pixels, (std::vector<std::uint8_t>{15, 60, 90}));
  // Enlarging mixes the two neighbours by the fractional position.
  LoadedImage up = fit_area_average(grey_row(2, 1, {0, 100}), 4);
  EXPECT_EQ(up.pixel_width, 4u);
  // Height 2, because the tighter ratio is min(4/2, 4/1) = 2.
  EXPECT_EQ(up.pixel_height, 2u);
  // Output 1 falls between source pixels and mixes 0 and 100 at 0.5. Output 3 sits on the last
  // pixel, whose right neighbour clamps to itself, so it gives 100.
  EXPECT_EQ(std::vector<std::uint8_t>(up.pixels.begin(), up.pixels.begin() + 4), (std::vector<std::uint8_t>{0, 50, 100, 100}));
}

// Decodes the base64 after the prefix by collecting 6-bit groups and emitting one byte per 8 bits,
// stopping at '=' or any other non-alphabet character. Only the JPEG header is then read, for
// width and height.
std::pair<int, int> jpeg_size(const std::string& data_url) {
  const std::string prefix = "data:image/jpeg;base64,";
  EXPECT_EQ(data_url.rfind(prefix, 0), 0u);
  std::string b64 = data_url.substr(prefix.size());
  std::string bytes;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  unsigned acc = 0;
  int bits = 0;
  for (char c : b64) {
    int v = value(c);
    if (v < 0) break;
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  int rc = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &w, &h, &sub, &cs);
  tjDestroy(tj);
  EXPECT_EQ(rc, 0);
  return {w, h};
}

TEST(PhotoThumbnail, FitsTheBoxAndEncodesAJpegDataUrl) {
  TempHome home;
  testing::save_bytes(home / "wide.jpg", testing::jpeg_bytes(testing::wave_image(800, 600)));
  testing::save_bytes(home / "small.png", testing::png_bytes(testing::wave_image(100, 50)));
  testing::save_bytes(home / "alpha.png", testing::png_bytes(testing::with_alpha(testing::wave_image(40, 40))));
  struct Case {
    const char* name;
    std::optional<std::uint32_t> side;
    std::pair<int, int> size;
  } cases[] = {{"wide.jpg", 256, {256, 192}},
               {"wide.jpg", std::nullopt, {256, 192}},
               {"wide.jpg", 10, {32, 24}},
               {"small.png", 256, {256, 128}},
               {"alpha.png", 64, {64, 64}}};
  // 10 clamps to 32, so 32×24. The 100×50 PNG grows to 256×128, and the 40×40 with alpha becomes
  // 64×64.
  for (const auto& c : cases) {
    auto url = photo_thumbnail_worker(home / c.name, c.side);
    ASSERT_TRUE(url) << c.name << ": " << fmt_core_error(url.error());
    EXPECT_EQ(jpeg_size(*url), c.size) << c.name;
  }
}

TEST(PhotoThumbnail, RefusalsInTheirOrder) {
  TempHome home;
  LoadedImage img = testing::wave_image(40, 30);
  testing::save_bytes(home / "photo.png", testing::png_bytes(img));
  testing::save_bytes(home / "png-named.jpg", testing::png_bytes(img));
  testing::save_bytes(home / "notes.txt", "x");
  testing::make_dirs(home / "folder.jpg");
  ASSERT_EQ(symlink((home / "photo.png").c_str(), (home / "link.png").c_str()), 0);
  testing::TempDir outside;
  testing::save_bytes(outside / "out.png", testing::png_bytes(img));
  struct Case {
    std::string path;
    std::string code;
    std::string detail;
  } cases[] = {
      {home / "missing.jpg", "io", ""},
      {"~/photo.png", "io", ""},  // never expanded
      {home / "link.png", "symlink_unsupported", ""},
      {home / "folder.jpg", "unsafe_path", ""},
      {home / "notes.txt", "unsafe_path", ""},
      {outside / "out.png", "outside_home", ""},
      {home / "png-named.jpg", "io", "imagem ilegível"},
  };
  // Each path fails exactly one check, so the expected code shows which check comes first.
  for (const auto& c : cases) {
    auto r = photo_thumbnail_worker(c.path, std::nullopt);
    ASSERT_FALSE(r) << c.path;
    ApiError e = to_api_error(r.error());
    EXPECT_EQ(e.code, c.code) << c.path;
    // The path is compared as given, so the error must echo the caller's string, not the canonical
    // one.
    if (c.code != "io") {
      EXPECT_EQ(e.params.at("path"), c.path);
    }
    if (c.code == "unsafe_path") {
      EXPECT_EQ(e.message, "caminho recusado por segurança: " + c.path);
    }
    if (!c.detail.empty()) {
      EXPECT_EQ(e.params.at("detail"), c.detail);
      EXPECT_EQ(e.message, "erro de E/S: " + c.detail);
    }
  }
}

// No more decodes run at once than the gate allows; the rest wait their turn.
TEST(DecodeGate, BoundsConcurrentTurns) {
  // Eight threads compete for two turns, and each holds its turn for 20 ms, so waits overlap and
  // the peak reaches the limit.
  DecodeGate gate(2);
  std::atomic<int> running{0}, peak{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      DecodeTurn turn(gate);
      int now = ++running;
      int seen = peak.load();
      // Raises peak to `now` unless a higher value is already stored; on failure
      // compare_exchange_weak reloads `seen`, and the loop checks again.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --running;
    });
  }
  for (auto& t : threads) t.join();
  // Exactly 2 shows both that a third turn was blocked and that two did run together.
  EXPECT_EQ(peak.load(), 2);
}

// Sixteen callers share the gate; all must get a turn and succeed, so no caller is lost or left
// waiting.
TEST(PhotoThumbnail, ManyAtOnceAllAnswer) {
  TempHome home;
  testing::save_bytes(home / "a.jpg", testing::jpeg_bytes(testing::wave_image(300, 200)));
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      if (photo_thumbnail_worker(home / "a.jpg", 64)) ++ok;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 16);
}

}  // namespace
}  // namespace nimbra
