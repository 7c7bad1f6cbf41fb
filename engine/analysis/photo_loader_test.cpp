#include "engine/analysis/photo_loader.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/fixture.h"
#include "engine/analysis/photo_test_images.h"
#include "engine/core/runner.h"

namespace nimbra {
namespace {

using testing::TempDir;

TEST(PhotoExtension, TenExtensionsAnyCase) {
  struct Case {
    const char* name;
    bool photo;
  } cases[] = {{"a.jpg", true},  {"IMG.JPG", true},  {"a.jpeg", true},  {"a.png", true},   {"a.HEIC", true},
               {"a.heif", true}, {"a.webp", true},   {"a.gif", true},   {"a.bmp", true},   {"a.tif", true},
               {"a.TIFF", true}, {"a.txt", false},   {"jpg", false},    {"a.", false},     {"a.jpg.zip", false},
               {"a.\xff", false}, {"dir.jpg/x", false}};
  for (const auto& c : cases) EXPECT_EQ(is_photo_extension(c.name), c.photo) << c.name;
}

TEST(SniffImageFormat, SignaturesOfTheSixFormats) {
  using F = ImageFormat;
  struct Case {
    std::string head;
    std::optional<F> format;
  } cases[] = {
      {"\x89PNG\r\n\x1a\n....", F::Png},
      {"\xFF\xD8\xFF\xE0", F::Jpeg},
      {"GIF89a..", F::Gif},
      {"GIF87a..", F::Gif},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), F::WebP},
      {"BM......", F::Bmp},
      {std::string("II*\0", 4), F::Tiff},
      {std::string("MM\0*", 4), F::Tiff},
      {std::string("RIFF\x10\0\0\0WAVE", 12), std::nullopt},
      {"GIF90a", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image_format(c.head), c.format) << c.head;
}

// Every format decodes to the size written and about the colours written.
TEST(LoadImageScaled, DecodesEachFormat) {
  TempDir dir;
  LoadedImage img = testing::wave_image(40, 30);
  for (std::string ext : {"jpg", "png", "gif", "webp", "bmp", "tif"}) {
    std::string path = dir / ("photo." + ext);
    testing::save_bytes(path, testing::image_bytes(img, ext, dir.path()));
    auto loaded = load_image_scaled(path, 64);
    ASSERT_TRUE(loaded) << ext;
    EXPECT_EQ(loaded->width, 40u) << ext;
    EXPECT_EQ(loaded->height, 30u) << ext;
    EXPECT_EQ(loaded->pixel_width, 40u) << ext;
    ASSERT_GE(loaded->channels, 3) << ext;
    // The pixel in the middle keeps its red within the lossy formats' error.
    std::size_t at = (15 * 40 + 20);
    EXPECT_NEAR(loaded->pixels[at * loaded->channels], img.pixels[at * 3], 30) << ext;
  }
}

TEST(LoadImageScaled, KeepsAlphaAndGrey) {
  TempDir dir;
  testing::save_bytes(dir / "a.png", testing::png_bytes(testing::with_alpha(testing::wave_image(8, 8))));
  auto rgba = load_image_scaled(dir / "a.png", 64);
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->channels, 4);
  EXPECT_EQ(rgba->pixels[3 + 4 * 5], 5);

  LoadedImage grey = testing::flat_image(8, 8, 77);
  grey.channels = 1;
  grey.pixels.resize(64);
  testing::save_bytes(dir / "g.png", testing::png_bytes(grey));
  auto g = load_image_scaled(dir / "g.png", 64);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->channels, 1);
  EXPECT_EQ(g->pixels[10], 77);
}

// A JPEG is decoded at the smallest of 1/8, 2/8, 4/8 that still covers the side asked for.
TEST(LoadImageScaled, JpegDecodesAtReducedScale) {
  TempDir dir;
  testing::save_bytes(dir / "big.jpg", testing::jpeg_bytes(testing::wave_image(800, 600)));
  struct Case {
    std::uint16_t side;
    std::uint32_t w, h;
  } cases[] = {{64, 100, 75}, {100, 100, 75}, {101, 200, 150}, {256, 400, 300}, {401, 800, 600}};
  for (const auto& c : cases) {
    auto img = load_image_scaled(dir / "big.jpg", c.side);
    ASSERT_TRUE(img) << c.side;
    EXPECT_EQ(img->pixel_width, c.w) << c.side;
    EXPECT_EQ(img->pixel_height, c.h) << c.side;
    EXPECT_EQ(img->width, 800u);
    EXPECT_EQ(img->height, 600u);
  }
}

