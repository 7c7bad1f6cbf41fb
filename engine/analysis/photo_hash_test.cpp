#include "engine/analysis/photo_hash.h"

#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/analysis/photo_test_images.h"

namespace nimbra {
namespace {

LoadedImage grey_image(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& values) {
  LoadedImage img;
  img.width = img.pixel_width = w;
  img.height = img.pixel_height = h;
  img.channels = 1;
  img.pixels = values;
  return img;
}

// Halving a row: ratio 2, so output 0 is centred on 1.0 and takes inputs 0..2 with the tent
// weights 0.75, 0.75, 0.25 (normalised); the last output reaches the row's end.
TEST(ResizeTent, WeightsOfTheTriangleFilter) {
  std::vector<std::uint8_t> row = {0, 40, 80, 120, 160, 200};
  LoadedImage out = resize_tent(grey_image(6, 1, row), 3, 1);
  ASSERT_EQ(out.pixels.size(), 3u);
  // (0×.75 + 40×.75 + 80×.25) / 1.75 = 28.57 → 29
  EXPECT_EQ(out.pixels[0], 29);
  // centre 3: inputs 1..4, weights .25 .75 .75 .25 → (10 + 60 + 90 + 40) / 2 = 100
  EXPECT_EQ(out.pixels[1], 100);
  // centre 5: inputs 3..5, weights .25 .75 .75 → (30 + 120 + 150) / 1.75 = 171.4 → 171
  EXPECT_EQ(out.pixels[2], 171);
  EXPECT_EQ(out.pixel_width, 3u);
}

TEST(ResizeTent, NineByEightIsUsedUnchangedAndEnlargingInterpolates) {
  std::vector<std::uint8_t> values(72);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint8_t>(i * 3);
  EXPECT_EQ(resize_tent(grey_image(9, 8, values), 9, 8).pixels, values);
  LoadedImage up = resize_tent(grey_image(2, 1, {0, 200}), 4, 1);
  // ratio 0.5, scale 1: output 1 (centre 0.75) takes input 0 at 0.75 and input 1 at 0.25.
  EXPECT_EQ(up.pixels, (std::vector<std::uint8_t>{0, 50, 150, 200}));
}

// Bits row by row from the top, left to right, the first the most significant: set when the
// right neighbour is strictly darker.
TEST(DhashOfPixels, BitOrderAndStrictComparison) {
  std::vector<std::uint8_t> values(72, 100);
  values[1] = 99;   // row 0: pixel 1 darker than pixel 0 → the top bit
  values[9 + 8] = 50;  // row 1: pixel 8 darker than 7 → bit 8 from the top (x = 7)
  std::uint64_t h = dhash_of_pixels(grey_image(9, 8, values));
  // row 0: x=0 → 1 (99 < 100), x=1 → 0 (100 > 99 is not darker)
  EXPECT_EQ(h, (1ull << 63) | (1ull << (63 - 15)));
  EXPECT_EQ(dhash_of_pixels(grey_image(9, 8, std::vector<std::uint8_t>(72, 7))), 0u);
}

TEST(DhashOfPixels, GreyIsTheRec709Weighting) {
  // Two RGB pixels whose floor((2126 R + 7152 G + 722 B) / 10000) differ by one.
  LoadedImage img;
  img.width = img.pixel_width = 9;
  img.height = img.pixel_height = 8;
  img.channels = 3;
  img.pixels.assign(9 * 8 * 3, 0);
  auto set = [&](int x, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    img.pixels[x * 3] = r;
    img.pixels[x * 3 + 1] = g;
    img.pixels[x * 3 + 2] = b;
  };
  for (int x = 0; x < 9; ++x) set(x, 0, 100, 0);  // 71.52 → 71
  set(1, 255, 50, 0);                              // 54.21 + 35.76 = 89.97 → 89: brighter
  for (int x = 2; x < 9; ++x) set(x, 0, 100, 60); // 71.52 + 4.33 = 75.85 → 75: darker than 89
  EXPECT_EQ(dhash_of_pixels(img), 1ull << 62);
}

// The pinned hash of a fixed synthetic picture: any change to the resize, the grey weights
// or the bit order shows here.
TEST(DhashOfPixels, GoldenHashOfASyntheticPicture) {
  EXPECT_EQ(dhash_of_pixels(testing::wave_image(64, 48)), 0xcdc9c9d9d9999b9bull);
  EXPECT_EQ(dhash_of_pixels(testing::wave_image(64, 48, 2)), 0x9392b23636363626ull);
}

// Near copies land a few bits apart, other pictures far apart.
TEST(PhotoDhash, DistancesOfCopiesAndOtherPictures) {
  testing::TempDir dir;
  LoadedImage original = testing::wave_image(640, 480);
  testing::save_bytes(dir / "original.jpg", testing::jpeg_bytes(original, 92));
  testing::save_bytes(dir / "recompressed.jpg", testing::jpeg_bytes(original, 40));
  testing::save_bytes(dir / "shifted.jpg", testing::jpeg_bytes(testing::wave_image(640, 480, 0, 6), 92));
  testing::save_bytes(dir / "half.png", testing::png_bytes(testing::wave_image(320, 240)));
  testing::save_bytes(dir / "other.jpg", testing::jpeg_bytes(testing::wave_image(640, 480, 3), 92));
  auto base = photo_dhash(dir / "original.jpg");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->width, 640u);
  EXPECT_EQ(base->height, 480u);
  struct Case {
    const char* name;
    std::uint32_t at_most;
    std::uint32_t at_least;
  } cases[] = {{"recompressed.jpg", 4, 0}, {"shifted.jpg", 8, 0}, {"half.png", 8, 0}, {"other.jpg", 64, 17}};
  for (const auto& c : cases) {
    auto h = photo_dhash(dir / c.name);
    ASSERT_TRUE(h) << c.name;
    std::uint32_t d = hamming_distance(base->hash, h->hash);
    EXPECT_LE(d, c.at_most) << c.name;
    EXPECT_GE(d, c.at_least) << c.name;
  }
  testing::save_bytes(dir / "cut.jpg", testing::jpeg_bytes(original).substr(0, 3000));
  EXPECT_FALSE(photo_dhash(dir / "cut.jpg"));
}

}  // namespace
}  // namespace nimbra