// The name decides for JPEG; for the others a known signature overrides the name.
TEST(LoadImageScaled, JpegNameIsNotSniffedOtherNamesAre) {
  TempDir dir;
  LoadedImage img = testing::wave_image(16, 16);
  std::string png = testing::png_bytes(img);
  testing::save_bytes(dir / "photo.jpg", png);
  testing::save_bytes(dir / "photo.png", png);
  testing::save_bytes(dir / "jpeg-inside.png", testing::jpeg_bytes(img));
  testing::save_bytes(dir / "png-inside.gif", png);
  EXPECT_FALSE(load_image_scaled(dir / "photo.jpg", 64));
  EXPECT_TRUE(load_image_scaled(dir / "photo.png", 64));
  EXPECT_TRUE(load_image_scaled(dir / "jpeg-inside.png", 64));
  EXPECT_TRUE(load_image_scaled(dir / "png-inside.gif", 64));
}

// Corrupt and truncated files of every kind are passed over, never a crash.
TEST(LoadImageScaled, TruncatedAndCorruptFilesAreUnreadable) {
  TempDir dir;
  LoadedImage img = testing::wave_image(64, 48);
  for (std::string ext : {"jpg", "png", "gif", "webp", "bmp", "tif"}) {
    std::string whole = testing::image_bytes(img, ext, dir.path());
    for (double keep : {0.5, 0.9}) {
      std::string path = dir / ("cut." + ext);
      testing::save_bytes(path, whole.substr(0, static_cast<std::size_t>(whole.size() * keep)));
      EXPECT_FALSE(load_image_scaled(path, 64)) << ext << " " << keep;
    }
    std::string noise = whole;
    for (std::size_t i = 8; i < noise.size(); i += 7) noise[i] = static_cast<char>(noise[i] ^ 0x5A);
    std::string path = dir / ("noise." + ext);
    testing::save_bytes(path, noise);
    (void)load_image_scaled(path, 64);  // may decode to garbage or fail; must not crash
  }
  testing::save_bytes(dir / "empty.png", "");
  EXPECT_FALSE(load_image_scaled(dir / "empty.png", 64));
  EXPECT_FALSE(load_image_scaled(dir / "missing.jpg", 64));
  EXPECT_FALSE(load_image_scaled(dir.path(), 64));
  // A photo swapped for a pipe or a device after the walk: refused without waiting or reading.
  for (std::string ext : {"jpg", "png", "heic"}) {
    ASSERT_EQ(::mkfifo((dir / ("pipe." + ext)).c_str(), 0600), 0);
    EXPECT_FALSE(load_image_scaled(dir / ("pipe." + ext), 64)) << ext;
    ASSERT_EQ(::symlink("/dev/zero", (dir / ("zero." + ext)).c_str()), 0);
    EXPECT_FALSE(load_image_scaled(dir / ("zero." + ext), 64)) << ext;
  }
}

std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  auto be32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  out += type + data;
  std::string crc_input = type + data;
  be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()), crc_input.size())));
  return out;
}

// A header promising more pixels than the allocation limit is refused before any allocation.
TEST(LoadImageScaled, RefusesImagesAboveTheAllocationLimit) {
  TempDir dir;
  std::string ihdr = std::string("\0\0\x75\x30\0\0\x75\x30", 8) + std::string("\x08\x06\0\0\0", 5);  // 30000², RGBA
  std::string png = "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IEND", "");
  testing::save_bytes(dir / "huge.png", png);
  EXPECT_FALSE(load_image_scaled(dir / "huge.png", 64));
}

// Decoding threads share one budget of pixel bytes: a header claiming more than the whole
// budget is refused at once, and a decode that does not fit yet waits for the others.
TEST(DecodeBudget, RefusesWhatCanNeverFitAndWaitsForWhatCanFit) {
  auto bomb = [](std::uint32_t side) {
    std::string ihdr;
    for (int i = 3; i >= 0; --i) ihdr += static_cast<char>((side >> (8 * i)) & 0xFF);
    ihdr += ihdr;
    ihdr += std::string("\x08\x06\0\0\0", 5);  // RGBA
    return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IEND", "");
  };
  const std::string small = testing::png_bytes(testing::wave_image(32, 32));
  DecodeBudget budget(32 * 32 * 3 + 100);
  // 4,000² RGBA is within one image's limit but far beyond the budget.
  EXPECT_FALSE(decode_image(bomb(4000), ImageFormat::Png, 64, kImageAllocationLimit, &budget));
  EXPECT_EQ(budget.free_bytes(), 32u * 32 * 3 + 100);

  auto others = budget.reserve(200);  // leaves too little for the small image
  ASSERT_TRUE(others);
  std::atomic<bool> done{false};
  std::optional<LoadedImage> image;
  std::thread decoder([&] {
    image = decode_image(small, ImageFormat::Png, 64, kImageAllocationLimit, &budget);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  others.reset();
  decoder.join();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels.size(), 32u * 32 * 3);
  EXPECT_EQ(budget.free_bytes(), 100u);  // held with the pixels
  image.reset();
  EXPECT_EQ(budget.free_bytes(), 32u * 32 * 3 + 100);
}

TEST(SipsDimension, FirstLineNamingTheKey) {
  std::string out = "/Users/me/a.heic\n  pixelWidth: 4032\n  pixelHeight: 3024\n";
  EXPECT_EQ(sips_dimension(out, "pixelWidth"), 4032u);
  EXPECT_EQ(sips_dimension(out, "pixelHeight"), 3024u);
  struct Case {
    std::string text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"  pixelWidth: +12\n", 12u},
      {"\tpixelWidth:  7  \n", 7u},
      {"pixelWidth: 5: extra\n", 5u},
      {"  pixelWidth: <nil>\n  pixelWidth: 9\n", std::nullopt},  // the first line decides
      {"  pixelWidth: 4294967296\n", std::nullopt},
      {"  pixelHeight: 3\n", std::nullopt},
      {"  pixelWidth 3\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sips_dimension(c.text, "pixelWidth"), c.value) << c.text;
}

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class HeicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    testing::save_bytes(files_ / "small.jpg", testing::jpeg_bytes(testing::wave_image(64, 48)));
  }
  void TearDown() override {
    if (saved_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved_.c_str(), 1);
  }
  // A stand-in image tool: the size probe prints `probe`; the conversion copies small.jpg to
  // the --out path (or fails with `convert_exit`).
  void tool(const std::string& probe, int convert_exit = 0) {
    tools_.add_script(tools::sips, "if [ \"$1\" = -g ]; then printf '%s' '" + probe +
                                       "'; exit 0; fi\n"
                                       "out=\"\"; while [ $# -gt 0 ]; do if [ \"$1\" = --out ]; then out=\"$2\"; fi; shift; done\n"
                                       "[ -O \"$out\" ] && [ ! -L \"$out\" ] || exit 3\n"
                                       "[ " + std::to_string(convert_exit) + " = 0 ] || exit " +
                                       std::to_string(convert_exit) + "\n"
                                       "cat '" + (files_ / "small.jpg") + "' > \"$out\"\n");
  }
  TempDir tmp_, files_;
  testing::StandInTools tools_;
  std::string saved_;
};

TEST_F(HeicTest, ConvertsThroughTheToolAndKeepsTheProbedSize) {
  tool("/x/a.heic\n  pixelWidth: 4032\n  pixelHeight: 3024\n");
  testing::save_bytes(files_ / "a.heic", "not decoded by us");
  auto img = load_image_scaled(files_ / "a.heic", 32);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 4032u);
  EXPECT_EQ(img->height, 3024u);
  EXPECT_EQ(img->pixel_width, 64u);
  auto calls = tools_.calls(tools::sips);
  ASSERT_EQ(calls.size(), 2u);
  // The side is never below 64; the temporary file keeps the product prefix and ".jpg".
  EXPECT_NE(calls[1].find("-Z\t64\t"), std::string::npos) << calls[1];
  EXPECT_NE(calls[1].find(tmp_.path() + "/nimbra-heic-"), std::string::npos) << calls[1];
  EXPECT_NE(calls[1].find(".jpg"), std::string::npos) << calls[1];
  EXPECT_TRUE(folder_names(tmp_.path()).empty());  // deleted after use
}

TEST_F(HeicTest, MissingSizeLineMeansNoConversion) {
  tool("/x/a.heic\n  pixelHeight: 3024\n");
  testing::save_bytes(files_ / "a.heif", "x");
  EXPECT_FALSE(load_image_scaled(files_ / "a.heif", 64));
  EXPECT_EQ(tools_.calls(tools::sips).size(), 1u);
}

TEST_F(HeicTest, FailedConversionLeavesNoTemporaryFile) {
  tool("  pixelWidth: 10\n  pixelHeight: 10\n", 1);
  testing::save_bytes(files_ / "a.heic", "x");
  EXPECT_FALSE(load_image_scaled(files_ / "a.heic", 64));
  EXPECT_TRUE(folder_names(tmp_.path()).empty());
}

// A tool that never answers costs the search its image-tool time once: each run is cut to
// what is left of it, and once it is spent the remaining HEIC photos are passed over without
// a run, unreadable. A tool that answers spends none of it.
TEST_F(HeicTest, AHangingToolSpendsTheSearchsToolTimeOnceThenPhotosArePassedOver) {
  tools_.add_hanging(tools::sips);
  cap_time_limit_for_tests(system_path(tools::sips), std::chrono::milliseconds(400));
  DecodeBudget budget(kPhotoDecodeBudget, std::chrono::milliseconds(1000));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 16; ++i) {
    const std::string name = "p" + std::to_string(i) + ".heic";
    testing::save_bytes(files_ / name, "x");
    EXPECT_FALSE(load_image_scaled(files_ / name, 64, &budget)) << name;
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cap_time_limit_for_tests(system_path(tools::sips), std::nullopt);
  // 400 + 400 + the last 200 ms: three runs, then none (16 runs would take 6.4 s). A run
  // killed before its stand-in got going writes no pids, hence at most.
  EXPECT_LE(tools_.hanging_pids(tools::sips).size(), 2u * 3);
  EXPECT_LT(took, 4.0);
  EXPECT_LE(budget.image_tool_limit(std::chrono::seconds(60)).count(), 0);

  tool("/x/a.heic\n  pixelWidth: 4032\n  pixelHeight: 3024\n");
  DecodeBudget fresh(kPhotoDecodeBudget, std::chrono::milliseconds(1000));
  testing::save_bytes(files_ / "a.heic", "x");
  EXPECT_TRUE(load_image_scaled(files_ / "a.heic", 32, &fresh));
  EXPECT_EQ(fresh.image_tool_limit(std::chrono::seconds(60)), std::chrono::milliseconds(1000));
}

// Every run of the tool spends the search's image-tool time: all of it when the photo ends
// unreadable, whatever the tool's exit (a probe printing no size, a conversion writing no
// JPEG), and what passes a normal run's time when the photo is read. Once the time is
// spent, the photos that need the tool are passed over without a run.
TEST_F(HeicTest, EverySlowRunSpendsTheSearchsToolTime) {
  testing::save_bytes(files_ / "garbage.jpg", "not a JPEG");
  const std::string copy_to_out =
      "out=\"\"; while [ $# -gt 0 ]; do if [ \"$1\" = --out ]; then out=\"$2\"; fi; shift; done\ncat '";
  struct Case {
    const char* name;
    std::string script;
    bool readable;
  } cases[] = {
      {"a probe printing no size", "sleep 0.3; echo garbage\n", false},
      {"a conversion writing no JPEG",
       "sleep 0.15\nif [ \"$1\" = -g ]; then printf '  pixelWidth: 10\\n  pixelHeight: 10\\n'; exit 0; fi\n" +
           copy_to_out + (files_ / "garbage.jpg") + "' > \"$out\"\n",
       false},
      {"a slow tool giving photos",
       "sleep 0.15\nif [ \"$1\" = -g ]; then printf '  pixelWidth: 10\\n  pixelHeight: 10\\n'; exit 0; fi\n" +
           copy_to_out + (files_ / "small.jpg") + "' > \"$out\"\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tools_.add_script(tools::sips, c.script);
    const std::size_t before = tools_.calls(tools::sips).size();
    // 600 ms for the search, 50 ms of each run free when it gives a photo.
    DecodeBudget budget(kPhotoDecodeBudget, std::chrono::milliseconds(600), std::chrono::milliseconds(50));
    int read = 0;
    for (int i = 0; i < 8; ++i) {
      const std::string name = "s" + std::to_string(i) + ".heic";
      testing::save_bytes(files_ / name, "x");
      read += load_image_scaled(files_ / name, 64, &budget).has_value();
    }
    // Each run takes 150 ms or more and spends at least 100 ms of it: the time is gone
    // within six runs, where the eight photos would take eight or sixteen.
    EXPECT_LE(tools_.calls(tools::sips).size() - before, 6u);
    EXPECT_LE(budget.image_tool_limit(std::chrono::seconds(60)).count(), 0);
    if (c.readable) {
      EXPECT_GE(read, 1);
    } else {
      EXPECT_EQ(read, 0);
    }
  }
}

TEST(LoadImageScaledHeic, WithoutTheToolIsUnreadable) {
  testing::StandInTools none;  // an empty system root: no image tool
  TempDir dir;
  testing::save_bytes(dir / "a.heic", "x");
  EXPECT_FALSE(load_image_scaled(dir / "a.heic", 64));
}

}  // namespace
}  // namespace nimbra
